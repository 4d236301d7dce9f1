#ifndef INSPECTOR_FOCUSEDWHEELFILTER_H
#define INSPECTOR_FOCUSEDWHEELFILTER_H

#include <QObject>

class QWidget;

// Lets the mouse wheel change a value widget (spin box, combo box, chooser,
// slider) only while the widget has the keyboard focus: otherwise the wheel
// goes on to what holds it, so a page scrolled under the pointer keeps its
// values. It follows widgets added to a watched tree later (controller rows).
class FocusedWheelFilter : public QObject
{
public:
    explicit FocusedWheelFilter(QObject *parent = nullptr);

    // Filters `root` and every widget in it, now and to come.
    void watch(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
