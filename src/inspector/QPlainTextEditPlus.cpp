#include "inspector/QPlainTextEditPlus.h"

void QPlainTextEditPlus::focusOutEvent(QFocusEvent *event)
{
    StoredPlainTextEdit::focusOutEvent(event);
    // A popup such as the context menu takes the keyboard for a moment but
    // leaves the editor the focus: the edit goes on.
    if (!hasFocus())
        emit editingFinished();
}
