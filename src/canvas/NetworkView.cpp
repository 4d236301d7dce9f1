/*
 * Shows a NetworkScene and turns mouse, key, context-menu and MIDI input into requests on a
 * QmdVormaController, according to the tool held in the controller's Tool key. The zoom scale
 * lives in the controller's ZoomScale key; applyZoom reads it back into the view transform, refits
 * the scene's item caches and resizes the scene rectangle. Creation gestures place temporary ghost
 * items in the scene on press, move them while dragging, and on release swap them for add
 * requests. A node-with-edge gesture keeps its ghosts until the new node's elementsAdded signal
 * returns with the awaited request id. setNetworkScene, setController and the controller's
 * modelReset all call reset, which drops ghosts and drag state before re-reading zoom and tool.
 */
#include "canvas/NetworkView.h"

#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/ScaleFactors.h"
#include "QmdVorma/playback/AbstractSync.h"
#include "canvas/ChoiceActionGroup.h"
#include "canvas/GraphicsEdgeItem.h"
#include "canvas/GraphicsNodeItem.h"
#include "canvas/GraphicsTextBoxItem.h"
#include "canvas/GraphicsVoiceGroupItem.h"
#include "canvas/NetworkScene.h"
#include "canvas/ZoomGeometry.h"
#include "canvas/ZoomScrollBar.h"
#include "widgets/QwpComboBox.h"
#include "widgets/MidiEvent.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScrollBar>

#include <cmath>

using namespace QmdVorma;

namespace {

constexpr double GhostOpacity = 0.6;
// Ghost outline colours: free when no node is under the pointer, on-node when an edge is being
// drawn onto a node, and blocked when a lone node would be placed on an existing one.
const QColor GhostFreeColor(155, 158, 255);
const QColor GhostOnNodeColor(0, 255, 0);
const QColor GhostBlockedColor(255, 0, 0);

// Compared with the integer in each element's Keys::Type data to sort selected ids by kind.
enum ElementType { EdgeElement = 1, NodeElement = 2, TextBoxElement = 3, VoiceGroupElement = 4 };

// Componentwise tick arithmetic, used for drag offsets such as item position minus press point.
TickPoint plus(const TickPoint &a, const TickPoint &b)
{
    return TickPoint(a.x + b.x, a.y + b.y);
}

TickPoint minus(const TickPoint &a, const TickPoint &b)
{
    return TickPoint(a.x - b.x, a.y - b.y);
}

// The hotspot sits at pixel (7, 7) of the image. If the resource fails to load, the standard shape
// is used instead.
QCursor imageCursor(const QString &path, Qt::CursorShape fallback)
{
    const QPixmap pixmap(path);
    return pixmap.isNull() ? QCursor(fallback) : QCursor(pixmap, 7, 7);
}

} // namespace

// The three play/stop texts are kept so updatePlayStopActionText can switch between them without
// translating again.
NetworkView::NetworkView(QWidget *parent)
    : QGraphicsView(parent), m_togglePlayStopText(tr("&Toggle Play / Stop")), m_playText(tr("&Play")),
      m_stopText(tr("&Stop"))
{
    // The scene fills its background from a tiled picture of the grid, as
    // quickly as a cached copy would be copied; a cache would only add a
    // viewport-sized pixmap, made again on every zoom and scene-rectangle change.
    setCacheMode(QGraphicsView::CacheNone);
    // Wheel focus lets a click or the wheel give the view the keyboard, so Escape, Shift and Alt
    // reach keyPressEvent.
    setFocusPolicy(Qt::WheelFocus);
    // Rubber-band selection is the resting mode; mousePressEvent switches to NoDrag for an element
    // drag, and endDrag switches back.
    setDragMode(QGraphicsView::RubberBandDrag);
    // As wide as its widest scale at the running font, and no wider.
    m_zoomComboBox = new QwpComboBox(this);
    m_zoomComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_zoomComboBox->setSizePolicy(QSizePolicy::Fixed, m_zoomComboBox->sizePolicy().verticalPolicy());
    // Each entry shows the scale's text and carries its value as item data.
    for (const auto &scale : ZoomGeometry::boxScales())
        m_zoomComboBox->addItem(scale.first, scale.second);
    setHorizontalScrollBar(new ZoomScrollBar(m_zoomComboBox));
    // The zoom box sits at the left of the horizontal scroll bar.
    addScrollBarWidget(m_zoomComboBox, Qt::AlignLeft);
    // With no controller yet, this only clears gesture state and sets the arrow cursor.
    reset();
}

NetworkView::~NetworkView()
{
    // Ghosts are deleted while the scene is still attached; discardGhost deletes nothing once it
    // is gone.
    cancelGhostItems();
    delete m_contextMenu;
}

void NetworkView::setNetworkScene(NetworkScene *scene)
{
    // Ghosts and drag state belong to the old scene, so they are dropped before it is replaced.
    cancelGhostItems();
    endDrag();
    if (m_attachedScene)
        disconnect(m_attachedScene, nullptr, this, nullptr);
    m_attachedScene = scene;
    // An invalid judged rectangle makes the next paintEvent judge the crowd again, and a fitted
    // scale of 0 makes the next applyZoom refit the caches.
    m_crowdJudgedRect = QRectF();
    m_cachesFittedScale = 0;
    if (scene)
        connect(scene, &NetworkScene::sceneContentsRectChanged, this, &NetworkView::smartUpdateSceneRect);
    setScene(scene);
    // The scene's background usually covers the viewport with an opaque
    // colour; filling it with the palette first as well would cost as much
    // as the grid on a large view. drawBackground fills it where needed.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, scene != nullptr);
    if (scene)
        scene->fitItemCachesToViews();
}

// With WA_OpaquePaintEvent set, Qt no longer clears the viewport. When the scene does not paint an
// opaque background, the palette fill is done here in device coordinates, because resetTransform
// undoes the zoom for the fill only.
void NetworkView::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (!m_attachedScene || !m_attachedScene->paintsOpaqueBackground()) {
        // What the viewport would have filled itself.
        painter->save();
        painter->resetTransform();
        painter->fillRect(viewport()->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
        painter->restore();
    }
    QGraphicsView::drawBackground(painter, rect);
}

