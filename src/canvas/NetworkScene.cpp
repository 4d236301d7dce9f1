#include "canvas/NetworkScene.h"

#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/ScaleFactors.h"
#include "QmdVorma/StylePresets.h"
#include "QmdVorma/playback/AbstractSync.h"
#include "canvas/ElementItem.h"
#include "canvas/GraphicsEdgeItem.h"
#include "canvas/GraphicsNodeItem.h"
#include "canvas/GraphicsTextBoxEdit.h"
#include "canvas/GraphicsTextBoxItem.h"
#include "canvas/GraphicsVoiceGroupItem.h"
#include "canvas/GridGeometry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsSceneHelpEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QSignalBlocker>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

using namespace QmdVorma;

namespace {

constexpr QmdRequestId RebuildRequestId = 0xFFFFFFFF;

// Items changed at once beyond which the views are repainted whole: Qt adds
// the area of each item added or deselected to every view's region to
// repaint, and over a paste of 100,000 that arithmetic cost more than
// painting what the view shows.
constexpr int ManyChangedItems = 256;

// The colour of the default style for a style key, for documents whose
// value is no colour.
QColor defaultStyleColor(const QString &key)
{
    StylePreset preset;
    if (!stylePreset(defaultStylePresetName(), &preset))
        return QColor(Qt::black);
    const QVariant value = preset.value(key);
    return value.userType() == QMetaType::QColor ? value.value<QColor>() : QColor(value.toString());
}

bool countsForContents(const ElementItem *item)
{
    const int type = const_cast<ElementItem *>(item)->graphicsItem()->type();
    return type == ElementItem::NodeItemType || type == ElementItem::TextBoxItemType;
}

// The item's bounds with its children's (a node's label), in the scene.
QRectF sceneRectOf(ElementItem *item)
{
    QGraphicsItem *g = item->graphicsItem();
    return g->mapRectToScene(g->boundingRect() | g->childrenBoundingRect());
}

// Stores a flag's new value; true when it changed.
bool takeFlag(bool *flag, bool value)
{
    return std::exchange(*flag, value) != value;
}

} // namespace

NetworkScene::NetworkScene(QObject *parent)
    : QGraphicsScene(parent),
      m_backgroundColor(QColor(), [this] { invalidateViewBackgrounds(); }),
      m_principalLinesColor(QColor(), [this] { invalidateViewBackgrounds(); }),
      m_principalPointsColor(QColor(), [this] { invalidateViewBackgrounds(); }),
      m_divisionLinesColor(QColor(), [this] { invalidateViewBackgrounds(); }),
      m_divisionPointsColor(QColor(), [this] { invalidateViewBackgrounds(); }),
      m_annotationColor(QColor(), [this] { applyAnnotationColor(); }),
      m_nodesColor(QColor(), [this] { applyNodesColor(); }),
      m_edgesColor(QColor(), [this] { applyEdgesColor(); }),
      m_currentVoiceGroupPulseValue(0, {})
{
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    // Active from the start, and so for good: Qt hands a scene's activation
    // and deactivation to each of its items, all sorted first (0.36 s at
    // 200,000, each time the window or a dialog over it comes or goes), and
    // none of ours reacts to it. Taken now, it sorts nothing. Focus follows
    // the view still: a window that goes inactive takes the view's focus,
    // and the scene's focus item with it.
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(this, &activation);
    connect(this, &QGraphicsScene::selectionChanged, this, &NetworkScene::onSelectionChanged);
    connect(this, &QGraphicsScene::sceneRectChanged, this, &NetworkScene::fitIndexDepth);
    m_monotonic.start();
    m_feedbackTimer.setInterval(FeedbackIntervalMs);
    connect(&m_feedbackTimer, &QTimer::timeout, this, &NetworkScene::checkFeedbackPipe);
    m_pulseAnimation = new QPropertyAnimation(this, "currentVoiceGroupPulseValue", this);
    m_pulseAnimation->setDuration(500);
    m_pulseAnimation->setLoopCount(-1);
    m_pulseAnimation->setStartValue(1.0);
    m_pulseAnimation->setKeyValueAt(0.5, 0.2);
    m_pulseAnimation->setEndValue(1.0);
    connect(m_pulseAnimation, &QPropertyAnimation::valueChanged, this,
            &NetworkScene::onVoiceGroupPulseValueChanged);
    reset();
}

NetworkScene::~NetworkScene()
{
    // Items go before the scene's own members, while the item table can
    // still be emptied first: nothing then reaches a deleted item. The
    // view's ghosts go with them, while they can still tell this scene.
    clearItems(Ghosts::Go);
    disconnect(this, nullptr, this, nullptr);
}

void NetworkScene::setController(QmdVormaController *c)
{
    if (QmdVormaController *old = controller()) {
        disconnect(old, nullptr, this, nullptr);
        old->unbind(this, nullptr, QmdController::UnbindActions(7));
    }
    QmdVormaObserver::setController(c);
    if (c) {
        connect(c, &QmdVormaController::elementsAdded, this, &NetworkScene::onElementsAdded);
        connect(c, &QmdVormaController::elementsRemoved, this, &NetworkScene::onElementsRemoved);
        connect(c, &QmdController::requestFinished, this, &NetworkScene::onRequestFinished);
        connect(c, &QmdVormaController::elementDataChanged, this, &NetworkScene::onElementDataEffected);
        connect(c, &QmdVormaController::elementDataRemoved, this, &NetworkScene::onElementDataEffected);
        connect(c, &QmdVormaController::instrumentDataEffected, this, &NetworkScene::onInstrumentDataEffected);
        connect(c, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged),
                this, [this](const QmdIndex &index, const QStringList &keys, QmdRequestId) {
                    onItemsChanged(index, keys);
                });
        connect(c, &QmdController::modelReset, this, &NetworkScene::reset);
        // Emitted on a MIDI thread too (the clock follower): queued then.
        connect(c, &QmdVormaController::playbackJogged, this, &NetworkScene::onPlaybackJogged);
        static const char *const properties[] = {"backgroundColor",      "principalLinesColor",
                                                 "principalPointsColor", "divisionLinesColor",
                                                 "divisionPointsColor",  "annotationColor",
                                                 "nodesColor",           "edgesColor"};
        const QString keys[] = {Keys::StyleBackgroundColor,    Keys::StylePrincipalLinesColor,
                                Keys::StylePrincipalPointsColor, Keys::StyleDivisionLinesColor,
                                Keys::StyleDivisionPointsColor,  Keys::StyleAnnotationColor,
                                Keys::StyleNodesColor,           Keys::StyleEdgesColor};
        for (int i = 0; i < 8; ++i)
            c->bind(this, properties[i], nullptr, keys[i], QmdIndex());
    }
    reset();
}

