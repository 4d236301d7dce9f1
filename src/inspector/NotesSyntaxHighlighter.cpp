/*
 * Colours the lines of a NotesEdit from the token map of its last validation, without parsing the
 * text itself. Each list takes the colour of its kind. A list that reaches a line's break passes
 * its kind on through the block state, so the next line continues it. Text after "//" is greyed.
 */
#include "inspector/NotesSyntaxHighlighter.h"

#include "inspector/NotesEdit.h"

#include <QTextCharFormat>

namespace {

QTextCharFormat listFormat(int kind)
{
    QColor color(Qt::black);
    switch (kind) {
    case QmdVormaController::PitchListToken: color = QColor(0, 112, 214); break;
    case QmdVormaController::VelocityListToken: color = QColor(213, 0, 156); break;
    case QmdVormaController::DurationListToken: color = QColor(106, 165, 6); break;
    default: break;
    }
    QTextCharFormat format;
    format.setForeground(color);
    // Shown lowercase, although the editor upper-cases letters typed outside comments.
    format.setFontCapitalization(QFont::AllLowercase);
    return format;
}

QTextCharFormat commentFormat()
{
    QTextCharFormat format;
    format.setForeground(QColor(100, 100, 100));
    format.setFontCapitalization(QFont::AllLowercase);
    return format;
}

} // namespace

NotesSyntaxHighlighter::NotesSyntaxHighlighter(NotesEdit *editor, QTextDocument *document)
    : QSyntaxHighlighter(document), m_editor(editor)
{
}

void NotesSyntaxHighlighter::highlightBlock(const QString &text)
{
    const NotesEdit::TokenMap &tokens = m_editor->tokens();
    const int lineStart = currentBlock().position();
    const int lineLength = currentBlock().length(); // with the line break
    const int colouredLength = qMin(lineLength, NotesEdit::ColouredLineLength);
    const auto first = tokens.lowerBound(lineStart);
    const auto end = tokens.lowerBound(lineStart + colouredLength);

    int state = -1;
    int lastColoured = -1;
    const int previous = previousBlockState();
    // A list that ran past the previous line's break colours this line up to the first list
    // starting in it, or the whole coloured part if none starts.
    if (previous != -1) {
        const int head = first != end ? first.key() - lineStart : colouredLength;
        setFormat(0, head, listFormat(previous));
        state = previous;
        lastColoured = head - 1;
    }
    for (auto it = first; it != end; ++it) {
        const int length = it.value().first;
        if (length <= 0)
            continue;
        const int d = it.key() - lineStart;
        const int from = qMin(d, lineLength - 1);
        const int count = qMin(length, colouredLength - d);
        setFormat(from, count, listFormat(it.value().second));
        state = it.value().second;
        lastColoured = from + count - 1;
    }
    // For example, a line at 100 of length 11 with a list at 105 of length 8 gives from 5 and
    // count min(8, 6) = 6; the last coloured character is 10, the break, so the list's kind
    // carries on.
    setCurrentBlockState(lastColoured >= lineLength - 1 ? state : -1);

    // Comments are formatted last, so their grey wins over any list colour.
    const int comment = text.indexOf(QLatin1String("//"));
    if (comment >= 0)
        setFormat(comment, text.size() - comment, commentFormat());
}
