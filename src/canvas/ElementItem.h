#ifndef CANVAS_ELEMENTITEM_H
#define CANVAS_ELEMENTITEM_H

#include "QmdVorma/QmdVormaObserver.h"

#include <QFont>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

class NetworkScene;
class QGraphicsItem;
class QGraphicsView;

// The side of a canvas item that knows its element and the controller and
// receives the scene's notifications. The scene hands an element's changes
// to its own item and to the items that show it (shownElementIds); each
// item decides whether a change concerns it. Ghost items of the view have
// element id 0 and no controller.
class ElementItem : public QmdVormaObserver
{
public:
    // Item type numbers of the element item classes.
    enum ItemType { EdgeItemType = 65537, NodeItemType, VoiceGroupItemType, TextBoxItemType };

    ElementItem(QmdItemId elementId, QmdVormaController *controller, NetworkScene *scene);
    ~ElementItem() override;

    QmdItemId elementId() const { return m_elementId; }
    NetworkScene *networkScene() const;
    // The element's `Type`; 0 without a controller.
    int elementType() const;

    virtual QGraphicsItem *graphicsItem() = 0;
    const QGraphicsItem *graphicsItem() const { return const_cast<ElementItem *>(this)->graphicsItem(); }
    virtual void onElementDataChanged(QmdItemId id, const QStringList &keys, QmdRequestId rid);
    virtual void onInstrumentDataChanged(QmdItemId id, const QStringList &keys, QmdRequestId rid);
    virtual void onSceneSelectionChanged();
    // The other elements whose data the item shows (an edge's end nodes, a
    // voice group's start node); the scene asks after each change of the
    // item's own element.
    virtual QmdItemIdList shownElementIds() const;

    // Caches the item's painting in device coordinates only while that
    // picture, in the most zoomed-in view of the scene at the view's device
    // pixel ratio, is small; run when a view's zoom changes. Items that never
    // cache are left as they are.
    void fitCacheToViews();
    // The same when the item's size changed since it was last judged, and
    // then true; the scene runs it after every change it hands to the item.
    bool fitCacheToSize();
    // While too many cached pictures are in view for the pixmap cache to
    // hold, the items paint directly: otherwise each repaint would render
    // every one of them into a picture that pushes out another's.
    void setCacheCrowded(bool crowded);
    // Whether the item caches its painting unless a view is crowded or too
    // zoomed in for it, or has not yet shown it.
    bool cachesByNature() const { return m_cachesByNature; }
    // The bytes its cached picture takes in that view's pixmap cache; 0 for
    // an item that would paint directly anyway.
    qint64 cachedPictureBytes(const QGraphicsView *view) const;
    // The text of the item's tool tip. Nodes and edges make it only when the
    // scene is asked for a tool tip: made for each of them as their data
    // came, a large document kept hundreds of thousands of texts nobody
    // reads. Other items set theirs as they go and return it here.
    virtual QString toolTipText() const;
    // The element item that is that graphics item, or null.
    static ElementItem *fromGraphicsItem(QGraphicsItem *item);

    // The font of node and edge labels: the application's at 10 points. One
    // font shared by every label: a font of each label's own took an
    // allocation and a resolve per item.
    static QFont smallLabelFont();

    // The scene's number for the batch of new elements the item was made
    // for; 0 for none.
    quint32 creationBatch() const { return m_creationBatch; }
    void setCreationBatch(quint32 batch) { m_creationBatch = batch; }

protected:
    void applyCacheMode();
    qint64 pictureBytes(const QGraphicsView *view) const;
    // The same for the item's bounds already at hand: a bounding rectangle
    // costs a node a pen and a shape, and a zoom asks it of every item.
    qint64 pictureBytes(const QGraphicsView *view, const QRectF &bounds) const;
    // A key of an element, as the scene reads it for its items
    // (NetworkScene::elementValue).
    QVariant elementValue(QmdItemId id, const QString &key) const;
    // The element's `TickPos` in scene coordinates; the origin for a value
    // that is no tick point.
    QPointF tickPosOf(QmdItemId id) const;

    QmdItemId m_elementId = 0;
    QPointer<QObject> m_networkScene;
    // False while data is being applied: selection changes meanwhile repaint
    // nothing of their own.
    bool m_ready = true;
    // False for items that never cache their painting.
    bool m_cachesByNature = true;
    // The device cache was left off by fitCacheToViews: the picture is large.
    bool m_cacheWithheld = false;
    // The device cache is left off while a view holds too many pictures, and
    // until a view shows the item: a large document's items out of view
    // would otherwise each hold the cache's bookkeeping for nothing.
    bool m_cacheCrowded = true;
    // The size of the item's bounds when its cache was last judged.
    QSizeF m_judgedSize;
    quint32 m_creationBatch = 0;
};

#endif