void NetworkScene::setColor(NotifyingValue<QColor> &value, const QColor &color, const QString &key)
{
    value.setValue(color.isValid() ? color : defaultStyleColor(key));
}

void NetworkScene::setBackgroundColor(const QColor &color)
{
    setColor(m_backgroundColor, color, Keys::StyleBackgroundColor);
}

void NetworkScene::setPrincipalLinesColor(const QColor &color)
{
    setColor(m_principalLinesColor, color, Keys::StylePrincipalLinesColor);
}

void NetworkScene::setPrincipalPointsColor(const QColor &color)
{
    setColor(m_principalPointsColor, color, Keys::StylePrincipalPointsColor);
}

void NetworkScene::setDivisionLinesColor(const QColor &color)
{
    setColor(m_divisionLinesColor, color, Keys::StyleDivisionLinesColor);
}

void NetworkScene::setDivisionPointsColor(const QColor &color)
{
    setColor(m_divisionPointsColor, color, Keys::StyleDivisionPointsColor);
}

void NetworkScene::setAnnotationColor(const QColor &color)
{
    setColor(m_annotationColor, color, Keys::StyleAnnotationColor);
}

void NetworkScene::setNodesColor(const QColor &color)
{
    setColor(m_nodesColor, color, Keys::StyleNodesColor);
}

void NetworkScene::setEdgesColor(const QColor &color)
{
    setColor(m_edgesColor, color, Keys::StyleEdgesColor);
}

void NetworkScene::clearItems(Ghosts ghosts)
{
    ++m_layoutGeneration;
    // Out of the table first, so that selection changes caused by the
    // deletions reach no deleted item.
    const QList<ElementItem *> own = m_itemsById.values();
    m_itemsById.clear();
    m_nodeDiscs.clear();
    m_nodeDiscsMade = false;
    m_arcUsageEntries.clear();
    m_itemsShowing.clear();
    m_shownByItem.clear();
    m_soundingNodeItems.clear();
    m_voiceGroupVoices.clear();
    m_noFreeVoiceWarnings.clear();
    m_leftmostItem = m_rightmostItem = m_topmostItem = m_bottommostItem = nullptr;
    m_selectedElementCount = 0;
    m_singleSelected = 0;
    m_unsettledEdges.clear();
    // Deleting items one by one costs the scene time quadratic in their
    // number (each leaves a hole in its list of top-level items), so the
    // scene deletes them all at once. Only while there are ghosts that stay
    // do they step aside first: finding them sorts every item.
    if (ghosts == Ghosts::Go || m_ghostItems == 0) {
        clear();
        return;
    }
    if (own.size() < 64) {
        for (ElementItem *item : own)
            delete item->graphicsItem();
        return;
    }
    QSet<QGraphicsItem *> ownItems;
    for (ElementItem *item : own)
        ownItems.insert(item->graphicsItem());
    QList<QGraphicsItem *> others;
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        if (!item->parentItem() && !ownItems.contains(item))
            others.append(item);
    }
    for (QGraphicsItem *item : qAsConst(others))
        removeItem(item);
    clear();
    for (QGraphicsItem *item : qAsConst(others))
        addItem(item);
}

void NetworkScene::reset()
{
    m_feedbackTimer.stop();
    m_lastRequestId = 0;
    m_creationRequestId = 0;
    m_creationBatch = 0;
    m_textBoxRequestId = 0;
    m_textBoxToEdit = 0;
    m_selectedIdsCache.clear();
    m_selectedIdsStale = true;
    m_snapToGrid = true;
    m_snapStepTicks = TicksPerPrincipal;
    m_showNodeCounters = false;
    m_showNodeLastNotesSent = false;
    m_showEdgeSignalling = false;
    m_contentsRect = QRectF(0, 0, 0, 0);
    clearItems(Ghosts::Stay);
    if (controller()) {
        onItemsChanged(QmdIndex(),
                       {Keys::DivsPerPrincipal, Keys::ShowGrid, Keys::SnapToGrid, Keys::ShowNodeCounters,
                        Keys::ShowNodeLastNotesSent, Keys::ShowEdgeSignalling});
        onElementsAdded(controller()->elementIds(), RebuildRequestId);
        if (m_showNodeCounters || m_showNodeLastNotesSent) {
            std::lock_guard<PriorityInheritanceMutex> lock(controller()->elementStateMutex());
            readNodeStates(m_showNodeCounters, m_showNodeLastNotesSent);
        }
        m_feedbackTimer.start();
    }
    update();
}

void NetworkScene::setSceneContentsRect(const QRectF &rect)
{
    m_contentsRect = rect;
    emit sceneContentsRectChanged(rect);
}

