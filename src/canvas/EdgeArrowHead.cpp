#include "canvas/EdgeArrowHead.h"

#include "QmdVorma/ScaleFactors.h"

#include <QBrush>
#include <QPainter>

#include <cmath>

namespace {

const QPointF ShadowOffset(0, 1);
const QColor ShadowColor(0, 0, 0, 180);
constexpr double SelectedScale = 1.3;

} // namespace

const QPolygonF &EdgeArrowHead::outline()
{
    // Made from the point scale when the first edge is made.
    static const QPolygonF arrow = [] {
        const double s = QmdVorma::pointScaleX;
        QPolygonF p;
        p << QPointF(0, -4.5 * s) << QPointF(9 * s, 0) << QPointF(0, 4.5 * s);
        return p;
    }();
    return arrow;
}

QTransform EdgeArrowHead::transform(double angle, bool selected)
{
    QTransform t;
    t.rotate(angle);
    if (selected)
        t.scale(SelectedScale, SelectedScale);
    return t;
}

QPolygonF EdgeArrowHead::placed(const QPointF &at, double angle, bool selected)
{
    return transform(angle, selected).map(outline()).translated(at);
}

QRectF EdgeArrowHead::bounds(const QPolygonF &placed)
{
    // Room for the shadow whichever way the head points.
    const double r = std::hypot(ShadowOffset.x(), ShadowOffset.y());
    return placed.boundingRect().adjusted(-r, -r, r, r);
}

void EdgeArrowHead::paint(QPainter *painter, const QPolygonF &placed, const QBrush &brush, const QTransform &toScene)
{
    const QPointF offset = toScene.inverted().map(toScene.map(QPointF()) + ShadowOffset);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ShadowColor);
    painter->drawPolygon(placed.translated(offset));
    painter->setBrush(brush);
    painter->drawPolygon(placed);
}
