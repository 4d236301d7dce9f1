#ifndef CANVAS_NODEDISCINDEX_H
#define CANVAS_NODEDISCINDEX_H

#include <QHash>
#include <QPainterPath>
#include <QRectF>
#include <QVector>

#include <memory>

class QGraphicsItem;

// Where the discs of a scene's nodes lie, found by area. Edges lie above the
// nodes they pass and Qt gives a press, a hover or a tool tip to the topmost
// item whose shape holds the point, so the shapes of an edge (its arrow head
// included) and of its label leave these discs out: a press on a disc
// reaches its node.
// Qt's own index of the scene cannot be asked from inside a shape, which it
// may be asking for at that moment.
class NodeDiscIndex
{
public:
    // Puts a node's disc (scene coordinates) in the index, or moves it; an
    // empty disc takes the node out.
    void place(const QGraphicsItem *node, const QRectF &disc);
    void remove(const QGraphicsItem *node);
    void clear();

    // The discs whose bounds meet the area, in no particular order.
    QVector<QRectF> discsMeeting(const QRectF &area) const;
    // Changes with every change of the index, never returning to a value it had.
    quint64 generation() const { return m_generation; }

    // The disc of a node item as it stands: its circle with the outline's
    // half width around it, where a press reaches the node; empty while the
    // node is hidden.
    static QRectF discOf(const QGraphicsItem *node);

    // An item's shape less the discs it crosses, for the item's shape() and
    // collidesWithPath(), which Qt's hit tests, hover, tool tips and rubber
    // band ask. One for each item that leaves the discs to the nodes.
    class Cut
    {
    public:
        Cut();
        ~Cut();
        // `base` is the item's own shape (item coordinates); the cut is made
        // again when it, the item's place or the discs change.
        QPainterPath shape(const QGraphicsItem *item, const QPainterPath &base) const;
        // As QGraphicsItem::collidesWithPath with the cut shape. `inside`
        // holds points of `base`: a path holding one of them away from every
        // disc meets the cut without making it, as a large rubber band does.
        bool collides(const QGraphicsItem *item, const QPainterPath &base, const QVector<QPointF> &inside,
                      const QPainterPath &path, Qt::ItemSelectionMode mode) const;

    private:
        struct State;
        bool isCurrent(const QGraphicsItem *item, const NodeDiscIndex &index, const QPainterPath &base) const;

        // Made at the first cut: most items never need one.
        mutable std::unique_ptr<State> m_state;
    };

private:
    static quint64 cellKey(int x, int y);
    QPoint cellOf(const QPointF &point) const;

    struct Entry
    {
        const QGraphicsItem *node;
        QRectF disc;
    };
    QHash<quint64, QVector<Entry>> m_cells;
    QHash<const QGraphicsItem *, QRectF> m_discOf;
    // Discs are filed by their centre in square cells of this size; a query
    // looks as far around its area as the largest disc reaches.
    double m_cellSize = 0;
    double m_reach = 0;
    quint64 m_generation = 1;
};

#endif