void NetworkScene::onSelectionChanged()
{
    m_selectedIdsCache.clear();
    m_selectedIdsStale = true;
    if (m_selectionBatch > 0) {
        m_selectionPending = true;
        return;
    }
    // Only the edges at the element selected alone, before and now, show
    // anything of the selection besides their own: following it with every
    // item made selecting a paste cost a pass over the whole document.
    // New edges take their place and colours from the first selection they
    // see.
    const QVector<ElementItem *> unsettled = std::exchange(m_unsettledEdges, {});
    const QmdItemId before = m_singleSelected;
    m_singleSelected = 0;
    if (m_selectedElementCount == 1) {
        const QmdItemIdSet &selected = selectedElementIds();
        if (selected.size() == 1)
            m_singleSelected = *selected.cbegin();
    }
    for (ElementItem *item : unsettled)
        item->onSceneSelectionChanged();
    for (const QmdItemId id : {before, m_singleSelected}) {
        if (id == 0)
            continue;
        const QSet<ElementItem *> showing = m_itemsShowing.value(id);
        for (ElementItem *item : showing)
            item->onSceneSelectionChanged();
        if (before == m_singleSelected)
            break;
    }
}

void NetworkScene::noteItemSelected(const ElementItem *item, bool selected)
{
    if (item->elementId() != 0)
        m_selectedElementCount += selected ? 1 : -1;
}

void NetworkScene::endSelectionBatch()
{
    if (--m_selectionBatch == 0 && m_selectionPending) {
        m_selectionPending = false;
        onSelectionChanged();
    }
}

const QmdItemIdSet &NetworkScene::selectedElementIds() const
{
    if (m_selectedIdsStale) {
        m_selectedIdsCache.clear();
        m_selectedIdsStale = false;
        // A large share selected (select all, the undo of its Delete, a
        // paste beside what was there): the item table names the ids
        // without Qt listing its selection and each item being cast. A
        // count gone astray costs a second walk, not a wrong answer.
        if (m_selectedElementCount > 0 && m_selectedElementCount >= m_itemsById.size() / 4) {
            m_selectedIdsCache.reserve(m_selectedElementCount);
            for (auto it = m_itemsById.cbegin(); it != m_itemsById.cend(); ++it) {
                if (it.value()->graphicsItem()->isSelected())
                    m_selectedIdsCache.insert(it.key());
            }
            if (m_selectedIdsCache.size() == m_selectedElementCount)
                return m_selectedIdsCache;
            m_selectedIdsCache.clear();
        }
        const QList<QGraphicsItem *> items = selectedItems();
        m_selectedIdsCache.reserve(items.size());
        for (QGraphicsItem *item : items) {
            // Ghosts are selectable items too, but no element of the document.
            const ElementItem *element = ElementItem::fromGraphicsItem(item);
            if (element && element->elementId() != 0)
                m_selectedIdsCache.insert(element->elementId());
        }
    }
    return m_selectedIdsCache;
}

const CanvasTexts::ArcUsageEntries &NetworkScene::arcUsageEntries(QmdItemId nodeId) const
{
    auto it = m_arcUsageEntries.find(nodeId);
    if (it == m_arcUsageEntries.end()) {
        QmdVormaController *c = controller();
        const QString list = c ? c->elementData(nodeId, Keys::ArcUsageList).toString() : QString();
        it = m_arcUsageEntries.insert(nodeId, CanvasTexts::splitArcUsageList(list));
    }
    return it.value();
}

void NetworkScene::onElementsAdded(const QmdItemIdList &ids, QmdRequestId rid)
{
    const bool sameRequest = rid == m_lastRequestId;
    // Asked before the items change, not after: while the whole scene waits
    // to be repainted, Qt marks no item dirty on its own, which each item
    // added, selected or deselected otherwise cost.
    if (ids.size() + (sameRequest ? 0 : m_selectedElementCount) > ManyChangedItems)
        update();
    if (!sameRequest)
        clearSelection();
    if (rid != RebuildRequestId && (rid != m_creationRequestId || m_creationBatch == 0)) {
        m_creationRequestId = rid;
        m_creationBatch = ++m_lastCreationBatch;
        if (m_creationBatch == 0) // wrapped
            m_creationBatch = ++m_lastCreationBatch;
    }
    ++m_selectionBatch;
    ++m_layoutGeneration;
    const QRectF contentsBefore = m_contentsRect;
    const int selectedBefore = m_selectedElementCount;
    if (QmdVormaController *c = controller()) {
        // Qt announces each item selected on its own, and the window's
        // listeners (the inspector restarting its timer) heard of every one;
        // the selection and the contents rectangle are announced once below.
        const QSignalBlocker blocker(this);
        // The entries of a slice of the elements read together: each key
        // read alone cost a lock and a search for the element, and an
        // element's item reads half a dozen. A slice, not all at once, so
        // that what is read stays few pages.
        constexpr int Slice = 1024;
        for (int first = 0; first < ids.size(); first += Slice) {
            const int count = std::min(Slice, int(ids.size()) - first);
            const QVector<QmdItemId> slice(ids.cbegin() + first, ids.cbegin() + first + count);
            const QVector<QmdEntries> entries = c->elementEntries(slice);
            for (int i = 0; i < count; ++i) {
                m_entriesAtHand = &entries[i];
                m_entriesAtHandId = slice[i];
                createElementItem(slice[i], rid, entries[i]);
            }
        }
        m_entriesAtHand = nullptr;
        m_entriesAtHandId = 0;
        m_entriesRead.fill({});
    }
    if (m_selectedElementCount != selectedBefore)
        emit selectionChanged();
    fitIndexDepth();
    if (m_contentsRect != contentsBefore)
        emit sceneContentsRectChanged(m_contentsRect);
    endSelectionBatch();
    // Only a text box just drawn is edited: not one pasted, brought back by
    // undo or redo, or loaded. Each editor is a native window of its own,
    // and a paste of many boxes, which come one at a time, would make and
    // destroy one per box.
    if (m_textBoxRequestId != 0 && rid == m_textBoxRequestId) {
        const bool alone = !sameRequest && ids.size() == 1;
        m_textBoxToEdit = alone && dynamic_cast<GraphicsTextBoxItem *>(m_itemsById.value(ids.first()))
                              ? ids.first()
                              : 0;
    }
    m_lastRequestId = rid;
}

QWidget *NetworkScene::textBoxEditorField() const
{
    return m_textBoxEditor ? m_textBoxEditor->textEdit() : nullptr;
}

