#ifndef CANVAS_NETWORKSCENE_H
#define CANVAS_NETWORKSCENE_H

#include "QmdVorma/QmdVormaObserver.h"
#include "canvas/CanvasTexts.h"
#include "canvas/GridPainter.h"
#include "canvas/NodeDiscIndex.h"
#include "canvas/NotifyingValue.h"
#include "canvas/TextBoxPictures.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>
#include <QVector>

#include <array>
#include <utility>

class GraphicsTextBoxEdit;
class GraphicsVoiceGroupItem;
class QPropertyAnimation;

class ElementItem;
class GraphicsNodeItem;

// The graphics scene of one network document: one item per element, kept
// in step with the controller's signals and rebuilt on every model reset,
// the document's style colours and display switches, the ids of the
// selected elements, the snap step, the rectangle the network occupies and
// the tick grid behind the items.
//
// The window makes one scene with itself as parent, shows it in its view,
// connects selectionChanged() and then attaches the controller. GUI thread
// only.
class NetworkScene : public QGraphicsScene, public QmdVormaObserver
{
    Q_OBJECT
    Q_INTERFACES(QmdVormaObserver)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor principalLinesColor READ principalLinesColor WRITE setPrincipalLinesColor)
    Q_PROPERTY(QColor principalPointsColor READ principalPointsColor WRITE setPrincipalPointsColor)
    Q_PROPERTY(QColor divisionLinesColor READ divisionLinesColor WRITE setDivisionLinesColor)
    Q_PROPERTY(QColor divisionPointsColor READ divisionPointsColor WRITE setDivisionPointsColor)
    Q_PROPERTY(QColor annotationColor READ annotationColor WRITE setAnnotationColor)
    Q_PROPERTY(QColor nodesColor READ nodesColor WRITE setNodesColor)
    Q_PROPERTY(QColor edgesColor READ edgesColor WRITE setEdgesColor)
    Q_PROPERTY(double currentVoiceGroupPulseValue READ currentVoiceGroupPulseValue WRITE
                   setCurrentVoiceGroupPulseValue)