// Fitting caches to the visible crowd is done again only when the visible scene rectangle, the
// transform or the scene's layout generation has changed since the last judgement; otherwise each
// paint reuses it. Painting is then framed by beginPaintPass and endPaintPass on the viewport.
void NetworkView::paintEvent(QPaintEvent *event)
{
    if (m_attachedScene) {
        const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
        const quint64 layout = m_attachedScene->layoutGeneration();
        if (!m_crowdJudgedRect.isValid() || visible != m_crowdJudgedRect || transform() != m_crowdJudgedTransform
            || layout != m_crowdJudgedLayout) {
            m_attachedScene->fitItemCachesToCrowd(this, visible);
            m_crowdJudgedRect = visible;
            m_crowdJudgedTransform = transform();
            m_crowdJudgedLayout = layout;
        }
    }
    if (m_attachedScene)
        m_attachedScene->beginPaintPass(viewport());
    QGraphicsView::paintEvent(event);
    if (m_attachedScene)
        m_attachedScene->endPaintPass();
}

void NetworkView::setEditTarget(QObject *target)
{
    // Deleting the menu also deletes its actions and groups; buildContextMenu then reassigns every
    // action pointer to the new menu's entries.
    delete m_contextMenu;
    m_editTarget = target;
    buildContextMenu();
}

// Calls a no-argument slot on the target by name through the meta-object system. Without a target,
// nothing happens.
void NetworkView::invokeEditTarget(const char *slot)
{
    if (m_editTarget)
        QMetaObject::invokeMethod(m_editTarget, slot);
}

void NetworkView::buildContextMenu()
{
    // The edit entries forward to the edit target's slots by name. The choice groups report
    // through checkedDataChanged. Mute and Wormhole are checkable so that bindElementEntries can
    // bind their checked state to controller keys.
    m_contextMenu = new QMenu(this);
    // The slot pointer captured here is a string literal, so it stays valid for as long as the
    // action can fire.
    const auto editEntry = [this](const QString &text, const char *slot) {
        QAction *action = m_contextMenu->addAction(text);
        connect(action, &QAction::triggered, this, [this, slot] { invokeEditTarget(slot); });
        return action;
    };
    m_cutAction = editEntry(tr("Cu&t"), "cut");
    m_copyAction = editEntry(tr("&Copy"), "copy");
    m_pasteAction = editEntry(tr("&Paste"), "paste");
    m_deleteAction = editEntry(tr("&Delete"), "del");
    m_selectAllAction = editEntry(tr("Select A&ll"), "selectAll");
    m_contextMenu->addSeparator();

    m_sigMethodGroup = new ChoiceActionGroup(m_contextMenu);
    // Signalling choices carry data 0, 1 and 2; contextMenuNodeSigMethod returns that data.
    m_contextMenu->addAction(m_sigMethodGroup->addChoice(tr("&Sequential"), 0));
    m_contextMenu->addAction(m_sigMethodGroup->addChoice(tr("Para&llel"), 1));
    m_contextMenu->addAction(m_sigMethodGroup->addChoice(tr("&Random"), 2));
    connect(m_sigMethodGroup, &ChoiceActionGroup::checkedDataChanged, this,
            &NetworkView::contextMenuNodeSigMethodChanged);
    m_contextMenu->addSeparator();

    m_shuffleAction = m_contextMenu->addAction(tr("S&huffle Notes"), this, &NetworkView::shuffleNodeNotesInSelection);
    m_shuffleAction->setVisible(false);
    m_contextMenu->addSeparator();

    m_playStopAction = m_contextMenu->addAction(m_togglePlayStopText);
    connect(m_playStopAction, &QAction::triggered, this, &NetworkView::toggleSelectedVoiceGroupsPlayStop);
    m_contextMenu->addSeparator();

    m_muteAction = m_contextMenu->addAction(tr("&Mute"));
    m_muteAction->setCheckable(true);
    m_contextMenu->addSeparator();

    m_pathGroup = new ChoiceActionGroup(m_contextMenu);
    // Path choices carry the EdgePath values, the same range ghostEdgePath accepts.
    m_contextMenu->addAction(m_pathGroup->addChoice(tr("City &Block"), CityBlock));
    m_contextMenu->addAction(m_pathGroup->addChoice(tr("City Block &Flipped"), CityBlockFlipped));
    m_contextMenu->addAction(m_pathGroup->addChoice(tr("Direc&t"), Direct));
    connect(m_pathGroup, &ChoiceActionGroup::checkedDataChanged, this, &NetworkView::contextMenuEdgePathChanged);
    m_contextMenu->addSeparator();

    m_wormholeAction = m_contextMenu->addAction(tr("&Wormhole"));
    m_wormholeAction->setCheckable(true);
}

int NetworkView::contextMenuNodeSigMethod() const
{
    // -1 stands for no menu built yet.
    return m_sigMethodGroup ? m_sigMethodGroup->checkedData() : -1;
}

int NetworkView::contextMenuEdgePath() const
{
    // -1 stands for no menu built yet.
    return m_pathGroup ? m_pathGroup->checkedData() : -1;
}

void NetworkView::setContextMenuNodeSigMethod(int method)
{
    if (m_sigMethodGroup)
        m_sigMethodGroup->setCheckedData(method);
}

void NetworkView::setContextMenuEdgePath(int path)
{
    if (m_pathGroup)
        m_pathGroup->setCheckedData(path);
}

// Removes the bindings of the four bound entries so a previous selection's keys are not written by
// the next popup. Nothing is done before a menu exists.
void NetworkView::unbindContextMenu(QmdVormaController *c)
{
    if (!m_contextMenu)
        return;
    c->unbind(m_pathGroup, "checkedData");
    c->unbind(m_wormholeAction, "checked");
    c->unbind(m_sigMethodGroup, "checkedData");
    c->unbind(m_muteAction, "checked");
}

bool NetworkView::isPlaying() const
{
    // False when there is no controller or no sync object.
    const AbstractSync *sync = controller() ? controller()->sync() : nullptr;
    return sync && sync->isPlaying();
}

