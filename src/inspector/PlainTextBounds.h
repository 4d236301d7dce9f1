#ifndef INSPECTOR_PLAINTEXTBOUNDS_H
#define INSPECTOR_PLAINTEXTBOUNDS_H

#include <QString>
#include <QStringView>

class QTextDocument;

// What a wrapping plain-text field (the comments, a node's notes) lays out.
// Qt lays a paragraph out whole once any of it shows, and what that costs
// depends on more than the paragraph's length: Qt shapes each run of one
// script, one direction and no tab or line separator apart, so a line of
// alternating scripts costs many times a line of words of the same length;
// and wrapping at word boundaries, it looks through the rest of a stretch
// without a break opportunity for every line it makes, which grows with
// the square of the stretch (a megabyte without spaces took a minute).
//
// So a text's work is counted in units of one ASCII character in a line of
// words, with what each other kind of character was measured to cost Qt,
// and a field lays out no text beyond MaxWork; and a field that holds a
// stretch without a break opportunity longer than LongestUnbrokenRun wraps
// anywhere, which costs what a line of words costs.
class PlainTextBounds
{
public:
    // Each kind of character, in units of one ASCII character (about 1 µs
    // to lay out on the machine measured): a text of MaxWork units made of
    // one kind (CJK, Thai, Devanagari, Arabic, marks, emoji, tabs, line
    // separators, scripts or directions alternating, ...) took at most half
    // as long again as one of words of ASCII letters, and most took less.
    static constexpr int OtherCharacterWork = 4; // shaped: marks, CJK, emoji, ...
    static constexpr int TabWork = 10;
    static constexpr int LineSeparatorWork = 12; // U+2028, a line of its own
    static constexpr int ParagraphWork = 8; // a line break: a block of the document
    // A change of script or of direction starts a run Qt shapes on its own;
    // an explicit direction mark or embedding starts two.
    static constexpr int RunWork = 8;

    // Lays out in under a second, in at most 50 MB (words 0.7 s, the
    // costliest kind 1.0 s); 10 MB of words took 19 s and 530 MB.
    static constexpr qint64 MaxWork = qint64(1) << 19;
    // Longer than this, in units, a stretch without a break opportunity
    // makes the field wrap anywhere.
    static constexpr qint64 LongestUnbrokenRun = 1000;

    // What laying the text out costs, in units; counting stops once it
    // passes `limit`, so that a text of any length costs what its start
    // costs.
    static qint64 work(QStringView text, qint64 limit = MaxWork);
    static bool fits(QStringView text) { return work(text) <= MaxWork; }

    // Whether the text holds a stretch without a break opportunity, by
    // Qt's own rules of line breaking, longer than LongestUnbrokenRun.
    static bool hasLongUnbrokenRun(const QString &text);
    static bool hasLongUnbrokenRun(const QTextDocument &document);
};

#endif