public:
    explicit NetworkScene(QObject *parent = nullptr);
    ~NetworkScene() override;

    // Detaches from the old controller (connections and bindings), attaches
    // to the new one (null detaches) and rebuilds.
    void setController(QmdVormaController *controller) override;

    // The style colours. Until a controller is attached they are invalid; a
    // document value that is no colour shows as the default style's colour.
    QColor backgroundColor() const { return m_backgroundColor.value(); }
    QColor principalLinesColor() const { return m_principalLinesColor.value(); }
    QColor principalPointsColor() const { return m_principalPointsColor.value(); }
    QColor divisionLinesColor() const { return m_divisionLinesColor.value(); }
    QColor divisionPointsColor() const { return m_divisionPointsColor.value(); }
    QColor annotationColor() const { return m_annotationColor.value(); }
    // The pictures the document's text boxes show, within one budget.
    QSharedPointer<TextBoxPictures> textBoxPictures() const { return m_textBoxPictures; }
    QColor nodesColor() const { return m_nodesColor.value(); }
    QColor edgesColor() const { return m_edgesColor.value(); }
    double currentVoiceGroupPulseValue() const { return m_currentVoiceGroupPulseValue.value(); }
    void setBackgroundColor(const QColor &color);
    void setPrincipalLinesColor(const QColor &color);
    void setPrincipalPointsColor(const QColor &color);
    void setDivisionLinesColor(const QColor &color);
    void setDivisionPointsColor(const QColor &color);
    void setAnnotationColor(const QColor &color);
    void setNodesColor(const QColor &color);
    void setEdgesColor(const QColor &color);
    void setCurrentVoiceGroupPulseValue(double value) { m_currentVoiceGroupPulseValue.setValue(value); }

    // The element ids of the selected items, computed once per selection
    // change. Items without an element (the view's ghosts) are not in it.
    const QmdItemIdSet &selectedElementIds() const;
    // The element selected alone; 0 while none or several are. The edges
    // from a node selected alone show their arcs.
    QmdItemId singleSelectedElement() const { return m_singleSelected; }
    // Element items report each change of their selection.
    void noteItemSelected(const ElementItem *item, bool selected);
    // Deletes the items of the elements, for a scene about to go with its
    // window: the scene shows nothing more until its next reset.
    void releaseItems() { clearItems(Ghosts::Stay); }
    // Items without an element (the view's ghosts) report that they were
    // made for this scene and that they go.
    void noteGhostItem(bool alive) { m_ghostItems += alive ? 1 : -1; }

    // While snapToGrid() holds, positions chosen on the canvas go to the
    // nearest multiple of snapStep() ticks (one grid division, at least 1).
    bool snapToGrid() const { return m_snapToGrid; }
    QmdVorma::Ticks snapStep() const { return m_snapStepTicks; }

    bool showNodeCounters() const { return m_showNodeCounters; }
    bool showNodeLastNotesSent() const { return m_showNodeLastNotesSent; }
    bool showEdgeSignalling() const { return m_showEdgeSignalling; }

    // The smallest rectangle holding every node and text box (scene
    // coordinates); it grows at once and shrinks when an extreme item moves
    // inward or goes.
    QRectF sceneContentsRect() const { return m_contentsRect; }

    // A node's `ArcUsageList` as its edges' usage labels read it: split once
    // after each change of the list, not once for every edge.
    const CanvasTexts::ArcUsageEntries &arcUsageEntries(QmdItemId nodeId) const;

    // A key of an element as the items read it. While items are made for
    // new elements, the elements' entries were read together, and an
    // edge's end nodes are read once for every edge that shares them;
    // otherwise the document is asked.
    QVariant elementValue(QmdItemId id, const QString &key) const;

    // The item of an element, null when the element has none.
    ElementItem *elementItem(QmdItemId id) const { return m_itemsById.value(id); }
    int elementItemCount() const { return m_itemsById.size(); }
    // Every element's item, for a pass over all of them without a look-up
    // for each.
    const QHash<QmdItemId, ElementItem *> &elementItems() const { return m_itemsById; }
    // Where the nodes' discs and the voice groups' markers lie, which the
    // items above them leave to them; made at the first question after a
    // rebuild, then kept.
    const NodeDiscIndex &nodeDiscs() const;

    // One pass of the playback display with the clock's state given: while
    // playing, takes at most FeedbackBatch due events of the controller's
    // feedback queue and shows them. checkFeedbackPipe() runs it with the
    // clock's own state every FeedbackIntervalMs.
    static constexpr int FeedbackBatch = 32;
    static constexpr int FeedbackIntervalMs = 16;
    static constexpr qint64 NoFreeVoiceWarningMs = 2000;
    void checkFeedback(bool playing, QmdVorma::Ticks now);
    bool isFeedbackTimerActive() const { return m_feedbackTimer.isActive(); }
    int soundingNodeCount() const { return m_soundingNodeItems.size(); }

    // True stops the voice groups' pulse and draws them at full strength.
    void setVoiceGroupPulseStopped(bool stopped);

    // Measures the item (nodes and text boxes only) against the contents
    // rectangle and announces a changed rectangle.
    void updateContentsRect(ElementItem *item);
    // ElementItem::fitCacheToViews for every element item; the views call it
    // when their zoom changes.
    void fitItemCachesToViews();
    // Counts the times items came, went, moved or changed their size: what
    // is in view may have changed since.
    quint64 layoutGeneration() const { return m_layoutGeneration; }
    // Lets the element items within visible (in scene coordinates) cache
    // their pictures when these fit the pixmap cache together, and paints
    // them directly when they do not; a view runs it before it paints
    // another part of the scene or at another zoom.
    void fitItemCachesToCrowd(const QGraphicsView *view, const QRectF &visible);
    // A view paints its viewport in one pass between these. An edge drawn
    // in the pass exactly as one drawn before it there paints nothing: 100,000
    // edges between the same two nodes drew the same line 100,000 times at
    // every repaint.
    void beginPaintPass(const QPaintDevice *device);
    void endPaintPass();
    // False the first time in the pass that key is painted on the pass's
    // device, true after; false outside a pass.
    bool paintedInPass(const QPainter *painter, const QByteArray &key);
    // How often that key was painted on the pass's device before in the
    // pass; 0 outside a pass.
    int timesPaintedInPass(const QPainter *painter, const QByteArray &key);
    // Whether drawBackground covers all it is given with an opaque colour.
    bool paintsOpaqueBackground() const;
    // The depth of the item index for a scene of that size holding that many
    // items: as Qt picks it from their number, but never with leaves smaller
    // than MinIndexLeafSide units square.
    static int indexDepth(const QSizeF &sceneSize, int itemCount);
    static constexpr double MinIndexLeafSide = 256;