// While an item has focus, for example an open text editor, the scene's own handling takes over.
// Otherwise the edit entries are enabled from the selection and the clipboard, every
// element-specific entry is hidden and unbound, and only the kinds present in the selection are
// shown again. popup does not block, so the event is then passed on and accepted.
void NetworkView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_contextMenu || (scene() && scene()->focusItem())) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    QmdVormaController *c = controller();
    const QmdItemIdSet ids = m_attachedScene ? m_attachedScene->selectedElementIds() : QmdItemIdSet();
    const bool selection = !ids.isEmpty();
    m_cutAction->setEnabled(selection);
    m_copyAction->setEnabled(selection);
    m_deleteAction->setEnabled(selection);
    m_pasteAction->setEnabled(QmdVormaController::canPaste());
    m_selectAllAction->setEnabled(true);

    m_sigMethodGroup->setVisible(false);
    m_shuffleAction->setVisible(false);
    m_playStopAction->setVisible(false);
    m_muteAction->setVisible(false);
    m_pathGroup->setVisible(false);
    m_wormholeAction->setVisible(false);
    if (c) {
        unbindContextMenu(c);
        // A right-click on an element outside the selection is not about the
        // selection; the right button never changes it.
        QGraphicsItem *h = itemAt(event->pos());
        // Example: two nodes are selected and the user right-clicks an unselected edge; nothing is
        // bound, and only the edit entries show.
        if (selection && (!h || h->topLevelItem()->isSelected()))
            bindElementEntries(c, ids);
    }
    m_contextMenu->popup(event->globalPos());
    QGraphicsView::contextMenuEvent(event);
    event->accept();
}

void NetworkView::bindElementEntries(QmdVormaController *c, const QmdItemIdSet &ids)
{
    // The ids of each kind first, then their indexes in lists made to size:
    // grown one index at a time, the lists copied every index again at each
    // growth, a third of the time the menu over 100,000 voice groups took.
    QVector<QmdItemId> edgeIds, nodeIds, groupIds;
    // Text boxes and ids of any other type fall into no list, so they get no element entries.
    for (QmdItemId id : ids) {
        const int type = c->elementData(id, Keys::Type).toInt();
        QVector<QmdItemId> *kind = type == EdgeElement         ? &edgeIds
                                   : type == NodeElement       ? &nodeIds
                                   : type == VoiceGroupElement ? &groupIds
                                                               : nullptr;
        if (kind)
            kind->append(id);
    }
    const auto indexesOf = [c](const QVector<QmdItemId> &kind) {
        QVector<QmdIndex> indexes;
        indexes.reserve(kind.size());
        for (QmdItemId id : kind) {
            const QmdIndex element = c->elementIndex(id);
            // Ids with no valid index, such as elements already gone, are dropped here.
            if (element.isValid())
                indexes.append(element);
        }
        return indexes;
    };
    const QVector<QmdIndex> edges = indexesOf(edgeIds);
    const QVector<QmdIndex> nodes = indexesOf(nodeIds);
    const QVector<QmdIndex> groups = indexesOf(groupIds);
    // Each entry is bound to the keys of every selected element it concerns,
    // so that one choice writes them all as one undo step.
    if (!edges.isEmpty()) {
        m_pathGroup->setVisible(true);
        m_wormholeAction->setVisible(true);
        c->bind(m_pathGroup, "checkedData", SIGNAL(checkedDataChanged()), Keys::Path, edges, 0, 0, tr("Path"), {});
        c->bind(m_wormholeAction, "checked", SIGNAL(toggled(bool)), Keys::IsWormhole, edges, false, false,
                tr("Wormhole"), {});
    }
    if (!nodes.isEmpty()) {
        m_sigMethodGroup->setVisible(true);
        c->bind(m_sigMethodGroup, "checkedData", SIGNAL(checkedDataChanged()), Keys::SignallingMethod, nodes, -1, -1,
                tr("Signalling"), {});
    }
    // The play/stop entry is not bound; its text and visibility are computed from the selection.
    if (!groups.isEmpty())
        updatePlayStopActionText();
    if (!nodes.isEmpty() || !groups.isEmpty()) {
        m_muteAction->setVisible(true);
        // Mute covers nodes and voice groups together, so one toggle writes DontPlayNote on both
        // kinds.
        c->bind(m_muteAction, "checked", SIGNAL(toggled(bool)), Keys::DontPlayNote, nodes + groups, false, false,
                tr("Mute"), {});
    }
}

// Counts the selected voice groups by running state. Example: 2 running and 1 stopped gives the
// toggle text; 2 and 0 gives Stop; 0 and 3 gives Play. With no voice group selected, the entry is
// hidden.
void NetworkView::updatePlayStopActionText()
{
    QmdVormaController *c = controller();
    int running = 0, stopped = 0;
    if (c && m_attachedScene) {
        for (QmdItemId id : m_attachedScene->selectedElementIds()) {
            if (c->elementData(id, Keys::Type).toInt() == VoiceGroupElement)
                ++(c->isVoiceGroupRunning(id) ? running : stopped);
        }
    }
    m_playStopAction->setVisible(running + stopped > 0);
    m_playStopAction->setText(running && stopped ? m_togglePlayStopText : running ? m_stopText : m_playText);
    // The controller starts and stops groups only while the clock plays.
    m_playStopAction->setEnabled(isPlaying());
}

// Every selected voice group flips on its own: running ones are asked to stop and stopped ones to
// start at 1.0. Both id lists are sorted before the requests, and an empty list sends no request.
void NetworkView::toggleSelectedVoiceGroupsPlayStop()
{
    QmdVormaController *c = controller();
    if (!c || !m_attachedScene)
        return;
    QmdItemIdList toStop, toStart;
    for (QmdItemId id : m_attachedScene->selectedElementIds()) {
        if (c->elementData(id, Keys::Type).toInt() == VoiceGroupElement)
            (c->isVoiceGroupRunning(id) ? toStop : toStart).append(id);
    }
    std::sort(toStop.begin(), toStop.end());
    std::sort(toStart.begin(), toStart.end());
    if (!toStop.isEmpty())
        c->requestStopVoiceGroups(toStop);
    if (!toStart.isEmpty())
        c->requestStartVoiceGroups(toStart, 1.0);
}

// The whole selection is passed, whatever kind each element is.
void NetworkView::shuffleNodeNotesInSelection()
{
    if (controller() && m_attachedScene)
        controller()->requestShuffleNodeNotes(m_attachedScene->selectedElementIds());
}

