#ifndef CANVAS_EDGEUSAGELABEL_H
#define CANVAS_EDGEUSAGELABEL_H

#include "canvas/NodeDiscIndex.h"

#include <QGraphicsSimpleTextItem>

// The usage label of an edge. It may lie over a node the edge passes, and
// leaves a press on that node's disc to the node.
class EdgeUsageLabel : public QGraphicsSimpleTextItem
{
public:
    explicit EdgeUsageLabel(QGraphicsItem *parent);

    QPainterPath shape() const override;
    bool collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const override;

private:
    NodeDiscIndex::Cut m_cut;
};

#endif