signals:
    void sceneContentsRectChanged(const QRectF &rect);

public slots:
    void reset();
    void setSceneContentsRect(const QRectF &rect);
    void onSelectionChanged();
    void onElementsAdded(const QmdItemIdList &ids, QmdRequestId rid);
    // Opens the editor of the text box that request `rid` adds, once the
    // request has finished (the text-box tool's new box).
    void editTextBoxOf(QmdRequestId rid);
    // The text field of the text box being edited in place, null when none:
    // what the window's Edit entries act on while the canvas has the focus
    // (or had it when a menu took it).
    QWidget *textBoxEditorField() const;
    void setTextBoxEditor(GraphicsTextBoxEdit *editor);
    void onRequestFinished(QmdRequestId rid);
    void onElementsRemoved(const QmdItemIdList &ids, QmdRequestId rid);
    void onElementDataEffected(QmdItemId id, const QStringList &keys, QmdRequestId rid);
    void onInstrumentDataEffected(QmdItemId id, const QStringList &keys, QmdRequestId rid);
    void onItemsChanged(const QmdIndex &index, const QStringList &keys);
    void checkFeedbackPipe();
    void onPlaybackJogged();
    void onVoiceGroupPulseValueChanged();

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    // Gives the element items under the pointer their tool tips first.
    void helpEvent(QGraphicsSceneHelpEvent *event) override;

