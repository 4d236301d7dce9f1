#include "widgets/StoredTextLineEdit.h"

#include "QmdVorma/ShownText.h"
#include "widgets/FieldUndo.h"

#include "Qmd/QmdStorableText.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QStyle>
#include <QToolTip>

StoredTextLineEdit::StoredTextLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // Whoever ends the edit (Return, leaving the field, or the window
    // before it saves, undoes or closes) has the text written by this
    // signal.
    connect(this, &QLineEdit::editingFinished, this, &StoredTextLineEdit::markTextStored);
}

QString StoredTextLineEdit::storedText() const
{
    const QString now = QLineEdit::text();
    return now == m_shown ? m_stored : now;
}

void StoredTextLineEdit::setStoredText(const QString &text)
{
    m_stored = text;
    QString shown = ShownText::bounded(text);
    const bool tooLong = shown.size() > maxLength();
    if (tooLong) {
        shown = ShownText::cut(text);
        const QLocale locale;
        setToolTip(tr("This text is too long to edit here: it has %1 characters, and this field holds %2. The "
                      "field shows its start and keeps the whole text.")
                       .arg(locale.toString(text.size()), locale.toString(maxLength())));
        if (!m_tooLongMark) {
            m_tooLongMark = addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation), TrailingPosition);
            // Its tool tip is the field's.
            connect(m_tooLongMark, &QAction::triggered, this, [this] {
                QToolTip::showText(mapToGlobal(rect().bottomLeft()), toolTip(), this);
            });
        }
    } else if (isReadOnly()) {
        setToolTip(QString());
    }
    if (m_tooLongMark) {
        m_tooLongMark->setToolTip(toolTip());
        m_tooLongMark->setVisible(tooLong);
    }
    m_tooLong = tooLong;
    setReadOnly(tooLong);
    // Given its own text again, a line editor would move the cursor to the
    // end.
    if (shown != QLineEdit::text()) {
        QLineEdit::setText(shown);
        // What it shows of a text too long is its start.
        if (tooLong)
            setCursorPosition(0);
    }
    m_shown = QLineEdit::text();
}

QString StoredTextLineEdit::enteredText(const QString &text)
{
    // A line edit stores a line break and shows it as a space: a carriage
    // return and line feed were stored as both, shown as two spaces.
    QString entered = QmdStorableText::cleanedInput(text);
    entered.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : entered) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return entered;
}

void StoredTextLineEdit::copy() const
{
    // What shows of a text too long is its start and "…"; the whole of it
    // selected stands for the whole stored text.
    if (m_tooLong && selectedText() == QLineEdit::text() && echoMode() == Normal) {
        QGuiApplication::clipboard()->setText(m_stored);
        return;
    }
    QLineEdit::copy();
}

void StoredTextLineEdit::paste()
{
    if (!isReadOnly())
        insertEntered(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void StoredTextLineEdit::insertEntered(const QString &text)
{
    const QString entered = enteredText(text);
    if (!entered.isEmpty() || hasSelectedText())
        insert(entered);
}

void StoredTextLineEdit::markTextStored()
{
    if (!isUndoAvailable() && !isRedoAvailable())
        return;
    // A line editor forgets its undo history only when given a text: given
    // its own, with the cursor and the selection put back where they were.
    // Typing after it would otherwise join the typing before it in one step
    // of the field's, and one Ctrl+Z would take back both.
    const int cursor = cursorPosition();
    const int start = selectionStart();
    const int length = selectionLength();
    QLineEdit::setText(QLineEdit::text());
    if (length == 0)
        setCursorPosition(cursor);
    else if (cursor == start)
        setSelection(start + length, -length);
    else
        setSelection(start, length);
}

bool StoredTextLineEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride
        && FieldUndo::leavesToWindow(static_cast<QKeyEvent *>(event), isUndoAvailable(), isRedoAvailable())) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}

void StoredTextLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    if (event == QKeySequence::Paste) {
        paste();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void StoredTextLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the selection, where there is one.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly()) {
        deselect();
        insertEntered(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void StoredTextLineEdit::dropEvent(QDropEvent *event)
{
    const QMimeData *source = event->mimeData();
    if (!source || !source->hasText() || isReadOnly()) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData entered;
    entered.setText(enteredText(source->text()));
    QDropEvent drop(event->posF(), event->possibleActions(), &entered, event->mouseButtons(),
                    event->keyboardModifiers(), event->type());
    drop.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&drop);
    event->setDropAction(drop.dropAction());
    event->setAccepted(drop.isAccepted());
}
