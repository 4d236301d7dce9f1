#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>

// One wheel notch towards the user, over the middle of `widget`, to the
// widget there as the window system would deliver it. Only a wheel event
// from the window system goes on to the parents when ignored, and gives the
// focus to a widget that takes it from the wheel, so the event is marked as
// one and handed to the application's dispatch.
inline void turnWheel(QWidget *widget)
{
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    QWidget *under = widget->childAt(middle);
    if (!under)
        under = widget;
    const QPointF pos = under->mapFrom(widget, middle);
    QWheelEvent event(pos, widget->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(under, &event);
}