void NetworkView::setController(QmdVormaController *c)
{
    // The old controller's zoom-box and menu bindings and its signals are removed first, so none
    // of them writes to or reaches this view afterwards.
    if (QmdVormaController *old = controller()) {
        old->unbind(m_zoomComboBox);
        unbindContextMenu(old);
        disconnect(old, nullptr, this, nullptr);
    }
    QmdVormaObserver::setController(c);
    if (c) {
        // The request id of itemsChanged is dropped; onItemsChanged needs only the index and keys.
        connect(c, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged),
                this, [this](const QmdIndex &index, const QStringList &keys, QmdRequestId) {
                    onItemsChanged(index, keys);
                });
        connect(c, &QmdVormaController::elementsAdded, this, &NetworkView::onElementsAdded);
        connect(c, &QmdVormaController::elementsRemoved, this, &NetworkView::onElementsRemoved);
        connect(c, &QmdController::modelReset, this, &NetworkView::reset);
        // Zooming is a way of looking, never an undo step.
        c->bind(m_zoomComboBox, "currentKey", SIGNAL(activated(int)), Keys::ZoomScale, QmdIndex(), QVariant(),
                QVariant(), QString(), Qmd::NoUndo);
    }
    // Applies the new controller's zoom and tool, or clears the view state when c is null.
    reset();
}

void NetworkView::setZoomDirection(int direction)
{
    // Only 0, 1 and 2 are accepted, because updateToolCursor indexes a three-entry cursor table
    // with this value.
    if (direction < 0 || direction > 2)
        return;
    m_zoomDirection = direction;
    updateToolCursor();
}

void NetworkView::setZoomOut(bool out)
{
    // ZoomGeometry decides from the current scale whether a click would zoom in, out or not at
    // all, for example at a scale limit.
    setZoomDirection(ZoomGeometry::clickDirection(appliedZoomScale(), out));
}

double NetworkView::appliedZoomScale() const
{
    // Without a controller, the scale is 1.0. A stored value is passed through usableScale before
    // use.
    return ZoomGeometry::usableScale(controller() ? controller()->data(Keys::ZoomScale) : QVariant(1.0));
}

void NetworkView::applyZoom()
{
    const double z = appliedZoomScale();
    // The box has no entry for scales such as 37.5 %, reached by zoom
    // steps; it shows them as its placeholder rather than nothing.
    m_zoomComboBox->setPlaceholderText(ZoomGeometry::scaleText(z));
    // A zoom-tool click keeps the point under the pointer in place; the box
    // and the window's commands zoom about the centre.
    if (m_pendingZoomRequestId != 0)
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setTransform(QTransform::fromScale(z, z));
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    // A load relays its zoom once the reset has fitted every item at it;
    // on a large document fitting them again cost the window a second.
    if (m_attachedScene && z != m_cachesFittedScale) {
        m_attachedScene->fitItemCachesToViews();
        m_cachesFittedScale = z;
    }
    m_pendingZoomRequestId = 0;
    // The limits may now block the current click direction, so the direction and cursor are worked
    // out again at the new scale.
    setZoomOut(m_zoomDirection == ZoomGeometry::ZoomOut);
    // The wanted scene rectangle depends on the scale, so it follows every zoom.
    shrinkOrGrowSceneRect();
}

QRectF NetworkView::wantedSceneRect() const
{
    // The wanted rectangle depends on the contents, the viewport size and the horizontal and
    // vertical scales. Callers must check first that a scene is attached.
    const QTransform &t = transform();
    return ZoomGeometry::sceneRect(m_attachedScene->sceneContentsRect(), viewport()->size(), t.m11(), t.m22());
}

// Sets the wanted rectangle whenever it differs, so it can both shrink and grow; zoom, resize,
// release, add and remove use this.
void NetworkView::shrinkOrGrowSceneRect()
{
    if (!m_attachedScene)
        return;
    const QRectF wanted = wantedSceneRect();
    if (wanted != sceneRect())
        m_attachedScene->setSceneRect(wanted);
}

// Runs on sceneContentsRectChanged and only ever grows the rectangle. It sets it when the current
// one is empty or lies wholly inside the wanted one. Example: contents spreading past the edge
// give a wanted rectangle that contains the current one, so it is applied. Contents pulling in
// give a smaller wanted one, so the current rectangle is kept until the next
// shrinkOrGrowSceneRect.
void NetworkView::smartUpdateSceneRect()
{
    if (!m_attachedScene)
        return;
    const QRectF wanted = wantedSceneRect();
    const QRectF current = sceneRect();
    if (current.width() <= 0 || current.height() <= 0 || wanted.contains(current))
        m_attachedScene->setSceneRect(wanted);
}

void NetworkView::resizeEvent(QResizeEvent *event)
{
    // The viewport size feeds the wanted rectangle, so the base class must resize first.
    QGraphicsView::resizeEvent(event);
    shrinkOrGrowSceneRect();
}

void NetworkView::reset()
{
    // A reset can delete the items a drag holds and the elements it moves.
    cancelGhostItems();
    endDrag();
    // Drops the view's cached background.
    resetCachedContent();
    m_crowdJudgedRect = QRectF();
    // The scene's items are new.
    m_cachesFittedScale = 0;
    if (controller())
        onItemsChanged(QmdIndex(), {Keys::ZoomScale, Keys::Tool});
    updateToolCursor();
}

void NetworkView::onItemsChanged(const QmdIndex &index, const QStringList &keys)
{
    QmdVormaController *c = controller();
    // Only changes on the root index, which holds the document-wide keys, concern the view;
    // element changes are ignored.
    if (!c || index != QmdIndex())
        return;
    if (keys.contains(Keys::ZoomScale))
        applyZoom();
    if (keys.contains(Keys::Tool)) {
        bool ok = false;
        const int value = c->data(Keys::Tool).toInt(&ok);
        // A value that is not a number or lies outside SelectionTool to TextBoxTool leaves the
        // current tool in place, but the cursor is still refreshed.
        if (ok && value >= SelectionTool && value <= TextBoxTool)
            m_tool = value;
        updateToolCursor();
    }
}

void NetworkView::onElementsAdded(const QmdItemIdList &ids, QmdRequestId rid)
{
    completeNodeAndEdge(ids, rid);
    shrinkOrGrowSceneRect();
}