void NetworkScene::setTextBoxEditor(GraphicsTextBoxEdit *editor)
{
    m_textBoxEditor = editor;
}

void NetworkScene::editTextBoxOf(QmdRequestId rid)
{
    m_textBoxRequestId = rid;
    m_textBoxToEdit = 0;
}

void NetworkScene::onRequestFinished(QmdRequestId rid)
{
    if (rid == m_creationRequestId)
        m_creationBatch = 0;
    if (m_textBoxRequestId == 0 || rid != m_textBoxRequestId)
        return;
    auto *textBox = dynamic_cast<GraphicsTextBoxItem *>(m_itemsById.value(m_textBoxToEdit));
    m_textBoxRequestId = 0;
    m_textBoxToEdit = 0;
    if (textBox) {
        textBox->openEditor(textBox->boundingRect().center());
        textBox->selectAll();
    }
}

QVariant NetworkScene::elementValue(QmdItemId id, const QString &key) const
{
    QmdVormaController *c = controller();
    if (!c)
        return QVariant();
    if (!m_entriesAtHand)
        return c->elementData(id, key);
    if (id == m_entriesAtHandId)
        return m_entriesAtHand->value(key);
    for (const auto &read : m_entriesRead) {
        if (read.first == id && id != 0)
            return read.second.value(key);
    }
    auto &slot = m_entriesRead[m_entriesReadNext];
    m_entriesReadNext = (m_entriesReadNext + 1) % m_entriesRead.size();
    slot = {id, c->elementEntries({id}).value(0)};
    return slot.second.value(key);
}

ElementItem *NetworkScene::createElementItem(QmdItemId id, QmdRequestId rid, const QmdEntries &entries)
{
    QmdVormaController *c = controller();
    if (!c)
        return nullptr;
    // An element reported twice keeps one item.
    if (m_itemsById.contains(id))
        onElementsRemoved({id}, rid);
    ElementItem *item = nullptr;
    switch (entries.value(Keys::Type).toUInt()) {
    case 1: {
        auto *edge = new GraphicsEdgeItem(id, c, this);
        edge->setZValue(1);
        m_unsettledEdges.append(edge);
        edge->setUsageLabelVisible(m_showEdgeSignalling);
        item = edge;
        break;
    }
    case 2: {
        auto *node = new GraphicsNodeItem(id, c, this);
        node->setZValue(0);
        node->setCounterVisible(m_showNodeCounters);
        node->setLastNotesSentVisible(m_showNodeLastNotesSent);
        item = node;
        break;
    }
    case 3:
        item = new GraphicsTextBoxItem(id, c, this);
        break;
    case 4:
        item = new GraphicsVoiceGroupItem(id, c, this);
        break;
    default:
        return nullptr;
    }
    m_itemsById.insert(id, item);
    if (rid == m_creationRequestId && rid != RebuildRequestId)
        item->setCreationBatch(m_creationBatch);
    item->onElementDataChanged(id, entries.keys(), rid);
    placeNodeDisc(item);
    followShownElements(item);
    // Judged before it is selected, which judges it again only when the
    // selection changes its size: judged after, each item of a paste or
    // an undo was measured against the views twice. An edge has judged
    // itself already, when its path was made.
    item->fitCacheToSize();
    if (rid != RebuildRequestId)
        item->graphicsItem()->setSelected(true);
    updateContentsRect(item);
    return item;
}

void NetworkScene::fitItemCachesToViews()
{
    for (ElementItem *item : qAsConst(m_itemsById))
        item->fitCacheToViews();
}

void NetworkScene::fitItemCachesToCrowd(const QGraphicsView *view, const QRectF &visible)
{
    // The other half is left to labels, icons and other views.
    const qint64 limitBytes = qint64(QPixmapCache::cacheLimit()) * 1024 / 2;
    std::vector<ElementItem *> caching;
    qint64 bytes = 0;
    for (QGraphicsItem *g : items(visible, Qt::IntersectsItemBoundingRect)) {
        ElementItem *item = ElementItem::fromGraphicsItem(g);
        if (!item || !item->cachesByNature())
            continue;
        caching.push_back(item);
        bytes += item->cachedPictureBytes(view);
    }
    const bool crowded = bytes > limitBytes;
    for (ElementItem *item : caching)
        item->setCacheCrowded(crowded);
}

void NetworkScene::onElementsRemoved(const QmdItemIdList &ids, QmdRequestId)
{
    // Each selected item that goes changes the selection.
    ++m_selectionBatch;
    ++m_layoutGeneration;
    // The graphics scene finds a top-level item that goes at once when it is
    // the last one, and by a search from the start of all of them once one
    // went from elsewhere. With the newest items (the highest ids) going
    // first, the undo of a paste of 100,000 elements took 5 s instead of 22.
    QmdItemIdList newestFirst = ids;
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<QmdItemId>());
    if (!m_unsettledEdges.isEmpty()) {
        const QSet<QmdItemId> going(ids.cbegin(), ids.cend());
        m_unsettledEdges.erase(std::remove_if(m_unsettledEdges.begin(), m_unsettledEdges.end(),
                                              [&](ElementItem *item) { return going.contains(item->elementId()); }),
                               m_unsettledEdges.end());
    }
    for (QmdItemId id : qAsConst(newestFirst)) {
        m_arcUsageEntries.remove(id);
        ElementItem *item = m_itemsById.take(id);
        if (!item)
            continue;
        forgetShownElements(item);
        for (ElementItem **extreme : {&m_leftmostItem, &m_rightmostItem, &m_topmostItem, &m_bottommostItem}) {
            if (*extreme == item)
                *extreme = nullptr;
        }
        QGraphicsItem *graphics = item->graphicsItem();
        // Qt forgets a deleted item's selection without telling the item.
        if (graphics->isSelected())
            --m_selectedElementCount;
        m_nodeDiscs.remove(graphics);
        if (graphics->type() == ElementItem::NodeItemType) {
            m_soundingNodeItems.remove(static_cast<GraphicsNodeItem *>(graphics));
        } else if (graphics->type() == ElementItem::VoiceGroupItemType) {
            m_voiceGroupVoices.remove(static_cast<GraphicsVoiceGroupItem *>(graphics));
            m_noFreeVoiceWarnings.remove(static_cast<GraphicsVoiceGroupItem *>(graphics));
        }
        delete graphics;
    }
    endSelectionBatch();
    if (!m_leftmostItem || !m_rightmostItem || !m_topmostItem || !m_bottommostItem) {
        for (ElementItem *item : qAsConst(m_itemsById))
            updateContentsRect(item);
        // With the last node and text box gone the network has no extent,
        // and the view's scene rectangle shrinks back to one viewport.
        if (!m_leftmostItem && m_contentsRect != QRectF(0, 0, 0, 0))
            setSceneContentsRect(QRectF(0, 0, 0, 0));
    }
    fitIndexDepth();
    update();
}

