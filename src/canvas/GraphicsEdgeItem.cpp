#include "canvas/GraphicsEdgeItem.h"

#include "QmdVorma/InstrumentPalette.h"
#include "QmdVorma/ScaleFactors.h"
#include "canvas/CanvasTexts.h"
#include "canvas/EdgeArrowHead.h"
#include "canvas/EdgeGeometry.h"
#include "canvas/EdgeUsageLabel.h"
#include "canvas/ZoomGeometry.h"

#include <QBrush>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

using namespace QmdVorma;

namespace {

// Shared by every edge, made from the point scale of the first one.
struct EdgeShapes
{
    QVector<qreal> dashes;
    QVector<qreal> selectedDashes;
};

// Half the width of the outline a rubber band finds an edge by.
constexpr double StrokeHalfWidth = 1.75;
// A click or a tool tip finds an edge this many screen pixels either side of
// its line at any zoom: zoomed out, the outline alone was a target of a
// pixel or two.
constexpr double HitPixels = 3;

// How far out of its line a click may find an edge at the smallest zoom: the
// item's bounds hold that much room, since Qt looks only at the items whose
// bounds meet the pixel.
double hitMargin()
{
    return HitPixels / ZoomGeometry::MinScale;
}

QPainterPath strokeOf(const QPainterPath &path)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2 * StrokeHalfWidth);
    return stroker.createStroke(path);
}

// Qt asks for the items under a point of a view with the viewport's pixel
// there mapped into the item: an upright square whose side is one screen
// pixel. Gives that side, or 0 for any other path (a rubber band's).
double pixelSide(const QPainterPath &area)
{
    if (area.elementCount() != 5)
        return 0;
    const QRectF r = area.controlPointRect();
    if (r.width() <= 0 || r.width() > 2 / ZoomGeometry::MinScale || std::abs(r.width() - r.height()) > 1e-6 * r.width())
        return 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF corner = area.elementAt(i);
        if ((corner.x() != r.left() && corner.x() != r.right()) || (corner.y() != r.top() && corner.y() != r.bottom()))
            return 0;
    }
    return r.width();
}

// Room for the line drawn with its widest pen, the selected one, whose
// mitred bends reach further than the outline a click finds it by.
QRectF paintedLineBounds(const QPainterPath &path)
{
    QPainterPathStroker stroker;
    stroker.setWidth(qMax(3.5, 3 * pointScaleX));
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setCapStyle(Qt::SquareCap);
    return stroker.createStroke(path).controlPointRect();
}

// With the arrow head, which the edge paints itself.
QPainterPath outlineWithHead(const QPainterPath &path, const QPolygonF &head)
{
    QPainterPath outline = strokeOf(path);
    outline.addPolygon(head);
    outline.closeSubpath();
    return outline;
}

const EdgeShapes &edgeShapes()
{
    static const EdgeShapes shapes = [] {
        const double s = pointScaleX;
        EdgeShapes e;
        // In pen widths, so both give the same dash length at widths s and 3 s.
        e.dashes = {8 * s, 8 * s};
        e.selectedDashes = {2.6666666666666665 * s, 2.6666666666666665 * s};
        return e;
    }();
    return shapes;
}

// Edges draw with a few pens and brushes: shared, not one made for each
// edge at each change, which cost an allocation each time and a pen of its
// own for every edge.
QPen edgePen(const QColor &color, double width, bool wormhole, bool selected)
{
    struct Made
    {
        QColor color;
        double width;
        bool wormhole;
        bool selected;
        QPen pen;
    };
    static std::vector<Made> made;
    for (const Made &m : made) {
        if (m.width == width && m.wormhole == wormhole && m.selected == selected && m.color == color)
            return m.pen;
    }
    const EdgeShapes &shapes = edgeShapes();
    QPen p(color);
    p.setJoinStyle(Qt::MiterJoin);
    p.setWidthF(width);
    if (wormhole)
        p.setDashPattern(selected ? shapes.selectedDashes : shapes.dashes);
    else
        p.setStyle(Qt::SolidLine);
    if (made.size() >= 32)
        made.erase(made.begin());
    made.push_back({color, width, wormhole, selected, p});
    return p;
}

QBrush edgeBrush(const QColor &color)
{
    static std::vector<QBrush> made;
    for (const QBrush &b : made) {
        if (b.color() == color)
            return b;
    }
    if (made.size() >= 32)
        made.erase(made.begin());
    made.emplace_back(color);
    return made.back();
}

} // namespace

