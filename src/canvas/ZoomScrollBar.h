#ifndef CANVAS_ZOOMSCROLLBAR_H
#define CANVAS_ZOOMSCROLLBAR_H

#include <QPointer>
#include <QScrollBar>

class QwpComboBox;

// The view's horizontal scroll bar, which carries the zoom box at its left
// end: as tall as the box needs to show its scales uncut at the running
// font, where the style's own height would cut them.
class ZoomScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    ZoomScrollBar(QwpComboBox *zoomBox, QWidget *parent = nullptr);

    QSize sizeHint() const override;

private:
    QPointer<QwpComboBox> m_zoomBox;
};

#endif