// Second half of a node-with-edge gesture. When the added elements carry the request id that
// finishGesture stored for the node, the first id is taken as that node, and an edge from the
// source node is requested. The edge request carries the node's request id in the same options
// field moveDrag fills with its previous request id. The ghosts are deleted whether or not the
// edge could be requested.
void NetworkView::completeNodeAndEdge(const QmdItemIdList &ids, QmdRequestId rid)
{
    QmdVormaController *c = controller();
    if (!c || !m_ghostEdge || rid == 0 || rid != m_pendingNodeRequestId || ids.isEmpty())
        return;
    const QmdIndex newNode = c->elementIndex(ids.first());
    if (m_fromNodeIndex.isValid() && newNode.isValid() && !sourceNodeRemoved())
        c->requestAddEdge(m_fromNodeIndex, newNode, ghostEdgePath(), {}, QmdRequestOptions{0, QString(), rid});
    deleteGhostNodeAndEdge();
    m_targetNodeIndex = QmdIndex();
    m_pendingNodeRequestId = 0;
}

void NetworkView::onElementsRemoved(const QmdItemIdList &ids, QmdRequestId)
{
    // An undo during a drag takes elements away under it.
    for (QmdItemId id : ids) {
        // Dropping the offset keeps moveDrag from requesting a position for the removed element.
        m_moveOffsets.remove(id);
        // Only an element drag ends here; a ghost drag does not depend on a stored element.
        if (id == m_dragElementId && m_dragging && !m_dragGhost)
            endDrag();
    }
    // An edge needs the node it starts from: without it the gesture ends.
    if (m_ghostEdge && ids.contains(m_fromNodeIndex.itemId()))
        cancelGhostItems();
    shrinkOrGrowSceneRect();
}

// An element that has gone no longer reads as a node, so this catches a removal whose signals have
// not arrived yet. Without a controller, it reports false.
bool NetworkView::sourceNodeRemoved() const
{
    const QmdVormaController *c = controller();
    return c && c->elementData(m_fromNodeIndex.itemId(), Keys::Type).toInt() != NodeElement;
}

TickPoint NetworkView::viewCenterTickPoint() const
{
    const QRect r = viewport()->rect();
    // Integer midpoint of the viewport. Example: a rectangle from 0 to 799 gives 399.
    return toTicks(mapToScene(QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2)));
}

TickPoint NetworkView::toTicks(const QPointF &p) const
{
    // Scene pixels times ticks per pixel, rounded to the nearest tick with halves away from zero.
    // toScene does the reverse without rounding.
    return TickPoint(std::llround(p.x() * ticksPerPixelX), std::llround(p.y() * ticksPerPixelY));
}

QPointF NetworkView::toScene(const TickPoint &t) const
{
    return QPointF(t.x * pixelsPerTickX, t.y * pixelsPerTickY);
}

TickPoint NetworkView::snapTickPoint(const TickPoint &point) const
{
    NetworkScene *s = m_attachedScene.data();
    if (!s || !s->snapToGrid())
        return point;
    // The step is at least 1 tick, so the division below never divides by zero. Each coordinate
    // rounds to the nearest multiple. Example: with step 240, x = 370 gives 370 / 240 = 1.54,
    // rounded to 2, so 480; x = -100 gives -0.42, rounded to 0.
    const double step = double(std::max<Ticks>(1, s->snapStep()));
    return TickPoint(qint64(step * std::llround(point.x / step)), qint64(step * std::llround(point.y / step)));
}

QPointF NetworkView::snapScenePoint(const QPointF &point) const
{
    NetworkScene *s = m_attachedScene.data();
    if (!s || !s->snapToGrid())
        return point;
    // Snapping is done in ticks so grid steps line up with stored positions. With snapping off,
    // the point comes back unrounded.
    return toScene(snapTickPoint(toTicks(point)));
}

QmdIndex NetworkView::nodeIndexOf(QGraphicsItem *item) const
{
    ElementItem *e = ElementItem::fromGraphicsItem(item);
    // Gives an invalid index for anything but a node item with a nonzero element id, and when
    // there is no controller.
    if (!e || !controller() || e->elementId() == 0 || item->type() != ElementItem::NodeItemType)
        return QmdIndex();
    return controller()->elementIndex(e->elementId());
}

EdgePath NetworkView::ghostEdgePath() const
{
    const int type = m_ghostEdge ? m_ghostEdge->pathType() : 0;
    // Path types outside CityBlock to Direct, or no ghost edge at all, fall back to CityBlock.
    return type >= CityBlock && type <= Direct ? EdgePath(type) : CityBlock;
}

void NetworkView::mousePressEvent(QMouseEvent *event)
{
    // m_buttonDown and the press rectangle track the area mouseMoveEvent repaints while selecting.
    m_buttonDown = true;
    m_pressRepaintRect = QRect(event->pos(), event->pos());
    if (scene() && scene()->focusItem()) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    if (m_attachedScene && controller() && event->button() == Qt::LeftButton)
        pressWithTool(event);
    // A drag just started by the tool. Selection offsets are gathered on the first move, once the
    // press has reached the scene. NoDrag stops a rubber band from starting under the dragged
    // items.
    if (m_dragging) {
        m_moveRequestId = 0;
        m_moveOffsets.clear();
        m_moveOffsetsPending = true;
        setDragMode(QGraphicsView::NoDrag);
        event->accept();
    }
    const bool zoomClick = event->button() == Qt::LeftButton && m_tool == ZoomTool;
    // Only plain, non-right, non-zoom presses reach the base class. Shift selection is toggled in
    // pressWithTool, and the right button never changes the selection.
    if (!zoomClick && event->button() != Qt::RightButton && event->modifiers() == Qt::NoModifier)
        QGraphicsView::mousePressEvent(event);
}

