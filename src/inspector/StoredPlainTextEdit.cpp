#include "inspector/StoredPlainTextEdit.h"

#include "inspector/PlainTextBounds.h"

#include "Qmd/QmdStorableText.h"
#include "QmdVorma/ShownText.h"
#include "widgets/FieldUndo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>

namespace {

// The text as the editor reads it once given it: a carriage return, alone
// or before a line feed, and a paragraph separator each end a line, as a
// line feed does.
QString asField(const QString &text)
{
    QString field = text;
    field.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    field.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    field.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return field;
}

// Where, in `after`, the change that made it of `before` ends.
int changeEnd(const QString &before, const QString &after)
{
    const int shorter = qMin(before.size(), after.size());
    int prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    return after.size() - suffix;
}

} // namespace

StoredPlainTextEdit::StoredPlainTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    // Before any other receiver: the wrap mode is chosen before the
    // changed text is laid out.
    connect(document(), &QTextDocument::contentsChange, this, &StoredPlainTextEdit::chooseWrapMode);
}

QString StoredPlainTextEdit::fieldText() const
{
    // The raw text separates blocks, the lines the editor breaks, by
    // paragraph separators; no other paragraph separator stays in it.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString StoredPlainTextEdit::storedText() const
{
    const QString now = fieldText();
    return now == m_shown ? m_stored : now;
}

void StoredPlainTextEdit::setStoredText(const QString &text)
{
    m_stored = text;
    const bool tooLong = !PlainTextBounds::fits(text);
    showTooLong(tooLong);
    const QString shown = tooLong ? ShownText::cut(text) : ShownText::bounded(text);
    const QString before = fieldText();
    // Read while the text changes, the editor stands for the stored text.
    m_shown = asField(shown);
    if (m_shown != before) {
        replaceText(shown);
        if (hasFocus()) {
            QTextCursor cursor = textCursor();
            cursor.setPosition(qBound(0, changeEnd(before, m_shown), document()->characterCount() - 1));
            setTextCursor(cursor);
        }
    }
    m_shown = fieldText();
}

void StoredPlainTextEdit::markTextStored()
{
    // Typing after it would otherwise join the typing before it in one
    // step of the editor's, and one Ctrl+Z would take back both.
    document()->clearUndoRedoStacks();
}

bool StoredPlainTextEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride
        && FieldUndo::leavesToWindow(static_cast<QKeyEvent *>(event), document()->isUndoAvailable(),
                                     document()->isRedoAvailable())) {
        event->ignore();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void StoredPlainTextEdit::replaceText(const QString &text)
{
    // Qt lays the new text out before it reports it, and lays the old one
    // out again whenever the wrap mode changes: each layout is made wrapping
    // anywhere, which takes linear time, and wrapping at word boundaries
    // only once the text is one that has them (a megabyte without spaces
    // laid out at spaces took most of a minute).
    {
        const QScopedValueRollback<bool> holding(m_holdWrapMode, true);
        setWordWrapMode(QTextOption::WrapAnywhere);
        setPlainText(text);
    }
    chooseWrapMode();
}

void StoredPlainTextEdit::chooseWrapMode()
{
    if (m_holdWrapMode)
        return;
    // The layout of the change follows this.
    const QTextOption::WrapMode mode = PlainTextBounds::hasLongUnbrokenRun(*document())
                                           ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

void StoredPlainTextEdit::showTooLong(bool tooLong)
{
    if (tooLong == m_tooLong && !tooLong)
        return;
    m_tooLong = tooLong;
    setReadOnly(tooLong);
    if (tooLong)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (tooLong && !m_note) {
        m_note = new QLabel(this);
        m_note->setTextFormat(Qt::PlainText);
        m_note->setWordWrap(true);
        m_note->setStyleSheet(QStringLiteral("QLabel { background: palette(window); border-top: 1px solid "
                                             "palette(mid); padding: 1px 4px; font-style: italic; }"));
    }
    if (m_note) {
        if (tooLong) {
            const QString count = QLocale().toString(m_stored.size());
            m_note->setText(tr("Too long to edit here: %1 characters").arg(count));
            m_note->setToolTip(tr("This text is too long to lay out here: it has %1 characters. The field shows its "
                                  "start and keeps the whole text, which Select All and Copy take.")
                                   .arg(count));
        }
        m_note->setVisible(tooLong);
    }
    placeNote();
}

void StoredPlainTextEdit::placeNote()
{
    // At the foot of the editor, inside its frame, as high as its lines.
    const QRect inside = contentsRect();
    const int height = m_tooLong ? m_note->heightForWidth(inside.width()) : 0;
    setViewportMargins(0, 0, 0, height);
    if (m_tooLong)
        m_note->setGeometry(inside.left(), inside.bottom() + 1 - height, inside.width(), height);
}

void StoredPlainTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeNote();
}

QString StoredPlainTextEdit::enteredText(const QString &text) const
{
    return QmdStorableText::cleanedInput(text);
}

void StoredPlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText() || isReadOnly()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = enteredText(source->text());
    const QString field = fieldText();
    const QTextCursor cursor = textCursor();
    const qint64 work = PlainTextBounds::work(QStringView(field).left(cursor.selectionStart()))
                        + PlainTextBounds::work(text)
                        + PlainTextBounds::work(QStringView(field).mid(cursor.selectionEnd()));
    if (work > PlainTextBounds::MaxWork) {
        // Said at the cursor, where the text would have gone.
        QApplication::beep();
        QToolTip::showText(viewport()->mapToGlobal(cursorRect().bottomLeft()),
                           tr("The text is too long to lay out in this field."), this);
        return;
    }
    QMimeData entered;
    entered.setText(text);
    // One edit block: one undo takes the insertion back with the marks it
    // lost, and marks the insertion adds to a letter before the cursor are
    // bounded too.
    QTextCursor block(document());
    block.beginEditBlock();
    QPlainTextEdit::insertFromMimeData(&entered);
    ShownText::boundMarks(document());
    block.endEditBlock();
}

QMimeData *StoredPlainTextEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (m_tooLong && cursor.selectionStart() == 0 && cursor.selectionEnd() == document()->characterCount() - 1) {
        auto *whole = new QMimeData;
        whole->setText(m_stored);
        return whole;
    }
    return QPlainTextEdit::createMimeDataFromSelection();
}