GraphicsEdgeItem::GraphicsEdgeItem(QmdItemId elementId, QmdVormaController *controller, NetworkScene *scene)
    : GraphicsElementItem(elementId, controller, scene)
{
    init();
}

GraphicsEdgeItem::GraphicsEdgeItem(NetworkScene *scene) : GraphicsElementItem(0, nullptr, scene)
{
    init();
}

void GraphicsEdgeItem::init()
{
    if (NetworkScene *scene = networkScene()) {
        m_defaultColor = m_currentColor = scene->edgesColor();
        m_defaultLabelColor = scene->annotationColor();
    }
    m_headBrush = edgeBrush(m_currentColor);
    setHandlesChildEvents(true);
    onSceneSelectionChanged();
    // An edge of the document gets its path from its element's data, at
    // once; the preview edge gets one now, and its label.
    if (m_elementId == 0) {
        makeUsageLabel();
        updatePath();
    }
}

QGraphicsSimpleTextItem *GraphicsEdgeItem::usageLabel() const
{
    return const_cast<GraphicsEdgeItem *>(this)->makeUsageLabel();
}

// Made once it is shown (or asked for): with the usage display off, a
// hidden label was a second item for the scene to index, update and delete
// with every edge, and its text was worked out for nothing.
QGraphicsSimpleTextItem *GraphicsEdgeItem::makeUsageLabel()
{
    if (m_usageLabel)
        return m_usageLabel;
    m_usageLabel = new EdgeUsageLabel(this);
    m_usageLabel->setFont(smallLabelFont());
    m_usageLabel->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    m_usageLabel->setVisible(m_usageLabelShown);
    if (m_currentLabelColor.isValid())
        m_usageLabel->setBrush(m_currentLabelColor);
    m_usageLabel->setZValue(m_arcNumber >= 0 ? 1.1 : 0);
    QmdVormaController *c = controller();
    if (c && m_fromNodeId != 0)
        updateUsageLabel(elementValue(m_fromNodeId, Keys::SignallingMethod).toInt());
    m_usageLabel->setPos(EdgeGeometry::compute(m_toPoint - m_fromPoint, m_pathType, pointScaleX, pointScaleY,
                                               m_usageLabel->boundingRect().size())
                             .labelPos);
    return m_usageLabel;
}

QPainterPath GraphicsEdgeItem::shape() const
{
    return m_hitArea.shape(this, outlineWithHead(path(), arrowHead()), spine(), StrokeHalfWidth);
}

QVector<QLineF> GraphicsEdgeItem::spine() const
{
    const QPainterPath &p = path();
    QVector<QLineF> lines;
    for (int i = 1; i < p.elementCount(); ++i)
        lines.append(QLineF(p.elementAt(i - 1), p.elementAt(i)));
    const QPolygonF head = arrowHead();
    for (int i = 0; i < head.size(); ++i)
        lines.append(QLineF(head.at(i), head.at((i + 1) % head.size())));
    return lines;
}

bool GraphicsEdgeItem::collidesWithPath(const QPainterPath &area, Qt::ItemSelectionMode mode) const
{
    // A click or a tool tip: near the line or on the head, unless a node's
    // disc or a voice group's marker is there, which takes it first.
    const double pixel = mode == Qt::IntersectsItemShape ? pixelSide(area) : 0;
    if (pixel > 0) {
        const QPointF at = area.controlPointRect().center();
        const double reach = qMin(hitMargin(), qMax(StrokeHalfWidth + pixel / 2, HitPixels * pixel));
        // Qt asks every item under the pointer, and edges lying over one
        // another (a fan of 100,000 between two nodes) ask the same
        // question of the same line in the same place: answered once for
        // each run of them, a press there took a quarter of a second.
        struct Asked
        {
            QPainterPath path;
            QPointF headPos;
            double angle = 0;
            bool selected = false;
            QPointF scenePos;
            QPointF at;
            double reach = 0;
            const NodeDiscIndex *index = nullptr;
            quint64 generation = 0;
            bool answer = false;
        };
        static Asked last;
        const NetworkScene *scene = networkScene();
        const NodeDiscIndex *index = scene ? &scene->nodeDiscs() : nullptr;
        const Asked now{path(), m_headPos, m_arrowAngle, m_headSelected, scenePos(), at, reach, index,
                        index ? index->generation() : 0, false};
        if (last.index && now.index == last.index && now.generation == last.generation && now.at == last.at
            && now.reach == last.reach && now.scenePos == last.scenePos && now.headPos == last.headPos
            && now.angle == last.angle && now.selected == last.selected && now.path == last.path)
            return last.answer;
        const QVector<QLineF> lines = spine();
        const bool near = arrowHead().containsPoint(at, Qt::OddEvenFill)
                          || std::any_of(lines.cbegin(), lines.cend(), [&](const QLineF &line) {
                                 return EdgeGeometry::distanceToSegment(at, line) <= reach;
                             });
        last = now;
        last.answer = near && !NodeDiscIndex::Cut::leavesOut(this, at);
        return last.answer;
    }
    // The middle of each leg: a long leg may run along a row of nodes, the
    // other then lies clear of them; and the middle of the head.
    const QPainterPath &p = path();
    QVector<QPointF> middles;
    for (int i = 1; i < p.elementCount(); ++i)
        middles.append((QPointF(p.elementAt(i - 1)) + QPointF(p.elementAt(i))) / 2);
    const QPolygonF head = arrowHead();
    if (!head.isEmpty())
        middles.append(std::accumulate(head.cbegin(), head.cend(), QPointF()) / head.size());
    return m_hitArea.collides(
        this, [&] { return outlineWithHead(p, head); }, middles, area, mode, spine(), StrokeHalfWidth);
}

