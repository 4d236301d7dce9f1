#include "canvas/NodeDiscIndex.h"

#include "canvas/EdgeGeometry.h"
#include "canvas/NetworkScene.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QPen>

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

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

const NodeDiscIndex *indexOf(const QGraphicsItem *item)
{
    const auto *scene = qobject_cast<const NetworkScene *>(item->scene());
    return scene ? &scene->nodeDiscs() : nullptr;
}

bool before(const NodeDiscIndex::Area &a, const NodeDiscIndex::Area &b)
{
    const QRectF &r = a.bounds;
    const QRectF &s = b.bounds;
    return std::make_tuple(r.x(), r.y(), r.width(), r.height(), a.outline.size())
           < std::make_tuple(s.x(), s.y(), s.width(), s.height(), b.outline.size());
}

// Whether the area, mapped into the item, comes within reach of a line of
// the spine: a test of distances, before the paths are intersected.
bool nearSpine(const NodeDiscIndex::Area &area, const QTransform &fromScene, const QVector<QLineF> &spine,
               double reach)
{
    const QRectF bounds = fromScene.mapRect(area.bounds);
    const QPointF centre = bounds.center();
    const double radius = std::hypot(bounds.width(), bounds.height()) / 2;
    return std::any_of(spine.cbegin(), spine.cend(), [&](const QLineF &line) {
        return EdgeGeometry::distanceToSegment(centre, line) <= reach + radius;
    });
}

} // namespace

bool NodeDiscIndex::Area::holds(const QPointF &point) const
{
    if (!outline.isEmpty())
        return bounds.contains(point) && outline.containsPoint(point, Qt::WindingFill);
    const QPointF c = bounds.center();
    const double x = (point.x() - c.x()) / (bounds.width() / 2);
    const double y = (point.y() - c.y()) / (bounds.height() / 2);
    return x * x + y * y <= 1;
}

