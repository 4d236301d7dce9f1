#ifndef INSPECTOR_CURVEPLOT_H
#define INSPECTOR_CURVEPLOT_H

#include <QFrame>
#include <QPair>
#include <QRectF>
#include <QVector>

// The ground an edge controller's curve is drawn on: a face with a grid,
// the values of the controller up its left side (for a pair of codes, the
// combined values up its right as well) and 0 to 1 along its bottom, in the
// widget's font. The plot leaves its margins as wide and as tall as the
// labels need at that font, so a larger font narrows the plot rather than
// cut a label.
class CurvePlot : public QFrame
{
    Q_OBJECT

public:
    enum Scale { MsbOnly, MsbCombined, PitchBend };

    explicit CurvePlot(QWidget *parent = nullptr);

    Scale scale() const { return m_scale; }
    void setScale(Scale scale);
    // Where the curve's points lie, in the widget.
    QRectF plotRect() const { return m_plot; }
    // Each label of the scale shown, with the rectangle it is drawn in.
    QVector<QPair<QRect, QString>> labels() const;

signals:
    // The font changed the margins, and with them the plot.
    void plotRectChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layOutPlot();

    Scale m_scale = MsbOnly;
    QRectF m_plot;
};

#endif