QRectF GraphicsEdgeItem::boundingRect() const
{
    return m_bounds;
}

void GraphicsEdgeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Drawn as the line it is, without the selection frame: Qt's painting of
    // a path keeps a converted copy of it, some 3 KB an edge, for as long as
    // the path lives.
    const QPainterPath &line = path();
    std::array<QPointF, 3> points;
    const int count = std::min(line.elementCount(), int(points.size()));
    for (int i = 0; i < count; ++i)
        points[std::size_t(i)] = line.elementAt(i);
    if (NetworkScene *scene = networkScene()) {
        // What the picture depends on.
        const QPointF at = scenePos();
        std::array<double, 13> look{at.x(), at.y(), 0, 0, 0, 0, 0, 0, double(m_currentColor.rgba()), m_pen.widthF(),
                                    zValue(), double(m_wormhole), double(m_headSelected)};
        for (int i = 0; i < count; ++i) {
            look[std::size_t(2 + 2 * i)] = points[std::size_t(i)].x();
            look[std::size_t(3 + 2 * i)] = points[std::size_t(i)].y();
        }
        if (scene->paintedInPass(painter, QByteArray(reinterpret_cast<const char *>(look.data()),
                                                     int(look.size() * sizeof(double)))))
            return;
    }
    painter->setPen(m_pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(points.data(), count);
    EdgeArrowHead::paint(painter, arrowHead(), m_headBrush, sceneTransform());
}

void GraphicsEdgeItem::onElementDataChanged(QmdItemId id, const QStringList &keys, QmdRequestId rid)
{
    GraphicsElementItem::onElementDataChanged(id, keys, rid);
    QmdVormaController *c = controller();
    if (!c)
        return;
    m_ready = false;
    bool endChanged = false;
    bool pathChanged = false;
    bool sourceMoved = false;
    if (id == m_elementId) {
        if (keys.contains(Keys::Path)) {
            m_pathType = elementValue(id, Keys::Path).toInt();
            pathChanged = true;
        }
        // An end written again with the node it had changes nothing: the
        // edge follows that node's own changes (a paste writes each end
        // twice).
        if (keys.contains(Keys::FromNode)) {
            const QmdItemId from = elementValue(id, Keys::FromNode).toUInt();
            endChanged = from != m_fromNodeId || !m_endsRead;
            sourceMoved = m_endsRead && from != m_fromNodeId;
            m_fromNodeId = from;
            if (m_fromNodeId == 0)
                setFromPoint(QPointF());
        }
        if (keys.contains(Keys::ToNode)) {
            const QmdItemId to = elementValue(id, Keys::ToNode).toUInt();
            endChanged = endChanged || to != m_toNodeId || !m_endsRead;
            m_toNodeId = to;
            if (m_toNodeId == 0)
                m_toPoint = QPointF();
        }
        m_endsRead = m_endsRead || keys.contains(Keys::FromNode) || keys.contains(Keys::ToNode);
        if (keys.contains(Keys::IsWormhole)) {
            m_wormhole = elementValue(id, Keys::IsWormhole).toBool();
            updatePen(isSelected());
        }
    }
    if (m_fromNodeId != 0 && (id == m_fromNodeId || endChanged)) {
        // A node written with the position it had moves nothing.
        if (endChanged || keys.contains(Keys::TickPos)) {
            const QPointF from = tickPosOf(m_fromNodeId);
            pathChanged = from != m_fromPoint;
            setFromPoint(from);
        }
        if (m_usageLabel
            && (endChanged || keys.contains(Keys::SignallingMethod) || keys.contains(Keys::ArcUsageList))) {
            const QString before = m_usageLabel->text();
            updateUsageLabel(elementValue(m_fromNodeId, Keys::SignallingMethod).toInt());
            // A label of another size is placed again, off the nodes.
            pathChanged = pathChanged || m_usageLabel->text() != before;
        }
    }
    if (m_toNodeId != 0 && (id == m_toNodeId || endChanged) && (endChanged || keys.contains(Keys::TickPos))) {
        const QPointF to = tickPosOf(m_toNodeId);
        pathChanged = pathChanged || to != m_toPoint;
        m_toPoint = to;
    }
    if (pathChanged || endChanged || !m_pathMade)
        updatePath();
    // The scene follows a selection only at the edges of the node selected
    // alone; an edge that starts elsewhere now looks again.
    if (sourceMoved)
        onSceneSelectionChanged();
    m_ready = true;
}

