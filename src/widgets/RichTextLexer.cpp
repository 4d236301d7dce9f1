/*
 * Helpers that move m_pos over white space, past a character or a declaration, and test where an
 * unquoted word ends. Each stops at m_length, so a text cut short ends the scan.
 */
#include "widgets/RichTextLexer.h"

void RichTextLexer::skipSpace()
{
    // isSpace is true for the paragraph separator, but it is kept as text, not skipped.
    while (m_pos < m_length && m_text.at(m_pos).isSpace() && m_text.at(m_pos) != QChar::ParagraphSeparator)
        ++m_pos;
}

void RichTextLexer::skipPast(char c)
{
    // Leaves m_pos just after `c`, or at m_length when `c` never comes.
    while (m_pos < m_length && m_text.at(m_pos++) != QLatin1Char(c)) {
    }
}

void RichTextLexer::skipDeclaration()
{
    ++m_pos;
    if (m_pos + 2 < m_length && m_text.at(m_pos) == QLatin1Char('-')) {
        const int end = m_text.indexOf(QLatin1String("-->"), m_pos + 3);
        m_pos = end >= 0 ? end + 3 : m_length;
    } else {
        skipPast('>');
    }
}

bool RichTextLexer::endsWord(int pos) const
{
    const QChar c = m_text.at(pos);
    // A slash ends the word before a '>' that is not the last character.
    return c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace()
           || (c == QLatin1Char('/') && pos + 2 < m_length && m_text.at(pos + 1) == QLatin1Char('>'));
}