void NetworkScene::onElementDataEffected(QmdItemId id, const QStringList &keys, QmdRequestId rid)
{
    if (keys.contains(Keys::ArcUsageList))
        m_arcUsageEntries.remove(id);
    // An element's data shows on its own item and on the items that show it
    // (the edges at a node, the voice groups that start there). Handed to
    // every item, each change of a paste or a drag cost the whole document.
    ElementItem *own = m_itemsById.value(id);
    if (own && madeByUnfinished(own, rid))
        own = nullptr;
    const QSet<ElementItem *> showing = m_itemsShowing.value(id);
    if (keys.contains(Keys::TickPos) || keys.contains(Keys::FromNode) || keys.contains(Keys::ToNode)
        || keys.contains(Keys::Path) || keys.contains(Keys::IsHidden))
        noteGeometryChanges(1 + showing.size());
    if (own) {
        own->onElementDataChanged(id, keys, rid);
        placeNodeDisc(own);
        followShownElements(own);
    }
    for (ElementItem *item : showing) {
        if (!madeByUnfinished(item, rid)) {
            item->onElementDataChanged(id, keys, rid);
            // A voice group goes where its node goes.
            placeNodeDisc(item);
        }
    }
    // Only nodes and text boxes count, and they move by their own data alone:
    // measuring every item on each change made a drag step cost the whole document.
    if (own) {
        if (own->fitCacheToSize())
            ++m_layoutGeneration;
        updateContentsRect(own);
    }
}

namespace {

// The items whose areas the items above them leave clear.
bool keepsItsAreaClear(const QGraphicsItem *item)
{
    return item->type() == ElementItem::NodeItemType || item->type() == ElementItem::VoiceGroupItemType;
}

} // namespace

const NodeDiscIndex &NetworkScene::nodeDiscs() const
{
    // Made when first asked for, not with the items: opening a large
    // document needs no hit test.
    if (!m_nodeDiscsMade) {
        m_nodeDiscsMade = true;
        for (ElementItem *item : qAsConst(m_itemsById)) {
            const QGraphicsItem *graphics = item->graphicsItem();
            if (keepsItsAreaClear(graphics))
                m_nodeDiscs.place(graphics, NodeDiscIndex::areaOf(graphics));
        }
    }
    return m_nodeDiscs;
}

void NetworkScene::placeNodeDisc(ElementItem *item)
{
    const QGraphicsItem *graphics = item->graphicsItem();
    if (m_nodeDiscsMade && keepsItsAreaClear(graphics))
        m_nodeDiscs.place(graphics, NodeDiscIndex::areaOf(graphics));
}

bool NetworkScene::madeByUnfinished(const ElementItem *item, QmdRequestId rid) const
{
    // A paste's items, each handed its element's changes again, took a
    // second pass over all of them after the first had left the caches.
    return m_creationBatch != 0 && rid == m_creationRequestId && item->creationBatch() == m_creationBatch;
}

void NetworkScene::followShownElements(ElementItem *item)
{
    const QmdItemIdList shown = item->shownElementIds();
    const auto known = m_shownByItem.constFind(item);
    if (known == m_shownByItem.cend() ? shown.isEmpty() : known.value() == shown)
        return;
    forgetShownElements(item);
    for (QmdItemId id : shown)
        m_itemsShowing[id].insert(item);
    if (!shown.isEmpty())
        m_shownByItem.insert(item, shown);
}

void NetworkScene::forgetShownElements(ElementItem *item)
{
    const QmdItemIdList shown = m_shownByItem.take(item);
    for (QmdItemId id : shown) {
        auto it = m_itemsShowing.find(id);
        if (it == m_itemsShowing.end())
            continue;
        it->remove(item);
        if (it->isEmpty())
            m_itemsShowing.erase(it);
    }
}

void NetworkScene::onInstrumentDataEffected(QmdItemId id, const QStringList &keys, QmdRequestId rid)
{
    for (ElementItem *item : qAsConst(m_itemsById)) {
        item->onInstrumentDataChanged(id, keys, rid);
        item->fitCacheToSize();
    }
}

int NetworkScene::divsPerPrincipal() const
{
    QmdVormaController *c = controller();
    return GridGeometry::canvasDivsPerPrincipal(c ? c->data(Keys::DivsPerPrincipal).toInt() : 1);
}

void NetworkScene::readNodeStates(bool counters, bool lastNotes)
{
    QmdVormaController *c = controller();
    for (ElementItem *item : qAsConst(m_itemsById)) {
        if (item->graphicsItem()->type() != ElementItem::NodeItemType)
            continue;
        auto *node = static_cast<GraphicsNodeItem *>(item);
        const QmdIndex state = c->lookupElementStateIndex(item->elementId());
        if (counters) {
            node->setCounter(c->data(Keys::HitCount, state).toUInt());
            node->setCounterVisible(m_showNodeCounters);
        }
        if (lastNotes) {
            node->setLastNotesSentText(c->data(Keys::LastNotesSent, state).toString());
            node->setLastNotesSentVisible(m_showNodeLastNotesSent);
        }
    }
}

