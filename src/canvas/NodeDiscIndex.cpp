#include "canvas/NodeDiscIndex.h"

#include "canvas/NetworkScene.h"

#include <QGraphicsEllipseItem>
#include <QPen>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int cellIndex(double coordinate, double cellSize)
{
    // Positions far out (a damaged document) share the outermost cells,
    // which only makes those cells longer to look through.
    const double cell = std::floor(coordinate / cellSize);
    return int(qBound(double(INT_MIN), cell, double(INT_MAX)));
}

bool meets(const QRectF &a, const QRectF &b)
{
    // QRectF::intersects wants an area in common; a line or a point meets too.
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

bool holds(const QRectF &disc, const QPointF &point)
{
    const QPointF c = disc.center();
    const double x = (point.x() - c.x()) / (disc.width() / 2);
    const double y = (point.y() - c.y()) / (disc.height() / 2);
    return x * x + y * y <= 1;
}

const NodeDiscIndex *indexOf(const QGraphicsItem *item)
{
    const auto *scene = qobject_cast<const NetworkScene *>(item->scene());
    return scene ? &scene->nodeDiscs() : nullptr;
}

QPainterPath ellipse(const QRectF &bounds)
{
    QPainterPath path;
    path.addEllipse(bounds);
    return path;
}

} // namespace

quint64 NodeDiscIndex::cellKey(int x, int y)
{
    return (quint64(quint32(x)) << 32) | quint32(y);
}

QPoint NodeDiscIndex::cellOf(const QPointF &point) const
{
    return QPoint(cellIndex(point.x(), m_cellSize), cellIndex(point.y(), m_cellSize));
}

void NodeDiscIndex::place(const QGraphicsItem *node, const QRectF &disc)
{
    const auto known = m_discOf.constFind(node);
    if (known != m_discOf.cend() && known.value() == disc)
        return;
    remove(node);
    if (disc.isEmpty())
        return;
    if (m_discOf.isEmpty() && m_cellSize <= 0)
        m_cellSize = qMax(1.0, 4 * qMax(disc.width(), disc.height()));
    m_reach = qMax(m_reach, qMax(disc.width(), disc.height()) / 2);
    const QPoint cell = cellOf(disc.center());
    m_cells[cellKey(cell.x(), cell.y())].append({node, disc});
    m_discOf.insert(node, disc);
    ++m_generation;
}

void NodeDiscIndex::remove(const QGraphicsItem *node)
{
    const auto known = m_discOf.find(node);
    if (known == m_discOf.end())
        return;
    const QPoint cell = cellOf(known.value().center());
    m_discOf.erase(known);
    const auto entries = m_cells.find(cellKey(cell.x(), cell.y()));
    if (entries != m_cells.end()) {
        QVector<Entry> &list = entries.value();
        list.erase(std::remove_if(list.begin(), list.end(), [node](const Entry &e) { return e.node == node; }),
                   list.end());
        if (list.isEmpty())
            m_cells.erase(entries);
    }
    ++m_generation;
}

void NodeDiscIndex::clear()
{
    m_cells.clear();
    m_discOf.clear();
    m_cellSize = 0;
    m_reach = 0;
    ++m_generation;
}

QVector<QRectF> NodeDiscIndex::discsMeeting(const QRectF &area) const
{
    QVector<QRectF> discs;
    if (m_discOf.isEmpty())
        return discs;
    const auto take = [&](const QVector<Entry> &entries) {
        for (const Entry &e : entries) {
            if (meets(e.disc, area))
                discs.append(e.disc);
        }
    };
    const QRectF around = area.adjusted(-m_reach, -m_reach, m_reach, m_reach);
    const QPoint first = cellOf(around.topLeft());
    const QPoint last = cellOf(around.bottomRight());
    const double cells = (double(last.x()) - first.x() + 1) * (double(last.y()) - first.y() + 1);
    // A large area looks through the cells there are rather than the cells
    // it covers.
    if (cells > m_cells.size()) {
        for (const QVector<Entry> &entries : m_cells)
            take(entries);
        return discs;
    }
    for (int x = first.x();; ++x) {
        for (int y = first.y();; ++y) {
            const auto entries = m_cells.constFind(cellKey(x, y));
            if (entries != m_cells.cend())
                take(entries.value());
            if (y == last.y())
                break;
        }
        if (x == last.x())
            break;
    }
    return discs;
}

