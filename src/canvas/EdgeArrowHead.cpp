#include "canvas/EdgeArrowHead.h"

#include <QPainter>

#include <cmath>
#include <numeric>

namespace {

const QPointF ShadowOffset(0, 1);
const QColor ShadowColor(0, 0, 0, 180);

} // namespace

EdgeArrowHead::EdgeArrowHead(const QPolygonF &polygon, QGraphicsItem *parent) : QGraphicsPolygonItem(polygon, parent)
{
    setPen(Qt::NoPen);
}

QRectF EdgeArrowHead::boundingRect() const
{
    // Room for the shadow whichever way the head points.
    const double r = std::hypot(ShadowOffset.x(), ShadowOffset.y());
    // The head has no outline; Qt's own measure would ask the shape, which
    // leaves out the discs of nodes under the head.
    return polygon().boundingRect().adjusted(-r, -r, r, r);
}

QPainterPath EdgeArrowHead::shape() const
{
    return m_cut.shape(this, QGraphicsPolygonItem::shape());
}

bool EdgeArrowHead::collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const
{
    const QPolygonF &p = polygon();
    const QPointF centroid = p.isEmpty() ? QPointF() : std::accumulate(p.cbegin(), p.cend(), QPointF()) / p.size();
    return m_cut.collides(this, QGraphicsPolygonItem::shape(), {centroid}, path, mode);
}

void EdgeArrowHead::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The shadow falls down the scene, whichever way the head points.
    const QTransform toScene = sceneTransform();
    const QPointF offset = toScene.inverted().map(toScene.map(QPointF()) + ShadowOffset);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ShadowColor);
    painter->drawPolygon(polygon().translated(offset));
    painter->setBrush(brush());
    painter->drawPolygon(polygon());
}
