#include "canvas/ElementItem.h"

#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/ScaleFactors.h"
#include "canvas/GraphicsEdgeItem.h"
#include "canvas/GraphicsNodeItem.h"
#include "canvas/GraphicsTextBoxItem.h"
#include "canvas/GraphicsVoiceGroupItem.h"
#include "canvas/NetworkScene.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QPixmapCache>

#include <cmath>

namespace {

// No item's cached picture may take more than this share of the pixmap
// cache. A long edge across a zoomed-in 4K view would otherwise take a
// viewport-sized picture; a few of those overflow the cache, and then every
// repaint renders every item's picture again. Painting such an item directly
// also costs less than blending its mostly transparent picture.
constexpr qint64 CacheShare = 64;

} // namespace

ElementItem::ElementItem(QmdItemId elementId, QmdVormaController *controller, NetworkScene *scene)
    : m_elementId(elementId), m_networkScene(scene)
{
    setController(controller);
    if (elementId == 0 && scene)
        scene->noteGhostItem(true);
}

ElementItem::~ElementItem()
{
    if (m_elementId != 0)
        return;
    if (NetworkScene *scene = networkScene())
        scene->noteGhostItem(false);
}

NetworkScene *ElementItem::networkScene() const
{
    return static_cast<NetworkScene *>(m_networkScene.data());
}

int ElementItem::elementType() const
{
    QmdVormaController *c = controller();
    return c ? c->elementData(m_elementId, QmdVorma::Keys::Type).toInt() : 0;
}

void ElementItem::onElementDataChanged(QmdItemId, const QStringList &, QmdRequestId) {}

void ElementItem::onInstrumentDataChanged(QmdItemId, const QStringList &, QmdRequestId) {}

void ElementItem::onSceneSelectionChanged() {}

QmdItemIdList ElementItem::shownElementIds() const
{
    return QmdItemIdList();
}

qint64 ElementItem::cachedPictureBytes(const QGraphicsView *view) const
{
    return cachesByNature() && !m_cacheWithheld ? pictureBytes(view) : 0;
}

qint64 ElementItem::pictureBytes(const QGraphicsView *view) const
{
    return pictureBytes(view, graphicsItem()->boundingRect());
}

qint64 ElementItem::pictureBytes(const QGraphicsView *view, const QRectF &bounds) const
{
    const QGraphicsItem *item = graphicsItem();
    // The picture's size as the scene's cache makes it: the device rectangle
    // with a pixel of margin on each side, in pixels of the screen, which has
    // more of them than the view's units at a device pixel ratio above 1.
    const QRectF device = item->deviceTransform(view->viewportTransform()).mapRect(bounds);
    const QRect r = device.toRect().adjusted(-1, -1, 1, 1);
    const qreal ratio = view->viewport()->devicePixelRatioF();
    return qint64(std::ceil(r.width() * ratio) * std::ceil(r.height() * ratio) * 4);
}

void ElementItem::fitCacheToViews()
{
    QGraphicsItem *item = graphicsItem();
    const QRectF bounds = item->boundingRect();
    m_judgedSize = bounds.size();
    if (!cachesByNature())
        return;
    QGraphicsScene *scene = item->scene();
    if (!scene)
        return;
    const qint64 limitBytes = qint64(QPixmapCache::cacheLimit()) * 1024 / CacheShare;
    bool fits = true;
    // A copy held constant: looping over the returned list itself copied
    // it, once for every item a document of 100,000 opened with.
    const QList<QGraphicsView *> views = scene->views();
    for (QGraphicsView *view : views) {
        if (pictureBytes(view, bounds) > limitBytes)
            fits = false;
    }
    m_cacheWithheld = !fits;
    applyCacheMode();
}

void ElementItem::setCacheCrowded(bool crowded)
{
    if (crowded == m_cacheCrowded || !cachesByNature())
        return;
    m_cacheCrowded = crowded;
    applyCacheMode();
}

void ElementItem::applyCacheMode()
{
    QGraphicsItem *item = graphicsItem();
    const auto mode = m_cachesByNature && !m_cacheWithheld && !m_cacheCrowded ? QGraphicsItem::DeviceCoordinateCache
                                                                              : QGraphicsItem::NoCache;
    // Setting the mode again would throw the cached picture away.
    if (item->cacheMode() != mode)
        item->setCacheMode(mode);
}

QString ElementItem::toolTipText() const
{
    return graphicsItem()->toolTip();
}

ElementItem *ElementItem::fromGraphicsItem(QGraphicsItem *item)
{
    // Each type is one class's own: told apart by it, not by a cast across
    // the two bases, which cost more than the rest of judging each of the
    // 200,000 items in view against the cache limit.
    switch (item ? item->type() : 0) {
    case EdgeItemType:
        return static_cast<GraphicsEdgeItem *>(item);
    case NodeItemType:
        return static_cast<GraphicsNodeItem *>(item);
    case VoiceGroupItemType:
        return static_cast<GraphicsVoiceGroupItem *>(item);
    case TextBoxItemType:
        return static_cast<GraphicsTextBoxItem *>(item);
    default:
        return nullptr;
    }
}

bool ElementItem::fitCacheToSize()
{
    if (graphicsItem()->boundingRect().size() == m_judgedSize)
        return false;
    fitCacheToViews();
    return true;
}

QFont ElementItem::smallLabelFont()
{
    // Made again only when the application's font changes.
    static QFont applicationFont;
    static QFont label;
    static bool made = false;
    const QFont current = QApplication::font();
    if (!made || !(current == applicationFont)) {
        applicationFont = current;
        label = current;
        label.setPointSize(10);
        made = true;
    }
    return label;
}

QVariant ElementItem::elementValue(QmdItemId id, const QString &key) const
{
    if (const NetworkScene *scene = networkScene())
        return scene->elementValue(id, key);
    QmdVormaController *c = controller();
    return c ? c->elementData(id, key) : QVariant();
}

QPointF ElementItem::tickPosOf(QmdItemId id) const
{
    if (!controller())
        return QPointF();
    const QVariant value = elementValue(id, QmdVorma::Keys::TickPos);
    if (value.userType() != qMetaTypeId<QmdVorma::TickPoint>())
        return QPointF();
    const QmdVorma::TickPoint p = value.value<QmdVorma::TickPoint>();
    return QPointF(p.x * QmdVorma::pixelsPerTickX, p.y * QmdVorma::pixelsPerTickY);
}
