#ifndef CANVAS_EDGEARROWHEAD_H
#define CANVAS_EDGEARROWHEAD_H

#include <QPolygonF>
#include <QTransform>

class QBrush;
class QPainter;

// The arrow head of an edge with a small drop shadow one unit below it,
// painted by the edge item itself and so cached with it. An item of its own
// for each head, with its transform and cache, took some 700 bytes an edge
// (200 MB of a document of 300,000 edges), and a graphics effect per arrow
// would be rendered again on every repaint.
class EdgeArrowHead
{
public:
    // The head's outline pointing along +x with its tip region at the origin,
    // shared by every edge.
    static const QPolygonF &outline();
    // How the outline is turned (degrees) and, for a selected edge, enlarged.
    static QTransform transform(double angle, bool selected);
    // The head at `at` in the edge's coordinates.
    static QPolygonF placed(const QPointF &at, double angle, bool selected);
    // The rectangle the head and its shadow paint, in the edge's coordinates.
    static QRectF bounds(const QPolygonF &placed);
    // Paints the placed head; the shadow falls down the scene, whichever way
    // the head points, by the edge's own scene transform.
    static void paint(QPainter *painter, const QPolygonF &placed, const QBrush &brush, const QTransform &toScene);
};

#endif