void NetworkScene::onItemsChanged(const QmdIndex &index, const QStringList &keys)
{
    QmdVormaController *c = controller();
    if (!c)
        return;
    if (index == QmdIndex()) {
        if (keys.contains(Keys::DivsPerPrincipal))
            m_snapStepTicks = GridGeometry::snapStep(c->data(Keys::DivsPerPrincipal).toInt());
        if (keys.contains(Keys::SnapToGrid))
            m_snapToGrid = c->data(Keys::SnapToGrid).toBool();
        if (keys.contains(Keys::ShowGrid) || keys.contains(Keys::DivsPerPrincipal))
            invalidateViewBackgrounds();
        // Only a flag that changes visits the items: a load relays every
        // root key once its reset has read them all, and on a large
        // document each visit kept the window busy for a second.
        const bool countersKey = keys.contains(Keys::ShowNodeCounters);
        const bool lastNotesKey = keys.contains(Keys::ShowNodeLastNotesSent);
        if (countersKey || lastNotesKey) {
            std::lock_guard<PriorityInheritanceMutex> lock(c->elementStateMutex());
            bool counters = false;
            bool lastNotes = false;
            if (countersKey)
                counters = takeFlag(&m_showNodeCounters, c->data(Keys::ShowNodeCounters).toBool());
            if (lastNotesKey)
                lastNotes = takeFlag(&m_showNodeLastNotesSent, c->data(Keys::ShowNodeLastNotesSent).toBool());
            if (counters || lastNotes)
                readNodeStates(counters, lastNotes);
        }
        if (keys.contains(Keys::ShowEdgeSignalling)) {
            {
                std::lock_guard<PriorityInheritanceMutex> lock(c->elementStateMutex());
                if (!takeFlag(&m_showEdgeSignalling, c->data(Keys::ShowEdgeSignalling).toBool()))
                    return;
            }
            for (ElementItem *item : qAsConst(m_itemsById)) {
                if (item->graphicsItem()->type() == ElementItem::EdgeItemType)
                    static_cast<GraphicsEdgeItem *>(item)->setUsageLabelVisible(m_showEdgeSignalling);
            }
        }
        return;
    }
    // The keys first: a paste of 100,000 nodes changes as many states and
    // notes trees, and looking up where each lies cost more than the rest.
    const bool counter = m_showNodeCounters && keys.contains(Keys::HitCount);
    const bool lastNotes = m_showNodeLastNotesSent && keys.contains(Keys::LastNotesSent);
    if ((!counter && !lastNotes) || !c->isElementStateIndex(index))
        return;
    ElementItem *item = m_itemsById.value(index.itemId());
    if (!item || item->graphicsItem()->type() != ElementItem::NodeItemType)
        return;
    auto *node = static_cast<GraphicsNodeItem *>(item);
    std::lock_guard<PriorityInheritanceMutex> lock(c->elementStateMutex());
    if (counter)
        node->setCounter(c->data(Keys::HitCount, index).toUInt());
    if (lastNotes)
        node->setLastNotesSentText(c->data(Keys::LastNotesSent, index).toString());
}

// The views keep no background cache; the grid painter keys its tile on the
// colours, so repainting is all a new colour needs.
void NetworkScene::invalidateViewBackgrounds()
{
    update();
}

void NetworkScene::applyAnnotationColor()
{
    const QColor color = annotationColor();
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        switch (item->type()) {
        case ElementItem::NodeItemType:
            static_cast<GraphicsNodeItem *>(item)->setLabelColor(color);
            break;
        case ElementItem::VoiceGroupItemType:
            static_cast<GraphicsVoiceGroupItem *>(item)->setAnnotationColor(color);
            break;
        case ElementItem::EdgeItemType:
            static_cast<GraphicsEdgeItem *>(item)->setAnnotationColor(color);
            break;
        case ElementItem::TextBoxItemType:
            static_cast<GraphicsTextBoxItem *>(item)->setAnnotationColor(color);
            break;
        default:
            break;
        }
    }
}

void NetworkScene::applyNodesColor()
{
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        if (item->type() == ElementItem::NodeItemType)
            static_cast<GraphicsNodeItem *>(item)->setColor(nodesColor());
    }
}

void NetworkScene::applyEdgesColor()
{
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        if (item->type() == ElementItem::EdgeItemType)
            static_cast<GraphicsEdgeItem *>(item)->setEdgesColor(edgesColor());
    }
}

void NetworkScene::updateContentsRect(ElementItem *item)
{
    if (!countsForContents(item))
        return;
    const QRectF I = sceneRectOf(item);
    QRectF R = m_contentsRect;
    // Each edge in turn; the later ones keep what the earlier ones found.
    bool changed = updateContentsEdge(item, I, R, m_leftmostItem, &QRectF::left, &QRectF::setLeft, true);
    changed = updateContentsEdge(item, I, R, m_rightmostItem, &QRectF::right, &QRectF::setRight, false) || changed;
    changed = updateContentsEdge(item, I, R, m_topmostItem, &QRectF::top, &QRectF::setTop, true) || changed;
    changed = updateContentsEdge(item, I, R, m_bottommostItem, &QRectF::bottom, &QRectF::setBottom, false) || changed;
    if (changed) {
        m_contentsRect = R;
        emit sceneContentsRectChanged(R);
    }
}