private:
    void fitIndexDepth();
    // Qt's index of the items files each item whose geometry changes again
    // at once, looking through all the items of its cells; items over one
    // another (100,000 edges between two nodes) share a cell, and moving
    // them cost their number squared. Past BulkGeometryChanges changes in
    // one turn of the event loop the scene empties its index, which Qt makes
    // anew, in one pass, when it is next asked.
    void noteGeometryChanges(int count);
    void scheduleGeometryTurnEnd();
    void endGeometryTurn();
    static constexpr int BulkGeometryChanges = 4096;
    // The items looked through in one turn to find a new extreme item, past
    // which the contents rectangle waits for the turn's end.
    static constexpr qint64 ContentsScansPerTurn = 65536;
    // Lets the items follow a selection that changed during the batch.
    void endSelectionBatch();
    QColor sliceColor(const PlaybackEvent &event) const;
    ElementItem *createElementItem(QmdItemId id, QmdRequestId rid, const QmdEntries &entries);
    void setColor(NotifyingValue<QColor> &value, const QColor &color, const QString &key);
    // The item was made for request rid's new elements and has seen all
    // that rid changed.
    bool madeByUnfinished(const ElementItem *item, QmdRequestId rid) const;
    void invalidateViewBackgrounds();
    void applyAnnotationColor();
    void applyNodesColor();
    void applyEdgesColor();
    bool updateContentsEdge(ElementItem *item, const QRectF &itemRect, QRectF &rect, ElementItem *&extreme,
                            qreal (QRectF::*edge)() const, void (QRectF::*setEdge)(qreal), bool lowSide);
    void readNodeStates(bool counters, bool lastNotes);
    // Notes what the item shows of other elements now (after a change of
    // its own element), or forgets it (before the item goes).
    void followShownElements(ElementItem *item);
    void forgetShownElements(ElementItem *item);
    void rescanEdges();
    // Deletes the items of the elements; the ghosts stay unless the scene
    // itself goes.
    enum class Ghosts { Stay, Go };
    void clearItems(Ghosts ghosts);
    // Files a node's disc or a voice group's marker anew after a change of
    // its item.
    void placeNodeDisc(ElementItem *item);
    int divsPerPrincipal() const;

    NotifyingValue<QColor> m_backgroundColor;
    NotifyingValue<QColor> m_principalLinesColor;
    NotifyingValue<QColor> m_principalPointsColor;
    NotifyingValue<QColor> m_divisionLinesColor;
    NotifyingValue<QColor> m_divisionPointsColor;
    NotifyingValue<QColor> m_annotationColor;
    NotifyingValue<QColor> m_nodesColor;
    NotifyingValue<QColor> m_edgesColor;
    NotifyingValue<double> m_currentVoiceGroupPulseValue;
    QHash<QmdItemId, ElementItem *> m_itemsById;
    mutable NodeDiscIndex m_nodeDiscs;
    mutable bool m_nodeDiscsMade = false;
    mutable QHash<QmdItemId, CanvasTexts::ArcUsageEntries> m_arcUsageEntries;
    // The items that show an element besides its own (ElementItem::
    // shownElementIds), and what each item showed when last asked.
    QHash<QmdItemId, QSet<ElementItem *>> m_itemsShowing;
    QHash<ElementItem *, QmdItemIdList> m_shownByItem;
    QRectF m_contentsRect;
    QmdRequestId m_lastRequestId = 0;
    // While onElementsAdded makes items: the entries of the element whose
    // item is being made, and the other elements the new items read, the
    // few most recent (an edge's end nodes).
    const QmdEntries *m_entriesAtHand = nullptr;
    QmdItemId m_entriesAtHandId = 0;
    mutable std::array<std::pair<QmdItemId, QmdEntries>, 4> m_entriesRead;
    mutable std::size_t m_entriesReadNext = 0;
    // The request adding a text box to edit (0: none), and the box once it
    // has come, edited when that request has finished.
    QmdRequestId m_textBoxRequestId = 0;
    QmdItemId m_textBoxToEdit = 0;
    QPointer<GraphicsTextBoxEdit> m_textBoxEditor;
    QSharedPointer<TextBoxPictures> m_textBoxPictures{new TextBoxPictures};
    mutable bool m_selectedIdsStale = true;
    // Items made for a request's new elements read the document as the
    // request left it, and the request's changes, which come after, have
    // nothing to tell them until its end is announced. The request, and the
    // number those items carry (0: none are waiting for it).
    QmdRequestId m_creationRequestId = 0;
    quint32 m_creationBatch = 0;
    quint32 m_lastCreationBatch = 0;
    // While items for new elements are made, each one selected would make
    // every item follow the selection; they follow it once at the end.
    int m_selectionBatch = 0;
    bool m_selectionPending = false;
    mutable QmdItemIdSet m_selectedIdsCache;
    int m_selectedElementCount = 0;
    QmdItemId m_singleSelected = 0;
    // Edges made since the last selection change.
    QVector<ElementItem *> m_unsettledEdges;
    // The ghosts made for this scene that are still alive.
    int m_ghostItems = 0;
    bool m_snapToGrid = true;
    QmdVorma::Ticks m_snapStepTicks = QmdVorma::TicksPerPrincipal;
    const QPaintDevice *m_passDevice = nullptr;
    QHash<QByteArray, int> m_paintedInPass;
    int m_geometryChanges = 0;
    quint64 m_layoutGeneration = 0;
    // The contents rectangle may be larger than the contents until the turn ends.
    bool m_contentsStale = false;
    qint64 m_contentsScannedInTurn = 0;
    bool m_geometryTurnPending = false;
    bool m_showNodeCounters = false;
    bool m_showNodeLastNotesSent = false;
    bool m_showEdgeSignalling = false;
    ElementItem *m_leftmostItem = nullptr;
    ElementItem *m_rightmostItem = nullptr;
    ElementItem *m_topmostItem = nullptr;
    ElementItem *m_bottommostItem = nullptr;

    QTimer m_feedbackTimer;
    QSet<GraphicsNodeItem *> m_soundingNodeItems;
    QHash<GraphicsVoiceGroupItem *, QSet<quint32>> m_voiceGroupVoices;
    // Expiry of each group's "!" on a monotonic clock, so that a change of
    // the wall clock neither keeps nor drops a warning.
    QHash<GraphicsVoiceGroupItem *, qint64> m_noFreeVoiceWarnings;
    QElapsedTimer m_monotonic;
    QPropertyAnimation *m_pulseAnimation = nullptr;
    GridPainter m_gridPainter;
};

#endif
