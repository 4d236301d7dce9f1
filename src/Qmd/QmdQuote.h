#ifndef QMD_QMDQUOTE_H
#define QMD_QMDQUOTE_H

#include <QString>

// Text from a file or from the user, as a message quotes it. A message box
// lays its text out whole, at a cost growing with its length: a file that
// named an encoding of ten megabytes held the box that quoted the name for
// minutes. A quote is kept to MaxLength characters, its start and its end,
// "…" standing for the middle; a file name keeps its extension that way.
class QmdQuote
{
public:
    static constexpr int MaxLength = 200;

    // The text itself when it is no longer than MaxLength; a surrogate pair
    // stays whole. Reads no more of the text than it keeps.
    static QString elided(const QString &text);
};

#endif
