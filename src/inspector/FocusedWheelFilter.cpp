#include "inspector/FocusedWheelFilter.h"

#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QScrollBar>
#include <QTabBar>

namespace {

bool takesWheel(const QObject *object)
{
    return qobject_cast<const QAbstractSpinBox *>(object) || qobject_cast<const QComboBox *>(object)
           || qobject_cast<const QTabBar *>(object)
           || (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object));
}

// A widget with the wheel focus policy takes the focus from the wheel before
// any filter sees the event; a click or Tab still gives it the focus.
void keepWheelFromFocusing(QWidget *widget)
{
    if (takesWheel(widget) && widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

} // namespace

FocusedWheelFilter::FocusedWheelFilter(QObject *parent)
    : QObject(parent)
{
}

void FocusedWheelFilter::watch(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : qAsConst(widgets)) {
        widget->installEventFilter(this);
        keepWheelFromFocusing(widget);
    }
}

bool FocusedWheelFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A child being made is no spin box or slider yet: its own polish,
        // before it is first shown, tells.
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            watch(static_cast<QWidget *>(child));
        break;
    case QEvent::Polish:
        keepWheelFromFocusing(static_cast<QWidget *>(watched));
        break;
    case QEvent::Wheel:
        // Ignored, the event goes on to the parents: the page scrolls.
        if (takesWheel(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