void NetworkView::pressWithTool(QMouseEvent *event)
{
    QmdVormaController *c = controller();
    const QPointF p = mapToScene(event->pos());
    // A click on a node's label or an edge's arrow head means the element.
    QGraphicsItem *h = itemAt(event->pos());
    if (h)
        h = h->topLevelItem();
    ElementItem *element = ElementItem::fromGraphicsItem(h);
    const QmdIndex pressNode = nodeIndexOf(h);
    const QPointF s = snapScenePoint(p);

    switch (m_tool) {
    case SelectionTool:
        if (element && element->elementId() != 0
            && (h->type() == ElementItem::NodeItemType || h->type() == ElementItem::TextBoxItemType)) {
            m_dragging = true;
            m_dragElementId = element->elementId();
            m_dragTickPos = toTicks(h->pos());
            // Offset of the element from the press point. Example: a node at (1000, 500) pressed
            // at (1040, 520) gives (-40, -20); moving the pointer to (2040, 520) puts the node at
            // (2000, 500) before snapping.
            m_dragOffset = minus(m_dragTickPos, toTicks(p));
        }
        if (h && event->modifiers() == Qt::ShiftModifier)
            h->setSelected(!h->isSelected());
        if (event->modifiers() == Qt::AltModifier && element && element->elementId() != 0
            && h->type() == ElementItem::VoiceGroupItemType)
            toggleVoiceGroups(element->elementId());
        if (!h && m_editTarget) {
            const TickPoint at = toTicks(p);
            // A click on empty space, unsnapped, becomes where the edit target pastes next.
            QMetaObject::invokeMethod(m_editTarget, "setPastePos", Q_ARG(QmdVorma::TickPoint, at));
        }
        break;
    case ZoomTool:
        // Direction 0 doubles the scale and 1 halves it; 2 means the click does nothing.
        if (m_zoomDirection == 0 || m_zoomDirection == 1) {
            // From the scale shown, which a damaged stored value is not.
            const double scale = appliedZoomScale() * (m_zoomDirection == 0 ? 2.0 : 0.5);
            // The view keeps the scale within its limits; a click beyond does nothing.
            if (scale >= ZoomGeometry::MinScale && scale <= ZoomGeometry::MaxScale)
                m_pendingZoomRequestId = c->requestSetData(Keys::ZoomScale, scale, QmdIndex(),
                                                           QmdRequestOptions{Qmd::NoUndo, tr("Zoom"), 0});
        }
        break;
    case NodeAndEdgeTool:
        cancelGhostItems();
        // The ghost node starts at the snapped press point, drawn above the elements at Z value
        // 10.
        m_ghostNode = new GraphicsNodeItem(m_attachedScene);
        m_ghostNode->setOpacity(GhostOpacity);
        m_ghostNode->setZValue(10);
        m_ghostNode->setPos(s);
        m_ghostNode->setPen(QPen(GhostFreeColor, pointScaleX));
        // Pressing on a node starts an edge from it as well. The selection is cleared, and the
        // ghost edge runs from that node to the press point.
        if (pressNode.isValid()) {
            m_attachedScene->clearSelection();
            m_fromNodeIndex = pressNode;
            m_pendingNodeRequestId = 0;
            m_ghostEdge = new GraphicsEdgeItem(m_attachedScene);
            m_ghostEdge->setOpacity(GhostOpacity);
            m_ghostEdge->setFromPoint(h->pos());
            m_ghostEdge->setToPoint(s);
            m_ghostEdge->updatePath();
        }
        // The ghost node is dragged with a zero offset left by endDrag, so it follows the snapped
        // pointer.
        m_dragging = true;
        m_dragGhost = m_ghostNode;
        m_dragTickPos = toTicks(s);
        break;
    case VoiceGroupTool:
        // A voice group needs a node. Its ghost sits on that node and is not dragged; the release
        // adds it.
        if (pressNode.isValid()) {
            cancelGhostItems();
            m_targetNodeIndex = pressNode;
            m_ghostVoiceGroup = new GraphicsVoiceGroupItem(m_attachedScene);
            m_ghostVoiceGroup->setPos(h->pos());
        }
        break;
    case TextBoxTool:
        // Pressing an existing text box opens its editor instead of creating one.
        if (h && h->type() == ElementItem::TextBoxItemType) {
            auto *textBox = static_cast<GraphicsTextBoxItem *>(h);
            textBox->openEditor(textBox->boundingRect().center());
            break;
        }
        cancelGhostItems();
        m_ghostTextBox = new GraphicsTextBoxItem(m_attachedScene);
        m_ghostTextBox->setHtml(QStringLiteral("<html><body>Text</body></html>"));
        m_ghostTextBox->setOpacity(GhostOpacity);
        // The ghost's centre is put on the press point, then snapped.
        m_ghostTextBox->setPos(snapScenePoint(p - m_ghostTextBox->boundingRect().center()));
        m_dragging = true;
        m_dragGhost = m_ghostTextBox;
        m_dragTickPos = toTicks(m_ghostTextBox->pos());
        break;
    default:
        break;
    }
}

// The pressed group's state decides for every selected voice group. Example: the pressed group is
// running and another selected one is stopped, so both are asked to stop.
void NetworkView::toggleVoiceGroups(QmdItemId pressed)
{
    QmdVormaController *c = controller();
    QmdItemIdList ids{pressed};
    for (QmdItemId id : m_attachedScene->selectedElementIds())
        if (id != pressed && c->elementData(id, Keys::Type).toInt() == VoiceGroupElement)
            ids.append(id);
    if (c->isVoiceGroupRunning(pressed))
        c->requestStopVoiceGroups(ids);
    else
        c->requestStartVoiceGroups(ids, 1.0);
}