bool NetworkScene::updateContentsEdge(ElementItem *item, const QRectF &itemRect, QRectF &rect, ElementItem *&extreme,
                                      qreal (QRectF::*edge)() const, void (QRectF::*setEdge)(qreal), bool lowSide)
{
    // a lies outside b on this side.
    const auto beyond = [lowSide](qreal a, qreal b) { return lowSide ? a < b : a > b; };
    if (!extreme || beyond((itemRect.*edge)(), (rect.*edge)())) {
        extreme = item;
        (rect.*setEdge)((itemRect.*edge)());
        return true;
    }
    if (item != extreme || !beyond((rect.*edge)(), (itemRect.*edge)()))
        return false;
    // The extreme item moved inward. Among many moves in one turn (a large
    // selection dragged, or its move undone or redone in the order the
    // items were made) each item in turn at the edge would look through all
    // of them: past one search of the document per turn, the rectangle is
    // measured again once, when the turn ends.
    if (m_geometryChanges >= BulkGeometryChanges || m_contentsScannedInTurn >= ContentsScansPerTurn) {
        m_contentsStale = true;
        scheduleGeometryTurnEnd();
        return false;
    }
    m_contentsScannedInTurn += m_itemsById.size();
    scheduleGeometryTurnEnd();
    // Find the item now furthest out.
    (rect.*setEdge)((itemRect.*edge)());
    for (ElementItem *other : qAsConst(m_itemsById)) {
        if (!countsForContents(other))
            continue;
        const QRectF otherRect = sceneRectOf(other);
        if (beyond((otherRect.*edge)(), (rect.*edge)())) {
            extreme = other;
            (rect.*setEdge)((otherRect.*edge)());
        }
    }
    return true;
}

int NetworkScene::indexDepth(const QSizeF &sceneSize, int itemCount)
{
    // Qt's own choice: the power of two at or above the number of items.
    int depth = 1;
    while (depth < 30 && (1 << depth) < itemCount)
        ++depth;
    const double leaves = sceneSize.width() * sceneSize.height() / (MinIndexLeafSide * MinIndexLeafSide);
    while (depth > 1 && double(1 << depth) > leaves)
        --depth;
    return depth;
}

// With the depth left to Qt, thousands of items on a small scene (edges
// that all lie on one node, from a broken file) made leaves of a pixel or
// two: each item was filed in hundreds of them, and the first paint after
// opening such a document took seconds and hundreds of megabytes. Leaves
// smaller than an edge file the edges over one another in many of them, and
// each query and each refile there went through all of them as often.
void NetworkScene::fitIndexDepth()
{
    if (itemIndexMethod() != BspTreeIndex)
        return;
    // Edges and nodes may have a label item each beside their own.
    setBspTreeDepth(indexDepth(sceneRect().size(), 2 * m_itemsById.size()));
}

void NetworkScene::scheduleGeometryTurnEnd()
{
    if (!m_geometryTurnPending) {
        m_geometryTurnPending = true;
        QMetaObject::invokeMethod(
            this, [this] { endGeometryTurn(); }, Qt::QueuedConnection);
    }
}

void NetworkScene::noteGeometryChanges(int count)
{
    ++m_layoutGeneration;
    scheduleGeometryTurnEnd();
    const int before = m_geometryChanges;
    m_geometryChanges += count;
    // Emptied again after each BulkGeometryChanges more: a question
    // meanwhile (a hit test) had the tree made again.
    if (before / BulkGeometryChanges != m_geometryChanges / BulkGeometryChanges
        && itemIndexMethod() == BspTreeIndex) {
        // A change of the tree's depth takes every item out of the tree in
        // one pass, and an item out of it is filed again for nothing: the
        // tree is made anew at the next question. Dropped for another kind
        // of index and made again, Qt sorted all the items by their stacking
        // twice, 0.7 s for each move of a 600,000-element selection.
        const int depth = bspTreeDepth();
        setBspTreeDepth(depth + 1);
        setBspTreeDepth(depth);
    }
}

void NetworkScene::endGeometryTurn()
{
    m_geometryTurnPending = false;
    m_geometryChanges = 0;
    m_contentsScannedInTurn = 0;
    if (std::exchange(m_contentsStale, false)) {
        m_leftmostItem = m_rightmostItem = m_topmostItem = m_bottommostItem = nullptr;
        const QRectF before = m_contentsRect;
        QSignalBlocker blocker(this);
        for (ElementItem *item : qAsConst(m_itemsById))
            updateContentsRect(item);
        blocker.unblock();
        if (!m_leftmostItem)
            m_contentsRect = QRectF(0, 0, 0, 0);
        if (m_contentsRect != before)
            emit sceneContentsRectChanged(m_contentsRect);
    }
}

void NetworkScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    QmdVormaController *c = controller();
    if (!c)
        return;
    GridPainter::Style style;
    style.background = backgroundColor();
    style.divisionLines = divisionLinesColor();
    style.principalLines = principalLinesColor();
    style.divisionPoints = divisionPointsColor();
    style.principalPoints = principalPointsColor();
    style.divisions = divsPerPrincipal();
    style.principal = QSizeF(double(TicksPerPrincipal) * pixelsPerTickX, double(TicksPerPrincipal) * pixelsPerTickY);
    style.showGrid = c->data(Keys::ShowGrid).toBool();
    m_gridPainter.paint(painter, rect, style);
}

void NetworkScene::helpEvent(QGraphicsSceneHelpEvent *event)
{
    // Qt shows the tool tip of the topmost item under the pointer that has
    // one: the items from the top down get theirs until one has a text.
    // They are found as Qt finds them, by the pixel under the pointer, so
    // a line thinner than a pixel has its tool tip wherever it shows.
    QWidget *viewport = event->widget();
    auto *view = viewport ? qobject_cast<QGraphicsView *>(viewport->parentWidget()) : nullptr;
    const QList<QGraphicsItem *> under =
        view ? view->items(viewport->mapFromGlobal(event->screenPos())) : items(event->scenePos());
    for (QGraphicsItem *g : under) {
        ElementItem *item = ElementItem::fromGraphicsItem(g);
        if (!item)
            continue;
        const QString text = item->toolTipText();
        if (g->toolTip() != text)
            g->setToolTip(text);
        if (!text.isEmpty())
            break;
    }
    QGraphicsScene::helpEvent(event);
}

void NetworkScene::beginPaintPass(const QPaintDevice *device)
{
    m_passDevice = device;
    m_paintedInPass.clear();
}

void NetworkScene::endPaintPass()
{
    m_passDevice = nullptr;
    m_paintedInPass.clear();
}

bool NetworkScene::paintedInPass(const QPainter *painter, const QByteArray &key)
{
    return timesPaintedInPass(painter, key) > 0;
}

