#ifndef WIDGETS_FIELDUNDO_H
#define WIDGETS_FIELDUNDO_H

class QKeyEvent;

// A text field's own undo holds what was typed in it since the document
// last took its text, and no more: what the document holds is the
// document's to undo. So Ctrl+Z with nothing of the field's own left to
// undo, and Ctrl+Shift+Z with nothing to redo, belong to the window's Undo
// and Redo, which a field otherwise keeps from them.
class FieldUndo
{
public:
    // Whether the field leaves the key of a ShortcutOverride event to the
    // window.
    static bool leavesToWindow(const QKeyEvent *event, bool canUndo, bool canRedo);
};

#endif
