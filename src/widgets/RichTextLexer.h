#ifndef WIDGETS_RICHTEXTLEXER_H
#define WIDGETS_RICHTEXTLEXER_H

#include <QString>

// What scanners of a rich text (HTML) share of the rules of Qt 5.15's HTML
// reader (the one QTextDocument uses): what it takes for white space, how
// it skips comments and other declarations, and where a word without
// quotes ends. A scanner reads `m_text` from `m_pos` on.
class RichTextLexer
{
protected:
    explicit RichTextLexer(const QString &text)
        : m_text(text)
        , m_length(text.size())
    {
    }

    bool at(int pos, char c) const { return pos < m_length && m_text.at(pos) == QLatin1Char(c); }
    void skipSpace();
    void skipPast(char c);
    // A comment, or another declaration, from its '!' at `m_pos`.
    void skipDeclaration();
    // Whether the character at `pos` ends a word without quotes.
    bool endsWord(int pos) const;

    const QString &m_text;
    const int m_length;
    int m_pos = 0;
};

#endif