int NetworkScene::timesPaintedInPass(const QPainter *painter, const QByteArray &key)
{
    // An item's cached picture is painted on a pixmap of its own.
    if (!m_passDevice || painter->device() != m_passDevice)
        return 0;
    return m_paintedInPass[key]++;
}

bool NetworkScene::paintsOpaqueBackground() const
{
    const QColor background = backgroundColor();
    return controller() && background.isValid() && background.alpha() == 255;
}

void NetworkScene::checkFeedbackPipe()
{
    QmdVormaController *c = controller();
    AbstractSync *clock = c ? c->sync() : nullptr;
    if (clock)
        checkFeedback(clock->isPlaying(), clock->currentTicks());
}

void NetworkScene::checkFeedback(bool playing, Ticks now)
{
    QmdVormaController *c = controller();
    if (!c)
        return;
    const qint64 passTime = m_monotonic.elapsed();
    QSet<QGraphicsItem *> repaint;
    QSet<GraphicsVoiceGroupItem *> counted;
    QSet<GraphicsVoiceGroupItem *> warned;
    if (playing) {
        for (auto it = m_noFreeVoiceWarnings.begin(); it != m_noFreeVoiceWarnings.end();) {
            if (it.value() <= passTime) {
                warned.insert(it.key());
                it = m_noFreeVoiceWarnings.erase(it);
            } else {
                ++it;
            }
        }
        std::vector<PlaybackEvent> batch;
        batch.reserve(FeedbackBatch);
        c->feedbackPipe().takeDue(batch, FeedbackBatch, now);
        for (const PlaybackEvent &e : batch) {
            switch (e.kind) {
            case PlaybackEvent::VoiceReachedNode:
            case PlaybackEvent::NoteEnded: {
                ElementItem *item = e.nodeId != 0 ? m_itemsById.value(e.nodeId) : nullptr;
                if (!item || !item->controller() || item->graphicsItem()->type() != ElementItem::NodeItemType)
                    break;
                auto *node = static_cast<GraphicsNodeItem *>(item->graphicsItem());
                if (e.kind == PlaybackEvent::VoiceReachedNode) {
                    node->addActiveVoice(e.voiceGroupId, e.voiceId, sliceColor(e), true);
                    m_soundingNodeItems.insert(node);
                } else {
                    node->removeActiveVoice(e.voiceGroupId, e.voiceId, true);
                    if (node->activeVoiceCount() == 0)
                        m_soundingNodeItems.remove(node);
                }
                repaint.insert(node);
                break;
            }
            case PlaybackEvent::VoiceStarted:
            case PlaybackEvent::VoiceReturned:
            case PlaybackEvent::NoFreeVoice: {
                ElementItem *item = m_itemsById.value(QmdItemId(e.voiceGroupId));
                if (!item || !item->controller()
                    || item->graphicsItem()->type() != ElementItem::VoiceGroupItemType)
                    break;
                auto *group = static_cast<GraphicsVoiceGroupItem *>(item->graphicsItem());
                if (e.kind == PlaybackEvent::VoiceStarted) {
                    m_voiceGroupVoices[group].insert(quint32(e.voiceId));
                    counted.insert(group);
                } else if (e.kind == PlaybackEvent::VoiceReturned) {
                    m_voiceGroupVoices[group].remove(quint32(e.voiceId));
                    counted.insert(group);
                } else {
                    m_noFreeVoiceWarnings.insert(group, passTime + NoFreeVoiceWarningMs);
                    warned.insert(group);
                }
                break;
            }
            default:
                break;
            }
        }
    }
    for (QGraphicsItem *item : qAsConst(repaint))
        item->update();
    for (GraphicsVoiceGroupItem *group : qAsConst(counted)) {
        const int count = m_voiceGroupVoices.value(group).size();
        group->setActiveVoiceCount(count);
        if (count <= 0)
            m_voiceGroupVoices.remove(group);
    }
    for (GraphicsVoiceGroupItem *group : qAsConst(warned))
        group->setNoFreeVoiceWarningVisible(m_noFreeVoiceWarnings.contains(group));
}

QColor NetworkScene::sliceColor(const PlaybackEvent &e) const
{
    const QColor instrument =
        controller()->instrumentData(QmdItemId(e.instrumentId), Keys::Color).value<QColor>().toHsv();
    QColor color;
    color.setHsvF(std::max(0.0, instrument.hueF()), std::min(1.0, e.velocity / 127.0 * 0.7 + 0.3),
                  instrument.valueF(), instrument.alphaF() * 0.6);
    return color;
}

void NetworkScene::onPlaybackJogged()
{
    for (GraphicsNodeItem *node : qAsConst(m_soundingNodeItems))
        node->clearActiveVoices();
    m_soundingNodeItems.clear();
    for (auto it = m_voiceGroupVoices.cbegin(); it != m_voiceGroupVoices.cend(); ++it)
        it.key()->setActiveVoiceCount(0);
    m_voiceGroupVoices.clear();
    for (auto it = m_noFreeVoiceWarnings.cbegin(); it != m_noFreeVoiceWarnings.cend(); ++it)
        it.key()->setNoFreeVoiceWarningVisible(false);
    m_noFreeVoiceWarnings.clear();
}

void NetworkScene::onVoiceGroupPulseValueChanged()
{
    const double value = currentVoiceGroupPulseValue();
    for (ElementItem *item : qAsConst(m_itemsById)) {
        if (item->controller() && item->graphicsItem()->type() == ElementItem::VoiceGroupItemType)
            static_cast<GraphicsVoiceGroupItem *>(item->graphicsItem())->setPulseValue(value);
    }
}

void NetworkScene::setVoiceGroupPulseStopped(bool stopped)
{
    if (stopped) {
        m_pulseAnimation->stop();
        setCurrentVoiceGroupPulseValue(1.0);
        onVoiceGroupPulseValueChanged();
    } else {
        m_pulseAnimation->start(QAbstractAnimation::KeepWhenStopped);
    }
}
