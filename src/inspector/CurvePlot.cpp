#include "inspector/CurvePlot.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

namespace {

// The frame's designed width, widened where the labels would leave the
// plot narrower than its least.
constexpr int DesignWidth = 265;
constexpr int LeastPlotWidth = 165;
constexpr int PlotHeight = 61;
// Between the plot and its labels: clear of the points' markers on its edge.
constexpr int Gap = 5;

const QColor LabelInk(82, 82, 82);
const QColor PlotFace(146, 153, 162);
const QColor PlotGrid(170, 176, 184);
const QColor PlotRim(96, 102, 110);

// The values at the bottom, the middle and the top of the plot.
QStringList leftLabels(CurvePlot::Scale scale)
{
    const QLocale locale;
    if (scale == CurvePlot::PitchBend)
        return {locale.toString(-8192), locale.toString(0), locale.positiveSign() + locale.toString(8191)};
    return {locale.toString(0), locale.toString(64), locale.toString(127)};
}

QStringList rightLabels(CurvePlot::Scale scale)
{
    const QLocale locale;
    if (scale == CurvePlot::MsbCombined)
        return {locale.toString(0), locale.toString(8192), locale.toString(16383)};
    return {};
}

QStringList bottomLabels()
{
    const QLocale locale;
    return {locale.toString(0), locale.toString(0.5), locale.toString(1)};
}

int widest(const QFontMetrics &metrics, const QStringList &texts)
{
    int width = 0;
    for (const QString &text : texts)
        width = qMax(width, metrics.horizontalAdvance(text));
    return width;
}

} // namespace

CurvePlot::CurvePlot(QWidget *parent) : QFrame(parent)
{
    layOutPlot();
}

void CurvePlot::setScale(Scale scale)
{
    m_scale = scale;
    update();
}

void CurvePlot::layOutPlot()
{
    // The margins fit the widest label of every scale, so the plot stays
    // where it is when the codes change the scale.
    const QFontMetrics metrics(font());
    int left = 0;
    int right = 0;
    for (Scale scale : {MsbOnly, MsbCombined, PitchBend}) {
        left = qMax(left, widest(metrics, leftLabels(scale)));
        right = qMax(right, widest(metrics, rightLabels(scale)));
    }
    const int line = metrics.height();
    // Half a line above, for the top label centred on the plot's edge; a
    // line below, for the labels along the bottom.
    const int top = (line + 1) / 2;
    const int width = qMax(DesignWidth, left + right + 2 * Gap + LeastPlotWidth);
    setFixedSize(width, top + PlotHeight + Gap + line);
    const QRectF plot(left + Gap, top, width - left - right - 2 * Gap, PlotHeight);
    if (plot != m_plot) {
        m_plot = plot;
        emit plotRectChanged();
    }
}

QVector<QPair<QRect, QString>> CurvePlot::labels() const
{
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const QRect plot = m_plot.toAlignedRect();
    const int ys[3] = {plot.bottom(), plot.center().y(), plot.top()};
    QVector<QPair<QRect, QString>> labels;
    const QStringList left = leftLabels(m_scale);
    const QStringList right = rightLabels(m_scale);
    for (int i = 0; i < 3; ++i) {
        const int width = metrics.horizontalAdvance(left.at(i));
        labels.append({QRect(plot.left() - Gap - width, ys[i] - line / 2, width, line), left.at(i)});
        if (!right.isEmpty())
            labels.append({QRect(plot.right() + Gap, ys[i] - line / 2, metrics.horizontalAdvance(right.at(i)), line),
                           right.at(i)});
    }
    // Along the bottom the ends keep within the plot's width, clear of the
    // labels beside it.
    const QStringList bottom = bottomLabels();
    for (int i = 0; i < 3; ++i) {
        const int width = metrics.horizontalAdvance(bottom.at(i));
        const int x = i == 0 ? plot.left() : i == 1 ? plot.center().x() - width / 2 : plot.right() + 1 - width;
        labels.append({QRect(x, plot.bottom() + Gap, width, line), bottom.at(i)});
    }
    return labels;
}

void CurvePlot::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PlotFace);
    p.drawRect(m_plot);
    p.setPen(QPen(PlotGrid, 1));
    for (int i = 1; i < 8; ++i) {
        const qreal x = m_plot.left() + m_plot.width() * i / 8;
        p.drawLine(QPointF(x, m_plot.top()), QPointF(x, m_plot.bottom()));
    }
    for (int i = 1; i < 4; ++i) {
        const qreal y = m_plot.top() + m_plot.height() * i / 4;
        p.drawLine(QPointF(m_plot.left(), y), QPointF(m_plot.right(), y));
    }
    p.setPen(QPen(PlotRim, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(m_plot);

    p.setPen(LabelInk);
    const QVector<QPair<QRect, QString>> shown = labels();
    for (const auto &label : shown)
        p.drawText(label.first, Qt::AlignCenter, label.second);
}

void CurvePlot::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layOutPlot();
}