void NetworkView::mouseMoveEvent(QMouseEvent *event)
{
    // The area swept since the press, with a 2-pixel margin, is repainted so that no rubber-band
    // traces are left behind.
    if (m_tool == SelectionTool && m_buttonDown) {
        m_pressRepaintRect = m_pressRepaintRect.united(QRect(event->pos(), event->pos()));
        viewport()->update(m_pressRepaintRect.adjusted(-2, -2, 2, 2));
    }
    if (scene() && scene()->focusItem()) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    QmdVormaController *c = controller();
    // Gathered once per element drag: each selected node or text box's position relative to the
    // pressed element. Example: the pressed node is at (1000, 500) and another selected node at
    // (1200, 500), giving an offset of (200, 0).
    if (m_dragging && m_moveOffsetsPending && !m_dragGhost && c && m_attachedScene) {
        const QmdItemIdSet &selected = m_attachedScene->selectedElementIds();
        m_moveOffsets.reserve(selected.size());
        for (QmdItemId id : selected) {
            const int type = c->elementData(id, Keys::Type).toInt();
            if (type != NodeElement && type != TextBoxElement)
                continue;
            const QVariant pos = c->elementData(id, Keys::TickPos);
            if (pos.canConvert<TickPoint>())
                m_moveOffsets.insert(id, minus(pos.value<TickPoint>(), m_dragTickPos));
        }
        m_moveOffsetsPending = false;
    }
    QGraphicsView::mouseMoveEvent(event);
    // Only a drag with the left button alone moves anything, and the zoom tool never drags.
    if (event->buttons() != Qt::LeftButton || !m_attachedScene || !c || m_tool == ZoomTool)
        return;
    if (m_dragging)
        moveDrag(event->pos());
    // Runs after moveDrag, so a ghost node that moveDrag placed at the pointer is pulled onto any
    // node under it.
    if (m_ghostNode)
        followGhostNode(event->pos());
}

void NetworkView::moveDrag(const QPoint &viewPos)
{
    // New position of the pressed element or ghost: pointer plus offset, snapped. Snapping makes
    // many moves land on the same target, and those send nothing.
    const TickPoint target = snapTickPoint(plus(toTicks(mapToScene(viewPos)), m_dragOffset));
    if (target == m_dragTickPos)
        return;
    if (m_dragGhost) {
        m_dragGhost->setPos(toScene(target));
    } else if (!m_moveOffsets.isEmpty()) {
        QmdVormaController *c = controller();
        QHash<QmdIndex, QVariant> pairs;
        // Grown entry by entry, the table of a large selection was made
        // again at each doubling.
        pairs.reserve(m_moveOffsets.size());
        for (auto it = m_moveOffsets.cbegin(); it != m_moveOffsets.cend(); ++it) {
            // The tick-position key of each element is addressed as a child index of its element.
            const QmdIndex pos = c->index(Keys::TickPos, c->elementIndex(it.key()));
            if (pos.isValid())
                pairs.insert(pos, QVariant::fromValue(plus(target, it.value())));
        }
        if (!pairs.isEmpty())
            m_moveRequestId = c->requestSetData(pairs, QmdRequestOptions{0, tr("Move"), m_moveRequestId});
    }
    m_dragTickPos = target;
}

void NetworkView::followGhostNode(const QPoint &viewPos)
{
    // The topmost node item under the snapped point wins.
    const QPointF q = snapScenePoint(mapToScene(viewPos));
    QGraphicsItem *node = nullptr;
    for (QGraphicsItem *item : m_attachedScene->items(q)) {
        QGraphicsItem *top = item->topLevelItem();
        if (nodeIndexOf(top).isValid()) {
            node = top;
            break;
        }
    }
    if (node) {
        m_targetNodeIndex = nodeIndexOf(node);
        m_ghostNode->setPos(node->pos());
        // Green when an edge is being drawn onto a node; red when a lone node would be dropped on
        // one, which finishGesture then refuses.
        m_ghostNode->setPen(QPen(m_ghostEdge ? GhostOnNodeColor : GhostBlockedColor, pointScaleX));
    } else {
        m_targetNodeIndex = QmdIndex();
        m_ghostNode->setPen(QPen(GhostFreeColor, pointScaleX));
    }
    if (m_ghostEdge) {
        m_ghostEdge->setToPoint(m_ghostNode->pos());
        m_ghostEdge->updatePath();
    }
    viewport()->update();
}

// A press started in an editor is finished by the base class. A modified release reaches the base
// class as a move instead. The gesture, scene rectangle, drag and cursor are then settled in that
// order.
void NetworkView::mouseReleaseEvent(QMouseEvent *event)
{
    m_buttonDown = false;
    if (scene() && scene()->focusItem()) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    if (event->modifiers() == Qt::NoModifier)
        QGraphicsView::mouseReleaseEvent(event);
    else
        QGraphicsView::mouseMoveEvent(event);
    if (m_attachedScene && controller())
        finishGesture();
    if (m_attachedScene) {
        shrinkOrGrowSceneRect();
        m_attachedScene->update();
    }
    endDrag();
    updateToolCursor();
}

// Order matters. An edge to an existing node is requested first, and that branch deletes both
// ghosts, so the node branch below is then skipped. A ghost node left with an edge can therefore
// only mean a new node plus an edge.
void NetworkView::finishGesture()
{
    QmdVormaController *c = controller();
    // Removed by a request whose signals have not arrived yet.
    if (m_ghostEdge && sourceNodeRemoved()) {
        cancelGhostItems();
        return;
    }
    if (m_ghostEdge && m_targetNodeIndex.isValid()) {
        c->requestAddEdge(m_fromNodeIndex, m_targetNodeIndex, ghostEdgePath(), {},
                          QmdRequestOptions{0, tr("Edge"), 0});
        deleteGhostNodeAndEdge();
        m_targetNodeIndex = QmdIndex();
        m_pendingNodeRequestId = 0;
    }
    if (m_ghostNode) {
        // A lone ghost over an existing node adds nothing.
        if (m_targetNodeIndex.isValid() && !m_ghostEdge) {
            m_targetNodeIndex = QmdIndex();
        } else {
            const QString text = m_ghostEdge ? tr("Node && Edge") : tr("Node");
            m_pendingNodeRequestId =
                c->requestAddNode(toTicks(m_ghostNode->pos()), {}, QmdRequestOptions{0, text, 0});
        }
        if (!m_ghostEdge)
            deleteGhostNodeAndEdge();
        else
            m_dragGhost = nullptr; // the ghosts wait for the new node, no longer dragged
    }
    if (m_ghostVoiceGroup) {
        // m_targetNodeIndex was set when the press was on a node, the only case that creates this
        // ghost.
        if (m_targetNodeIndex.isValid())
            c->requestAddVoiceGroup(m_targetNodeIndex, {}, QmdRequestOptions{0, tr("Voice Group"), 0});
        discardGhost(m_ghostVoiceGroup);
        m_targetNodeIndex = QmdIndex();
    }
    if (m_ghostTextBox) {
        const QmdRequestId rid = c->requestAddTextBox(toTicks(m_ghostTextBox->pos()), m_ghostTextBox->toHtml(), {},
                                                      QmdRequestOptions{0, tr("Text Box"), 0});
        if (NetworkScene *s = m_attachedScene.data())
            s->editTextBoxOf(rid);
        discardGhost(m_ghostTextBox);
        m_dragGhost = nullptr;
    }
}