QmdItemIdList GraphicsEdgeItem::shownElementIds() const
{
    QmdItemIdList ids;
    if (m_fromNodeId != 0)
        ids.append(m_fromNodeId);
    if (m_toNodeId != 0 && m_toNodeId != m_fromNodeId)
        ids.append(m_toNodeId);
    return ids;
}

int GraphicsEdgeItem::sourceArcNumber() const
{
    // A source node without an entry for this edge has no arc to show; the
    // controller's lookup would answer arc 0 for it.
    QmdVormaController *c = controller();
    const QmdIndex arcs = c->index(Keys::ArcIdentifiers, c->elementIndex(m_fromNodeId));
    const QVariant arc = c->data(m_elementId, arcs);
    return arc.isValid() ? arc.toInt() : -1;
}

void GraphicsEdgeItem::onSceneSelectionChanged()
{
    NetworkScene *scene = networkScene();
    int arc = -1;
    if (controller() && scene && m_fromNodeId != 0 && scene->singleSelectedElement() == m_fromNodeId)
        arc = sourceArcNumber();
    const bool highlighted = arc >= 0;
    const QColor color = highlighted ? paletteColor(arc) : m_defaultColor;
    const QColor labelColor = highlighted ? paletteColor(arc) : m_defaultLabelColor;
    if (color != m_currentColor)
        applyColor(color);
    if (labelColor != m_currentLabelColor) {
        m_currentLabelColor = labelColor;
        if (m_usageLabel)
            m_usageLabel->setBrush(labelColor);
    }
    setZValue(highlighted ? 1 : 0);
    if (m_usageLabel)
        m_usageLabel->setZValue(highlighted ? 1.1 : 0);
    m_arcNumber = arc;
}

void GraphicsEdgeItem::setEdgesColor(const QColor &color)
{
    m_defaultColor = color;
    m_currentColor = QColor(); // applied again below, even when unchanged
    onSceneSelectionChanged();
}

void GraphicsEdgeItem::setAnnotationColor(const QColor &color)
{
    m_defaultLabelColor = color;
    m_currentLabelColor = QColor();
    onSceneSelectionChanged();
}

void GraphicsEdgeItem::setUsageLabelVisible(bool visible)
{
    m_usageLabelShown = visible;
    if (visible)
        makeUsageLabel();
    if (m_usageLabel)
        m_usageLabel->setVisible(visible);
}

void GraphicsEdgeItem::setFromPoint(const QPointF &point)
{
    m_fromPoint = point;
    setPos(point);
}

void GraphicsEdgeItem::setToPoint(const QPointF &point)
{
    m_toPoint = point;
}

void GraphicsEdgeItem::setPathType(int pathType)
{
    m_pathType = pathType;
}

