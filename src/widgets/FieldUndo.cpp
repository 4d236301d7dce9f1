#include "widgets/FieldUndo.h"

#include <QKeyEvent>
#include <QKeySequence>

bool FieldUndo::leavesToWindow(const QKeyEvent *event, bool canUndo, bool canRedo)
{
    return (!canUndo && event->matches(QKeySequence::Undo)) || (!canRedo && event->matches(QKeySequence::Redo));
}