void NetworkView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double-clicks reach the scene only with the left button, the selection tool and a
    // controller.
    if (scene() && controller() && event->button() == Qt::LeftButton && m_tool == SelectionTool)
        QGraphicsView::mouseDoubleClickEvent(event);
}

void NetworkView::keyPressEvent(QKeyEvent *event)
{
    // The base class and any focused editor see the key first. The view's own shortcuts apply only
    // when nothing in the scene has focus.
    QGraphicsView::keyPressEvent(event);
    if ((scene() && scene()->focusItem()) || !m_attachedScene || !controller())
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        cancelGhostItems();
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        invokeEditTarget("del");
        break;
    case Qt::Key_Shift:
        // Shift held while drawing an edge flips its city-block route; the release puts it back.
        setGhostEdgePath(CityBlockFlipped);
        break;
    case Qt::Key_Alt:
        // Alt shows the voice-group pulse during playback with the selection tool, or turns the
        // zoom tool to zoom out.
        if (m_tool == SelectionTool && isPlaying())
            m_attachedScene->setVoiceGroupPulseStopped(false);
        else if (m_tool == ZoomTool)
            setZoomOut(true);
        break;
    default:
        // Other keys are left unaccepted.
        return;
    }
    event->accept();
}

void NetworkView::keyReleaseEvent(QKeyEvent *event)
{
    // Releases are handled even while an editor has focus, so a held modifier's effect always
    // ends.
    QGraphicsView::keyReleaseEvent(event);
    if (!m_attachedScene || !controller())
        return;
    if (event->key() == Qt::Key_Shift) {
        setGhostEdgePath(CityBlock);
    } else if (event->key() == Qt::Key_Alt) {
        m_attachedScene->setVoiceGroupPulseStopped(true);
        setZoomOut(false);
    }
}

void NetworkView::focusOutEvent(QFocusEvent *event)
{
    QGraphicsView::focusOutEvent(event);
    // Alt may be let go while another widget has the focus; the view would
    // never see that release.
    if (m_attachedScene)
        m_attachedScene->setVoiceGroupPulseStopped(true);
    if (controller())
        setZoomOut(false);
}

void NetworkView::setGhostEdgePath(EdgePath path)
{
    if (!m_ghostEdge)
        return;
    m_ghostEdge->setPathType(path);
    m_ghostEdge->updatePath();
}

// Clears every drag field and restores rubber-band selection. Ghosts are not deleted, so those
// awaiting a new node stay.
void NetworkView::endDrag()
{
    m_dragging = false;
    m_dragElementId = 0;
    m_dragGhost = nullptr;
    m_moveRequestId = 0;
    m_dragTickPos = TickPoint();
    m_dragOffset = TickPoint();
    m_moveOffsets.clear();
    m_moveOffsetsPending = false;
    setDragMode(QGraphicsView::RubberBandDrag);
}

// Takes the pointer by reference so the member itself is nulled.
template <typename Item>
void NetworkView::discardGhost(Item *&ghost)
{
    // A scene that went first took its items, the ghosts among them, along.
    if (m_attachedScene)
        delete ghost;
    ghost = nullptr;
}

void NetworkView::deleteGhostNodeAndEdge()
{
    // m_dragGhost is cleared before the node is deleted, so moveDrag cannot move a deleted item.
    if (m_dragGhost == m_ghostNode)
        m_dragGhost = nullptr;
    discardGhost(m_ghostNode);
    discardGhost(m_ghostEdge);
}

void NetworkView::cancelGhostItems()
{
    // A drag on a ghost ends with it; otherwise a later move would reach a deleted item.
    const bool draggingGhost = m_dragGhost != nullptr;
    deleteGhostNodeAndEdge();
    discardGhost(m_ghostVoiceGroup);
    discardGhost(m_ghostTextBox);
    m_dragGhost = nullptr;
    if (draggingGhost)
        m_dragging = false;
    // Forgetting the source node and pending request keeps a late elementsAdded from adding an
    // edge, since completeNodeAndEdge needs both the ghost edge and a matching id.
    m_fromNodeIndex = QmdIndex();
    m_targetNodeIndex = QmdIndex();
    m_pendingNodeRequestId = 0;
    if (m_attachedScene)
        m_attachedScene->update();
}

// The cursor follows the tool. The zoom image is indexed by m_zoomDirection (0 in, 1 out, 2 none),
// kept in range by setZoomDirection. It is set on the viewport as well as the view because the
// viewport has its own cursor.
void NetworkView::updateToolCursor()
{
    QCursor cursor;
    switch (m_tool) {
    case ZoomTool: {
        static const char *const zoomCursors[] = {":/images/Cursors/ZoomIn.png", ":/images/Cursors/ZoomOut.png",
                                                  ":/images/Cursors/ZoomNone.png"};
        cursor = imageCursor(QString::fromLatin1(zoomCursors[m_zoomDirection]), Qt::ArrowCursor);
        break;
    }
    case NodeAndEdgeTool:
    case VoiceGroupTool:
        cursor = imageCursor(QStringLiteral(":/images/Cursors/Crosshair.png"), Qt::CrossCursor);
        break;
    case TextBoxTool:
        cursor = QCursor(Qt::IBeamCursor);
        break;
    default:
        cursor = QCursor(Qt::ArrowCursor);
        break;
    }
    setCursor(cursor);
    viewport()->setCursor(cursor);
}

void NetworkView::customEvent(QEvent *event)
{
    // Events MidiEvent recognises become note entry; every other custom event goes to the base
    // class.
    if (const MidiEvent *midi = MidiEvent::from(event))
        enterMidiNote(*midi);
    else
        QGraphicsView::customEvent(event);
}

void NetworkView::enterMidiNote(const MidiEvent &event)
{
    // The static empty set supplies a selection when no scene is attached. The controller passed
    // on may be null.
    static const QmdItemIdSet none;
    m_midiNoteEntry.enter(event, controller(), m_attachedScene ? m_attachedScene->selectedElementIds() : none);
}