QRectF NodeDiscIndex::discOf(const QGraphicsItem *node)
{
    const auto *circle = dynamic_cast<const QGraphicsEllipseItem *>(node);
    if (!circle || !circle->isVisible())
        return QRectF();
    // Where Qt's own shape of the circle ends: the outline's half width out.
    const QPen pen = circle->pen();
    const double m = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    return circle->mapRectToScene(circle->rect().adjusted(-m, -m, m, m));
}

struct NodeDiscIndex::Cut::State
{
    quint64 generation = 0;
    QTransform sceneTransform;
    QPainterPath base;
    QVector<QRectF> discs;
    QPainterPath cut;
};

NodeDiscIndex::Cut::Cut() = default;
NodeDiscIndex::Cut::~Cut() = default;

bool NodeDiscIndex::Cut::isCurrent(const QGraphicsItem *item, const NodeDiscIndex &index,
                                   const QPainterPath &base) const
{
    return m_state && m_state->generation == index.generation() && m_state->sceneTransform == item->sceneTransform()
           && m_state->base == base;
}

QPainterPath NodeDiscIndex::Cut::shape(const QGraphicsItem *item, const QPainterPath &base) const
{
    const NodeDiscIndex *index = indexOf(item);
    if (!index)
        return base;
    if (isCurrent(item, *index, base))
        return m_state->cut;
    if (!m_state)
        m_state = std::make_unique<State>();
    State &s = *m_state;
    const QTransform toScene = item->sceneTransform();
    const QTransform fromScene = toScene.inverted();
    QVector<QRectF> discs;
    QPainterPath covered;
    covered.setFillRule(Qt::WindingFill);
    for (const QRectF &disc : index->discsMeeting(toScene.mapRect(base.controlPointRect()))) {
        const QPainterPath circle = fromScene.map(ellipse(disc));
        if (base.intersects(circle)) {
            discs.append(disc);
            covered.addPath(circle);
        }
    }
    const bool sameDiscs = discs.size() == s.discs.size()
                           && std::all_of(discs.cbegin(), discs.cend(),
                                          [&s](const QRectF &disc) { return s.discs.contains(disc); });
    // A node moved elsewhere in the scene leaves most cuts as they were.
    if (!sameDiscs || toScene != s.sceneTransform || base != s.base || s.generation == 0) {
        s.cut = discs.isEmpty() ? base : base.subtracted(covered);
        s.base = base;
        s.discs = discs;
        s.sceneTransform = toScene;
    }
    s.generation = index->generation();
    return s.cut;
}

bool NodeDiscIndex::Cut::collides(const QGraphicsItem *item, const QPainterPath &base,
                                  const QVector<QPointF> &inside, const QPainterPath &path,
                                  Qt::ItemSelectionMode mode) const
{
    if (mode == Qt::IntersectsItemBoundingRect || mode == Qt::ContainsItemBoundingRect)
        return item->QGraphicsItem::collidesWithPath(path, mode);
    // Qt's own test, on the shape less the discs. Only a path that meets a
    // disc needs that shape made: hover and clicks away from the nodes and
    // a rubber band holding the item away from them do not.
    const QRectF pathBounds = path.controlPointRect();
    if (path.isEmpty() || !meets(item->boundingRect(), pathBounds))
        return false;
    QPainterPath own = base;
    own.setFillRule(Qt::WindingFill);
    const bool contains = mode == Qt::ContainsItemShape;
    if (!contains && !path.intersects(own))
        return false;
    const NodeDiscIndex *index = indexOf(item);
    const QRectF around = contains ? base.controlPointRect() : pathBounds.intersected(base.controlPointRect());
    const QVector<QRectF> discs =
        index ? index->discsMeeting(item->sceneTransform().mapRect(around)) : QVector<QRectF>();
    if (!discs.isEmpty()) {
        const QTransform toScene = item->sceneTransform();
        const auto clear = [&](const QPointF &point) {
            const QPointF at = toScene.map(point);
            return path.contains(point)
                   && std::none_of(discs.cbegin(), discs.cend(), [&at](const QRectF &disc) { return holds(disc, at); });
        };
        if (!contains && std::any_of(inside.cbegin(), inside.cend(), clear))
            return true;
        own = shape(item, base);
        if (own.isEmpty())
            return false;
        own.setFillRule(Qt::WindingFill);
    }
    return contains ? path.contains(own) : path.intersects(own);
}