namespace {

// An edge's path and bounds, which depend on where its target lies from its
// source, its path type and its label's size alone.
struct EdgeOutline
{
    QPointF delta;
    int pathType = 0;
    QSizeF labelSize;
    double scaleX = 0;
    double scaleY = 0;
    EdgeGeometry geometry;
    QPainterPath path;
    QRectF lineBounds;
    QRectF bounds;
};

// Edges side by side (a fan of them between two nodes, or a moved selection
// of alike ones) come one after the other with the same outline: it is made
// once for each run of them, and their paths share one copy. Made for each
// of them, dragging the source of 100,000 edges stroked 100,000 paths.
const EdgeOutline &edgeOutline(const QPointF &delta, int pathType, const QSizeF &labelSize)
{
    static EdgeOutline last;
    static bool made = false;
    if (made && last.delta.x() == delta.x() && last.delta.y() == delta.y() && last.pathType == pathType
        && last.labelSize.width() == labelSize.width() && last.labelSize.height() == labelSize.height()
        && last.scaleX == pointScaleX && last.scaleY == pointScaleY)
        return last;
    EdgeOutline o;
    o.delta = delta;
    o.pathType = pathType;
    o.labelSize = labelSize;
    o.scaleX = pointScaleX;
    o.scaleY = pointScaleY;
    o.geometry = EdgeGeometry::compute(delta, pathType, pointScaleX, pointScaleY, labelSize);
    const EdgeGeometry &g = o.geometry;
    o.path = QPainterPath(g.start);
    if (g.hasElbow)
        o.path.lineTo(g.elbow);
    o.path.lineTo(g.end);
    // Measured once for each path: Qt's own measure strokes the path again
    // after every change of pen.
    o.lineBounds = paintedLineBounds(o.path);
    // Whether the edge is selected or not, and with the room a click finds
    // it in.
    const double m = hitMargin();
    o.bounds = o.lineBounds.united(EdgeArrowHead::bounds(EdgeArrowHead::placed(g.end, g.arrowAngle, true)))
                   .united(EdgeArrowHead::bounds(EdgeArrowHead::placed(g.end, g.arrowAngle, false)))
                   .adjusted(-m, -m, m, m);
    last = std::move(o);
    made = true;
    return last;
}

} // namespace

void GraphicsEdgeItem::updatePath()
{
    const EdgeOutline &o = edgeOutline(m_toPoint - m_fromPoint, m_pathType,
                                       m_usageLabel ? m_usageLabel->boundingRect().size() : QSizeF());
    m_arrowAngle = o.geometry.arrowAngle;
    m_headPos = o.geometry.end;
    if (o.path != path() || !m_pathMade) {
        // Announces the change with the old bounds; announced twice, the
        // scene's index looked for the edge among all the items it has yet
        // to file again.
        setPath(o.path);
        m_lineBounds = o.lineBounds;
        m_bounds = o.bounds;
        m_pathMade = true;
    } else if (o.bounds != m_bounds) {
        prepareGeometryChange();
        m_lineBounds = o.lineBounds;
        m_bounds = o.bounds;
    }
    updatePen(isSelected());
    if (m_usageLabel)
        m_usageLabel->setPos(o.geometry.labelPos);
    // Judged again only when the size changed: a moved selection's edges
    // keep theirs, and each asked every view about its picture.
    fitCacheToSize();
}

void GraphicsEdgeItem::updatePen(bool selected)
{
    const QPen pen = edgePen(m_currentColor, (selected ? 3 : 1) * pointScaleX, m_wormhole, selected);
    const QBrush brush = edgeBrush(m_currentColor);
    if (pen == m_pen && selected == m_headSelected && brush == m_headBrush)
        return;
    m_pen = pen;
    m_headBrush = brush;
    m_headSelected = selected;
    update();
}

QPolygonF GraphicsEdgeItem::arrowHead() const
{
    return EdgeArrowHead::placed(m_headPos, m_arrowAngle, m_headSelected);
}

QTransform GraphicsEdgeItem::arrowHeadTransform() const
{
    return EdgeArrowHead::transform(m_arrowAngle, m_headSelected);
}

void GraphicsEdgeItem::applyColor(const QColor &color)
{
    m_currentColor = color;
    updatePen(m_headSelected);
}

void GraphicsEdgeItem::updateUsageLabel(int signallingMethod)
{
    static const CanvasTexts::ArcUsageEntries none;
    const NetworkScene *scene = networkScene();
    const CanvasTexts::ArcUsageEntries &entries = scene ? scene->arcUsageEntries(m_fromNodeId) : none;
    m_usageLabel->setText(CanvasTexts::edgeUsageLabel(m_elementId, signallingMethod, entries));
}

QString GraphicsEdgeItem::toolTipText() const
{
    QmdVormaController *c = controller();
    if (!c)
        return QString();
    QString text;
    if (m_arcNumber != -1)
        text = paletteColorName(m_arcNumber);
    bool ok = false;
    const qint64 length = c->edgeLength(m_elementId, &ok);
    if (ok) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += CanvasTexts::edgeLengthText(length, c->data(Keys::DivsPerPrincipal).toInt());
    }
    return text;
}

QVariant GraphicsEdgeItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    const QVariant result = GraphicsElementItem::itemChange(change, value);
    if (change == ItemSelectedChange)
        updatePen(value.toBool());
    return result;
}
