#include "inspector/QPlainTextEditPlus.h"

QPlainTextEditPlus::QPlainTextEditPlus(QWidget *parent) : StoredPlainTextEdit(parent)
{
    // Whoever ends the edit (leaving the editor, or the window before it
    // saves, undoes or closes) has the text written by this signal.
    connect(this, &QPlainTextEditPlus::editingFinished, this, &StoredPlainTextEdit::markTextStored);
}

void QPlainTextEditPlus::focusOutEvent(QFocusEvent *event)
{
    StoredPlainTextEdit::focusOutEvent(event);
    // A popup such as the context menu takes the keyboard for a moment but
    // leaves the editor the focus: the edit goes on.
    if (!hasFocus())
        emit editingFinished();
}