QPainterPath NodeDiscIndex::Area::path() const
{
    QPainterPath path;
    if (outline.isEmpty())
        path.addEllipse(bounds);
    else
        path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

quint64 NodeDiscIndex::cellKey(int x, int y)
{
    // Qt hashes a 64-bit key by folding its halves together, which for the
    // plain pair gives 2x ^ y: a grid of a million cells fell in a few
    // thousand buckets, and filing 300,000 discs looked along chains of
    // hundreds. Mixed by a bijection, every bit of the pair reaches the
    // folded hash, and distinct cells keep distinct keys.
    quint64 k = (quint64(quint32(x)) << 32) | quint32(y);
    k = (k ^ (k >> 30)) * 0xbf58476d1ce4e5b9ULL;
    k = (k ^ (k >> 27)) * 0x94d049bb133111ebULL;
    return k ^ (k >> 31);
}

QPoint NodeDiscIndex::cellOf(const QPointF &point) const
{
    return QPoint(cellIndex(point.x(), m_cellSize), cellIndex(point.y(), m_cellSize));
}

void NodeDiscIndex::place(const QGraphicsItem *item, const Area &area)
{
    const auto known = m_where.constFind(item);
    if (known != m_where.cend()) {
        const auto cell = m_cells.constFind(known->cell);
        if (cell != m_cells.cend() && cell->entries.at(known->slot).area == area)
            return;
    }
    remove(item);
    if (area.bounds.isEmpty())
        return;
    const double size = qMax(area.bounds.width(), area.bounds.height());
    if (m_where.isEmpty() && m_cellSize <= 0)
        m_cellSize = qMax(1.0, 4 * size);
    ++m_generation;
    if (size / 2 > m_reach) {
        m_reach = size / 2;
        m_reachChanged = m_generation;
    }
    const QPoint at = cellOf(area.bounds.center());
    const quint64 key = cellKey(at.x(), at.y());
    Cell &cell = m_cells[key];
    cell.entries.append({item, area});
    cell.changed = m_generation;
    m_where.insert(item, {key, cell.entries.size() - 1});
}

void NodeDiscIndex::remove(const QGraphicsItem *item)
{
    const auto known = m_where.find(item);
    if (known == m_where.end())
        return;
    const Where where = known.value();
    m_where.erase(known);
    ++m_generation;
    const auto cell = m_cells.find(where.cell);
    if (cell == m_cells.end())
        return;
    // The last entry takes the place of the one that goes.
    QVector<Entry> &entries = cell->entries;
    const int last = entries.size() - 1;
    if (where.slot != last) {
        entries[where.slot] = entries.at(last);
        m_where[entries.at(where.slot).item].slot = where.slot;
    }
    entries.removeLast();
    cell->changed = m_generation;
}

void NodeDiscIndex::clear()
{
    m_cells.clear();
    m_where.clear();
    m_cellSize = 0;
    m_reach = 0;
    ++m_generation;
    m_reachChanged = m_generation;
}

template <typename Visit>
void NodeDiscIndex::visitCells(const QRectF &rect, Visit visit) const
{
    if (m_cells.isEmpty())
        return;
    const QRectF around = rect.adjusted(-m_reach, -m_reach, m_reach, m_reach);
    const QPoint first = cellOf(around.topLeft());
    const QPoint last = cellOf(around.bottomRight());
    const double cells = (double(last.x()) - first.x() + 1) * (double(last.y()) - first.y() + 1);
    // A large area looks through the cells there are rather than the cells
    // it covers.
    if (cells > m_cells.size()) {
        for (const Cell &cell : m_cells) {
            if (!visit(cell))
                return;
        }
        return;
    }
    for (int x = first.x();; ++x) {
        for (int y = first.y();; ++y) {
            const auto cell = m_cells.constFind(cellKey(x, y));
            if (cell != m_cells.cend() && !visit(cell.value()))
                return;
            if (y == last.y())
                break;
        }
        if (x == last.x())
            break;
    }
}

QVector<NodeDiscIndex::Area> NodeDiscIndex::areasMeeting(const QRectF &rect) const
{
    QVector<Area> areas;
    visitCells(rect, [&](const Cell &cell) {
        for (const Entry &e : cell.entries) {
            if (meets(e.area.bounds, rect))
                areas.append(e.area);
        }
        return true;
    });
    return areas;
}

bool NodeDiscIndex::holdsAny(const QPointF &point) const
{
    bool held = false;
    visitCells(QRectF(point, point), [&](const Cell &cell) {
        held = std::any_of(cell.entries.cbegin(), cell.entries.cend(),
                           [&point](const Entry &e) { return e.area.holds(point); });
        return !held;
    });
    return held;
}

bool NodeDiscIndex::changedSince(quint64 generation, const QRectF &rect) const
{
    if (generation == m_generation)
        return false;
    if (m_reachChanged > generation)
        return true;
    // An area that left the rectangle's cells, or came, changed its cells.
    bool changed = false;
    visitCells(rect, [&](const Cell &cell) {
        changed = cell.changed > generation;
        return !changed;
    });
    return changed;
}

NodeDiscIndex::Area NodeDiscIndex::areaOf(const QGraphicsItem *item)
{
    if (!item->isVisible())
        return {};
    if (const auto *circle = dynamic_cast<const QGraphicsEllipseItem *>(item)) {
        // Where Qt's own shape of the circle ends: the outline's half width out.
        const QPen pen = circle->pen();
        const double m = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
        return {circle->mapRectToScene(circle->rect().adjusted(-m, -m, m, m)), {}};
    }
    if (const auto *marker = dynamic_cast<const QGraphicsPathItem *>(item)) {
        const QPolygonF outline = marker->mapToScene(marker->path().toFillPolygon());
        return {outline.boundingRect(), outline};
    }
    return {};
}

struct NodeDiscIndex::Cut::State
{
    quint64 generation = 0;
    QTransform sceneTransform;
    QPainterPath base;
    // The base's bounds in the scene, where the areas were looked for.
    QRectF sceneBounds;
    // Sorted by before().
    QVector<Area> areas;
    QPainterPath cut;
};

NodeDiscIndex::Cut::Cut() = default;
NodeDiscIndex::Cut::~Cut() = default;

QPainterPath NodeDiscIndex::Cut::shape(const QGraphicsItem *item, const QPainterPath &base,
                                       const QVector<QLineF> &spine, double reach) const
{
    const NodeDiscIndex *index = indexOf(item);
    if (!index)
        return base;
    const QTransform toScene = item->sceneTransform();
    // Kept while nothing changed near the item: a node placed elsewhere in
    // the scene leaves the cut as it was, and is not even looked at.
    if (m_state && m_state->generation != 0 && m_state->sceneTransform == toScene && m_state->base == base
        && !index->changedSince(m_state->generation, m_state->sceneBounds)) {
        m_state->generation = index->generation();
        return m_state->cut;
    }
    if (!m_state)
        m_state = std::make_unique<State>();
    State &s = *m_state;
    const QTransform fromScene = toScene.inverted();
    const QRectF sceneBounds = toScene.mapRect(base.controlPointRect());
    QVector<Area> areas;
    for (const Area &area : index->areasMeeting(sceneBounds)) {
        if ((spine.isEmpty() || nearSpine(area, fromScene, spine, reach)) && base.intersects(fromScene.map(area.path())))
            areas.append(area);
    }
    std::sort(areas.begin(), areas.end(), before);
    // The same areas cut the same shape.
    if (areas != s.areas || toScene != s.sceneTransform || base != s.base || s.generation == 0) {
        QPainterPath covered;
        covered.setFillRule(Qt::WindingFill);
        for (const Area &area : qAsConst(areas))
            covered.addPath(fromScene.map(area.path()));
        s.cut = areas.isEmpty() ? base : base.subtracted(covered);
        s.base = base;
        s.areas = areas;
        s.sceneTransform = toScene;
    }
    s.sceneBounds = sceneBounds;
    s.generation = index->generation();
    return s.cut;
}

bool NodeDiscIndex::Cut::leavesOut(const QGraphicsItem *item, const QPointF &point)
{
    const NodeDiscIndex *index = indexOf(item);
    return index && index->holdsAny(item->mapToScene(point));
}

bool NodeDiscIndex::Cut::collides(const QGraphicsItem *item, const std::function<QPainterPath()> &baseOf,
                                  const QVector<QPointF> &inside, const QPainterPath &path,
                                  Qt::ItemSelectionMode mode, const QVector<QLineF> &spine, double reach) const
{
    if (mode == Qt::IntersectsItemBoundingRect || mode == Qt::ContainsItemBoundingRect)
        return item->QGraphicsItem::collidesWithPath(path, mode);
    // Qt's own test, on the shape less the areas. Only a path that meets an
    // area needs that shape made: hover and clicks away from them and a
    // rubber band holding the item away from them do not.
    const QRectF pathBounds = path.controlPointRect();
    const QRectF bounds = item->boundingRect();
    if (path.isEmpty() || !meets(bounds, pathBounds))
        return false;
    const bool contains = mode == Qt::ContainsItemShape;
    const NodeDiscIndex *index = indexOf(item);
    const QTransform toScene = item->sceneTransform();
    const QRectF around = contains ? bounds : pathBounds.intersected(bounds);
    const QVector<Area> areas = index ? index->areasMeeting(toScene.mapRect(around)) : QVector<Area>();
    const auto clear = [&](const QPointF &point) {
        const QPointF at = toScene.map(point);
        return path.contains(point)
               && std::none_of(areas.cbegin(), areas.cend(), [&at](const Area &area) { return area.holds(at); });
    };
    if (!contains && std::any_of(inside.cbegin(), inside.cend(), clear))
        return true;
    const QPainterPath base = baseOf();
    QPainterPath own = base;
    own.setFillRule(Qt::WindingFill);
    if (!contains && !path.intersects(own))
        return false;
    if (!areas.isEmpty()) {
        own = shape(item, base, spine, reach);
        if (own.isEmpty())
            return false;
        own.setFillRule(Qt::WindingFill);
    }
    return contains ? path.contains(own) : path.intersects(own);
}
