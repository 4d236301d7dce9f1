#ifndef CANVAS_GRAPHICSELEMENTITEM_H
#define CANVAS_GRAPHICSELEMENTITEM_H

#include "QmdVorma/DocumentKeys.h"
#include "canvas/ElementItem.h"
#include "canvas/NetworkScene.h"

#include <QGraphicsItem>

// Joins an ElementItem to a Qt item class: adds itself to the scene, is
// selectable, caches its painting in device coordinates once a view shows it,
// and follows its element's `IsHidden` and `TickPos`. Items are moved by
// requests, never by Qt's own item dragging.
template <typename T>
class GraphicsElementItem : public T, public ElementItem
{
public:
    GraphicsElementItem(QmdItemId elementId, QmdVormaController *controller, NetworkScene *scene,
                        QGraphicsItem *parent = nullptr)
        : T(parent), ElementItem(elementId, controller, scene)
    {
        // Set before the item joins the scene: set after, each change of
        // flags marked the new item dirty again, for every item an undo or
        // a paste restores.
        this->setFlag(QGraphicsItem::ItemIsSelectable);
        if (scene)
            scene->addItem(this);
    }

    QGraphicsItem *graphicsItem() override { return this; }

    void onElementDataChanged(QmdItemId id, const QStringList &keys, QmdRequestId rid) override
    {
        Q_UNUSED(rid)
        QmdVormaController *c = controller();
        if (!c || id != m_elementId)
            return;
        m_ready = false;
        for (const QString &key : keys) {
            if (key == QmdVorma::Keys::IsHidden)
                this->setVisible(!elementValue(id, key).toBool());
            else if (key == QmdVorma::Keys::TickPos)
                this->setPos(tickPosOf(id));
        }
        m_ready = true;
    }

protected:
    QVariant itemChange(QGraphicsItem::GraphicsItemChange change, const QVariant &value) override
    {
        if (change == QGraphicsItem::ItemSelectedChange) {
            if (m_ready)
                this->update();
            // Told before the scene announces the new selection, which Qt
            // does before the item hears that it has changed.
            NetworkScene *scene = networkScene();
            if (scene && value.toBool() != this->isSelected())
                scene->noteItemSelected(this, value.toBool());
        } else if (change == QGraphicsItem::ItemSelectedHasChanged) {
            // A selected voice group draws a wider outline.
            fitCacheToSize();
        }
        return T::itemChange(change, value);
    }
};

#endif
