/*
 * Stands between a QmdModel and the rest of the program: queries go to the model under a read
 * lock, and each edit runs as a numbered request that the model is told to begin and end while the
 * write lock is held. Model signals are noted on the model's thread into a numbered queue and
 * relayed from the controller's event loop. Keyed item changes there schedule bound objects for a
 * refresh, which happens when their request finishes. QObject properties are bound to model
 * entries: m_bindings, m_objectsByKey, m_connectedSignals and m_pendingUpdates are kept in step by
 * bind and unbind. A bound object's notify signal writes its cleaned values back as a request of
 * its own, or as one shared request once mergeBindingWrites was called.
 */
#include "Qmd/QmdController.h"

#include "Qmd/QmdStorableText.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <numeric>
#include <utility>

// Holds the controller's read lock for its own scope. It cannot be copied, so each readLock is
// matched by exactly one readUnlock.
class QmdController::ReadLocker
{
public:
    explicit ReadLocker(const QmdController *controller)
        : m_controller(controller)
    {
        m_controller->readLock();
    }
    ~ReadLocker() { m_controller->readUnlock(); }
    ReadLocker(const ReadLocker &) = delete;
    ReadLocker &operator=(const ReadLocker &) = delete;

private:
    const QmdController *m_controller;
};

// The write-lock counterpart of ReadLocker, with the same pairing.
class QmdController::WriteLocker
{
public:
    explicit WriteLocker(QmdController *controller)
        : m_controller(controller)
    {
        m_controller->writeLock();
    }
    ~WriteLocker() { m_controller->writeUnlock(); }
    WriteLocker(const WriteLocker &) = delete;
    WriteLocker &operator=(const WriteLocker &) = delete;

private:
    QmdController *m_controller;
};

// The return value is built before the lock is released, so the query's result leaves the locked
// region as a finished value.
template <typename Query>
auto QmdController::readLocked(Query query) const
{
    ReadLocker lock(this);
    return query();
}

namespace {

// Signal texts compare in the normalised form connect() itself uses.
QByteArray normalisedSignal(const char *signal)
{
    // A null or empty text gives an empty array, which showBoundValue and unbind read as "no
    // notify signal".
    if (!signal || !*signal)
        return QByteArray();
    // The first character is the code digit that Qt's SIGNAL() macro prepends, and it is kept as
    // it is. Only the signature after it is normalised, so "changed( int )" and "changed(int)" end
    // up as the same text.
    return signal[0] + QMetaObject::normalizedSignature(signal + 1);
}

} // namespace

QmdController::QmdController(QObject *parent)
    : QObject(parent)
{
    // Registered by name so that these types can travel through queued connections and QVariant.
    qRegisterMetaType<QmdIndex>("QmdIndex");
    qRegisterMetaType<QmdItemIdList>("QmdItemIdList");
    qRegisterMetaType<QmdRequestId>("QmdRequestId");
    qRegisterMetaType<QmdRequestOptions>("QmdRequestOptions");
    qRegisterMetaType<Qmd::RequestFlags>("Qmd::RequestFlags");
    m_requestTable.reserve(100);
}

QmdController::~QmdController() = default;

// ---------------------------------------------------------------------------
// Model and relay

void QmdController::setModel(QmdModel *newModel)
{
    // Every connection from the old model to this controller is dropped first; otherwise its
    // changes would still be queued and relayed.
    if (QmdModel *old = model())
        disconnect(old, nullptr, this, nullptr);
    QmdDirectModelInterface::setModel(newModel);
    if (newModel)
        connectModel(newModel);
    // Refreshes every bound object from the new model. With no model, each one shows its binding's
    // default value.
    doReset();
    emit modelReset();
}

void QmdController::connectModel(QmdModel *m)
{
    using IdSignal = void (QmdModel::*)(const QmdIndex &, const QmdItemIdList &, QmdRequestId);
    using KeySignal = void (QmdModel::*)(const QmdIndex &, const QStringList &, QmdRequestId);
    using FinishedSignal = void (QmdModel::*)(QmdRequestId, Qmd::RequestFlags, int);
    using Kind = ModelChange::Kind;
    // Direct: the model's thread notes each signal, the relay comes from the
    // controller's event loop.
    const auto direct = Qt::DirectConnection;
    // Each factory returns one slot per change kind. The slot copies the signal's arguments into a
    // ModelChange and queues it, so the relay later sees them as they were when the signal was
    // emitted.
    const auto flagChange = [this](Kind kind) {
        return [this, kind](bool flag, QmdRequestId rid) {
            ModelChange change;
            change.kind = kind;
            change.flag = flag;
            change.rid = rid;
            queueModelChange(std::move(change));
        };
    };
    const auto textChange = [this](Kind kind) {
        return [this, kind](const QString &text, QmdRequestId rid) {
            ModelChange change;
            change.kind = kind;
            change.text = text;
            change.rid = rid;
            queueModelChange(std::move(change));
        };
    };
    const auto idChange = [this](Kind kind) {
        return [this, kind](const QmdIndex &parent, const QmdItemIdList &ids, QmdRequestId rid) {
            ModelChange change;
            change.kind = kind;
            change.parent = parent;
            change.ids = ids;
            change.rid = rid;
            queueModelChange(std::move(change));
        };
    };
    const auto keyChange = [this](Kind kind) {
        return [this, kind](const QmdIndex &parent, const QStringList &keys, QmdRequestId rid) {
            ModelChange change;
            change.kind = kind;
            change.parent = parent;
            change.keys = keys;
            change.rid = rid;
            queueModelChange(std::move(change));
        };
    };
    // The receiver context is this controller, so the connections end when the controller is
    // destroyed.
    connect(m, &QmdModel::atCleanStateChanged, this, flagChange(ModelChange::AtCleanState), direct);
    connect(m, &QmdModel::canRedoChanged, this, flagChange(ModelChange::CanRedo), direct);
    connect(m, &QmdModel::canUndoChanged, this, flagChange(ModelChange::CanUndo), direct);
    connect(m, &QmdModel::redoTextChanged, this, textChange(ModelChange::RedoText), direct);
    connect(m, &QmdModel::undoTextChanged, this, textChange(ModelChange::UndoText), direct);
    // The cast picks the itemsChanged overload that carries item ids. The one below carries keys,
    // and only keyed changes reach bound objects.
    connect(m, IdSignal(&QmdModel::itemsChanged), this, idChange(ModelChange::IdsChanged), direct);
    connect(m, KeySignal(&QmdModel::itemsChanged), this, keyChange(ModelChange::KeysChanged), direct);
    connect(m, IdSignal(&QmdModel::itemsRemoved), this, idChange(ModelChange::IdsRemoved), direct);
    connect(m, KeySignal(&QmdModel::itemsRemoved), this, keyChange(ModelChange::KeysRemoved), direct);
    connect(
        m, &QmdModel::rootChanged, this,
        [this](QmdRequestId rid) {
            ModelChange change;
            change.kind = ModelChange::RootChanged;
            change.rid = rid;
            queueModelChange(std::move(change));
        },
        direct);
    // The flags are stored as a plain int and turned back into Qmd::RequestFlags when relayed.
    connect(
        m, FinishedSignal(&QmdModel::requestFinished), this,
        [this](QmdRequestId rid, Qmd::RequestFlags flags, int status) {
            ModelChange change;
            change.kind = ModelChange::RequestFinished;
            change.rid = rid;
            change.flags = int(flags);
            change.status = status;
            queueModelChange(std::move(change));
        },
        direct);
}

void QmdController::queueModelChange(ModelChange &&change)
{
    bool post = false;
    {
        // The read lock: a thread that writes to the model holds the write
        // lock already, and the lock hooks are what keeps time-critical
        // threads from waiting on an ordinary one without lending it their
        // priority.
        ReadLocker lock(this);
        // Numbers rise with each change. A relay uses them to stop at the changes that were queued
        // after it started.
        change.number = ++m_lastModelChange;
        m_modelChanges.push_back(std::move(change));
        // Only the first change of a batch posts a relay; later ones join the relay already
        // waiting in the event loop.
        post = !m_relayPosted;
        m_relayPosted = true;
    }
    // The queued call runs relayModelChanges on the controller's own thread, whatever thread the
    // model signalled from.
    if (post)
        QMetaObject::invokeMethod(this, &QmdController::relayModelChanges, Qt::QueuedConnection);
}

void QmdController::relayModelChanges()
{
    // As with one posted event for each signal: those a relay leads to wait
    // for the next pass of the event loop, and a relay nested in a handler
    // (an event loop of its own) goes on with the signals after its own.
    quint64 last = 0;
    {
        ReadLocker lock(this);
        // Cleared before the queue is read, so a change queued while this relay runs posts a relay
        // of its own.
        m_relayPosted = false;
        // Example: changes 5 to 7 are queued, so last is 7. If a handler causes change 8, this
        // loop stops before it and the newly posted relay handles it.
        last = m_lastModelChange;
    }
    for (;;) {
        ModelChange change;
        {
            ReadLocker lock(this);
            if (m_modelChanges.empty() || m_modelChanges.front().number > last)
                return;
            // The change is taken off the queue under the lock but handled outside it. Handlers
            // may call back into the controller and take the write lock.
            change = std::move(m_modelChanges.front());
            m_modelChanges.pop_front();
        }
        switch (change.kind) {
        case ModelChange::AtCleanState:
            receivedAtCleanStateChanged(change.flag, change.rid);
            break;
        case ModelChange::CanRedo:
            receivedCanRedoChanged(change.flag, change.rid);
            break;
        case ModelChange::CanUndo:
            receivedCanUndoChanged(change.flag, change.rid);
            break;
        case ModelChange::RedoText:
            receivedRedoTextChanged(change.text, change.rid);
            break;
        case ModelChange::UndoText:
            receivedUndoTextChanged(change.text, change.rid);
            break;
        case ModelChange::IdsChanged:
            receivedItemsChanged(change.parent, change.ids, change.rid);
            break;
        case ModelChange::KeysChanged:
            receivedItemsChanged(change.parent, change.keys, change.rid);
            break;
        case ModelChange::IdsRemoved:
            receivedItemsRemoved(change.parent, change.ids, change.rid);
            break;
        case ModelChange::KeysRemoved:
            receivedItemsRemoved(change.parent, change.keys, change.rid);
            break;
        case ModelChange::RootChanged:
            receivedRootChanged(change.rid);
            break;
        case ModelChange::RequestFinished:
            receivedRequestFinished(change.rid, Qmd::RequestFlags(change.flags), change.status);
            break;
        }
    }
}

void QmdController::receivedAtCleanStateChanged(bool atCleanState, QmdRequestId rid)
{
    emit atCleanStateChanged(atCleanState, rid);
}

void QmdController::receivedCanRedoChanged(bool canRedo, QmdRequestId rid)
{
    emit canRedoChanged(canRedo, rid);
}

void QmdController::receivedCanUndoChanged(bool canUndo, QmdRequestId rid)
{
    emit canUndoChanged(canUndo, rid);
}

void QmdController::receivedRedoTextChanged(const QString &redoText, QmdRequestId rid)
{
    emit redoTextChanged(redoText, rid);
}

void QmdController::receivedUndoTextChanged(const QString &undoText, QmdRequestId rid)
{
    emit undoTextChanged(undoText, rid);
}

// Only the keyed forms schedule bound-object updates, because bindings name their entries by key.
// The id forms just emit.
void QmdController::receivedItemsChanged(const QmdIndex &parent, const QStringList &keys, QmdRequestId rid)
{
    emit itemsChanged(parent, keys, rid);
    scheduleBoundObjectUpdates(parent, keys, rid);
}

void QmdController::receivedItemsChanged(const QmdIndex &parent, const QmdItemIdList &idList, QmdRequestId rid)
{
    emit itemsChanged(parent, idList, rid);
}

void QmdController::receivedItemsRemoved(const QmdIndex &parent, const QStringList &keys, QmdRequestId rid)
{
    emit itemsRemoved(parent, keys, rid);
    scheduleBoundObjectUpdates(parent, keys, rid);
}

void QmdController::receivedItemsRemoved(const QmdIndex &parent, const QmdItemIdList &idList, QmdRequestId rid)
{
    emit itemsRemoved(parent, idList, rid);
}

void QmdController::receivedRootChanged(QmdRequestId rid)
{
    emit rootChanged(rid);
}

void QmdController::receivedRequestFinished(QmdRequestId rid, Qmd::RequestFlags, int status)
{
    QList<QObject *> objects;
    {
        ReadLocker lock(this);
        // Objects scheduled for this request, counted once each through the seen set.
        const auto scheduled = m_pendingUpdates.values(rid);
        QSet<QObject *> seen;
        for (QObject *object : scheduled) {
            if (!seen.contains(object)) {
                seen.insert(object);
                // Showing it again would take back what the user did to it
                // since.
                if (!showsOwnWrite(object, rid))
                    objects.append(object);
            }
        }
    }
    // Properties are written outside the lock, because writing one runs the object's code.
    updateStillBound(objects);
    // Emitted after the bound objects show the result of the request.
    emit requestFinished(rid, status);
    WriteLocker lock(this);
    m_pendingUpdates.remove(rid);
    // The hook is called with the write lock still held, before the id leaves the undo/redo list.
    requestFinishedHook(rid);
    // An id added by requestUndo or requestRedo stays listed until its request has finished.
    m_undoRedoRequestIds.removeOne(rid);
}

void QmdController::requestFinishedHook(QmdRequestId)
{
}

// True only when the object's last own write used this request id, a model is set, and every
// binding's value in the model equals what the object wrote. Example: the object wrote "a" to its
// text property in request 7, and the model holds "a" when 7 finishes, so the object is not shown
// its own value again.
bool QmdController::showsOwnWrite(QObject *object, QmdRequestId rid) const
{
    const auto own = m_ownWrites.constFind(object);
    if (own == m_ownWrites.cend() || own->rid != rid || !model())
        return false;
    const auto bindings = m_bindings.values(object);
    return std::all_of(bindings.cbegin(), bindings.cend(), [&](const Binding &binding) {
        const auto written = own->values.constFind(binding.propertyName);
        return written != own->values.cend() && boundValue(binding) == *written;
    });
}

void QmdController::reset()
{
    doReset();
    emit modelReset();
}

void QmdController::doReset()
{
    // The bound objects are collected under the read lock and then updated one by one outside it.
    updateStillBound(readLocked([this] { return m_bindings.uniqueKeys(); }));
}

void QmdController::updateStillBound(const QList<QObject *> &objects)
{
    for (QObject *object : objects) {
        // Writing a property runs the object's code, which may unbind or
        // destroy the objects after it.
        if (readLocked([&] { return m_bindings.contains(object); }))
            updateBoundObject(object);
    }
}

// ---------------------------------------------------------------------------
// Locks and the request cycle

void QmdController::readLock() const
{
}

// The lock hooks do nothing in this class. ReadLocker, WriteLocker, beginRequest and endRequest
// call them in pairs.
void QmdController::readUnlock() const
{
}

void QmdController::writeLock()
{
}

void QmdController::writeUnlock()
{
}

QmdRequestId QmdController::nextRequestId()
{
    const QmdRequestId last = m_lastRequestId;
    // Zero stands for "no request" (m_openRequest, and m_mergedWrites before a merged id is
    // given), so the count skips it. It starts at 1, and after 0xFFFFFFFF it wraps to 1.
    m_lastRequestId = (last == 0 || last == 0xFFFFFFFFu) ? 1 : last + 1;
    return m_lastRequestId;
}

// The write lock is taken here and held until the matching endRequest, so the two must always be
// paired on the same thread.
void QmdController::beginRequest(QmdRequestId rid, Qmd::RequestFlags flags, const QString &undoText)
{
    writeLock();
    openModelRequest(rid, flags, undoText);
}

QmdRequestId QmdController::endRequest(QmdRequestId rid)
{
    closeModelRequest();
    // The model's request is closed before the lock is released, so no other thread sees a request
    // half done.
    writeUnlock();
    return rid;
}

void QmdController::openModelRequest(QmdRequestId rid, Qmd::RequestFlags flags, const QString &undoText)
{
    // Another thread's request would still hold the write lock, so an open
    // request here is one of this thread: the model keeps one request only,
    // and the new one would take over the open one's undo step.
    if (m_openRequest != 0) {
        // In release builds the warning is the only sign of the problem: the open id is
        // overwritten and the model is asked to begin again.
        qWarning("QmdController: request %u begun while request %u is still open", rid, m_openRequest);
        Q_ASSERT_X(false, "QmdController::beginRequest", "requests do not nest");
    }
    m_openRequest = rid;
    model()->beginRequest(rid, flags, undoText);
}

void QmdController::closeModelRequest()
{
    // Resetting to zero lets the next openModelRequest see that no request is open.
    model()->endRequest();
    m_openRequest = 0;
}

QmdRequestOptions QmdController::defaultOptions(const QString &text) const
{
    // Only the undo text is set; every other option keeps its default.
    QmdRequestOptions options;
    options.text = text;
    return options;
}

QHash<QmdRequestId, QVariant> *QmdController::requestTable()
{
    return &m_requestTable;
}

// ---------------------------------------------------------------------------
// Queries

int QmdController::undoRedoLimit() const
{
    // These queries dereference model() without a check, so a model must be set before they are
    // called.
    return readLocked([&] { return model()->undoRedoLimit(); });
}

bool QmdController::isAtCleanState() const
{
    return readLocked([&] { return model()->isAtCleanState(); });
}

bool QmdController::canRedo() const
{
    return readLocked([&] { return model()->canRedo(); });
}

bool QmdController::canUndo() const
{
    return readLocked([&] { return model()->canUndo(); });
}

QString QmdController::redoText() const
{
    return readLocked([&] { return model()->redoText(); });
}

QString QmdController::undoText() const
{
    return readLocked([&] { return model()->undoText(); });
}

bool QmdController::isValid(const QmdIndex &index) const
{
    return readLocked([&] { return model()->isValid(index); });
}

QmdIndex QmdController::index(const QString &key, const QmdIndex &parent) const
{
    // Index lookups go through the direct-model interface rather than straight to the model, under
    // the same read lock.
    return readLocked([&] { return QmdDirectModelInterface::index(key, parent); });
}

QmdIndex QmdController::index(QmdItemId id, const QmdIndex &parent) const
{
    return readLocked([&] { return QmdDirectModelInterface::index(id, parent); });
}

QmdIndex QmdController::parent(const QmdIndex &index) const
{
    return readLocked([&] { return QmdDirectModelInterface::parent(index); });
}

bool QmdController::hasChildren(const QmdIndex &index) const
{
    return readLocked([&] { return model()->hasChildren(index); });
}

QmdIndexList QmdController::indexes(const QmdIndex &parent) const
{
    return readLocked([&] { return QmdDirectModelInterface::indexes(parent); });
}

Qmd::ContainerType QmdController::type(const QmdIndex &index) const
{
    return readLocked([&] { return model()->type(index); });
}

QVariant QmdController::data(const QmdIndex &index) const
{
    return readLocked([&] { return QmdDirectModelInterface::data(index); });
}

QVariant QmdController::data(const QString &key, const QmdIndex &parent) const
{
    return readLocked([&] { return QmdDirectModelInterface::data(key, parent); });
}

QVariant QmdController::data(QmdItemId id, const QmdIndex &parent) const
{
    return readLocked([&] { return QmdDirectModelInterface::data(id, parent); });
}

QList<QVariant> QmdController::values(const QmdIndex &parent) const
{
    return readLocked([&] { return QmdDirectModelInterface::values(parent); });
}

QmdItemIdList QmdController::itemIds(const QmdIndex &parent) const
{
    return readLocked([&] { return QmdDirectModelInterface::itemIds(parent); });
}

QStringList QmdController::keys(const QmdIndex &parent) const
{
    return readLocked([&] { return QmdDirectModelInterface::keys(parent); });
}

QList<QmdRequestId> QmdController::undoRedoRequestIds() const
{
    return readLocked([&] { return m_undoRedoRequestIds; });
}

// ---------------------------------------------------------------------------
// Requests

QmdRequestId QmdController::requestSetUndoRedoLimit(int limit)
{
    // The limit and the clean-state mark are requested with the NoUndo flag, so neither becomes an
    // undo step.
    return runRequest({Qmd::NoUndo, tr("Undo/Redo Limit"), 0}, [&] { model()->setUndoRedoLimit(limit); });
}

QmdRequestId QmdController::requestMarkAsCleanState()
{
    return runRequest({Qmd::NoUndo, tr("Mark Clean State"), 0}, [&] { model()->markAsCleanState(); });
}

QmdRequestId QmdController::requestRedo()
{
    const QmdRequestId rid = nextRequestId();
    beginRequest(rid, Qmd::NoUndo, tr("Redo"));
    // The id is listed while the write lock is still held. Readers of undoRedoRequestIds therefore
    // see it before its model signals are relayed.
    m_undoRedoRequestIds.append(rid);
    // Merged binding writes made after an undo or redo start a new request id, so they do not join
    // a step made before it.
    startNewMergedSteps();
    model()->redo();
    // endRequest closes the model's request, releases the write lock and hands back the same id.
    return endRequest(rid);
}

QmdRequestId QmdController::requestUndo()
{
    const QmdRequestId rid = nextRequestId();
    beginRequest(rid, Qmd::NoUndo, tr("Undo"));
    m_undoRedoRequestIds.append(rid);
    startNewMergedSteps();
    model()->undo();
    return endRequest(rid);
}

QmdRequestId QmdController::requestAddData(const QList<QVariant> &data, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { addData(data, parent); });
}

QmdRequestId QmdController::requestSetData(const QHash<QmdIndex, QVariant> &pairs, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setData(pairs); });
}

QmdRequestId QmdController::requestSetData(const QHash<QString, QVariant> &pairs, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setData(pairs, parent); });
}

QmdRequestId QmdController::requestSetData(const QHash<QmdItemId, QVariant> &pairs, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setData(pairs, parent); });
}

QmdRequestId QmdController::requestSetDataIfInvalid(const QString &key, const QVariant &fallbackData,
                                                    const QmdIndex &parent, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setDataIfInvalid(key, fallbackData, parent); });
}

QmdRequestId QmdController::requestSetDataIfInvalid(QmdItemId id, const QVariant &fallbackData,
                                                    const QmdIndex &parent, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setDataIfInvalid(id, fallbackData, parent); });
}

QmdRequestId QmdController::requestAddTypes(const QList<Qmd::ContainerType> &types, const QmdIndex &parent,
                                            const QmdRequestOptions &options)
{
    return runRequest(options, [&] { model()->addTypes(types, parent); });
}

QmdRequestId QmdController::requestSetTypes(const QHash<QmdIndex, Qmd::ContainerType> &pairs,
                                            const QmdRequestOptions &options)
{
    return runRequest(options, [&] { model()->setTypes(pairs); });
}

QmdRequestId QmdController::requestSetTypes(const QHash<QString, Qmd::ContainerType> &pairs,
                                            const QmdIndex &parent, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { model()->setTypes(pairs, parent); });
}

QmdRequestId QmdController::requestSetTypes(const QHash<QmdItemId, Qmd::ContainerType> &pairs,
                                            const QmdIndex &parent, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { model()->setTypes(pairs, parent); });
}

QmdRequestId QmdController::requestSetTypeIfInvalid(const QString &key, Qmd::ContainerType fallbackType,
                                                    const QmdIndex &parent, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setTypeIfInvalid(key, fallbackType, parent); });
}

QmdRequestId QmdController::requestSetTypeIfInvalid(QmdItemId id, Qmd::ContainerType fallbackType,
                                                    const QmdIndex &parent, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setTypeIfInvalid(id, fallbackType, parent); });
}

QmdRequestId QmdController::requestRemove(const QmdIndexList &indexes, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { model()->remove(indexes); });
}

QmdRequestId QmdController::requestRemove(const QStringList &keys, const QmdIndex &parent,
                                          const QmdRequestOptions &options)
{
    return runRequest(options, [&] { model()->remove(keys, parent); });
}

QmdRequestId QmdController::requestRemove(const QmdItemIdList &idList, const QmdIndex &parent,
                                          const QmdRequestOptions &options)
{
    return runRequest(options, [&] { model()->remove(idList, parent); });
}

QmdRequestId QmdController::requestClear(const QmdIndex &parent, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { model()->clear(parent); });
}

// Shorter forms: the default undo text of the family, and the root.

QmdRequestId QmdController::requestAddData(const QList<QVariant> &data, const QmdIndex &parent)
{
    return requestAddData(data, parent, defaultOptions(tr("Add Data")));
}

QmdRequestId QmdController::requestAddData(const QList<QVariant> &data)
{
    return requestAddData(data, QmdIndex());
}

QmdRequestId QmdController::requestSetData(const QHash<QmdIndex, QVariant> &pairs)
{
    return requestSetData(pairs, defaultOptions(tr("Set Data")));
}

QmdRequestId QmdController::requestSetData(const QHash<QString, QVariant> &pairs, const QmdIndex &parent)
{
    return requestSetData(pairs, parent, defaultOptions(tr("Set Data")));
}

QmdRequestId QmdController::requestSetData(const QHash<QString, QVariant> &pairs)
{
    return requestSetData(pairs, QmdIndex());
}

QmdRequestId QmdController::requestSetData(const QHash<QmdItemId, QVariant> &pairs, const QmdIndex &parent)
{
    return requestSetData(pairs, parent, defaultOptions(tr("Set Data")));
}

QmdRequestId QmdController::requestSetData(const QHash<QmdItemId, QVariant> &pairs)
{
    return requestSetData(pairs, QmdIndex());
}

QmdRequestId QmdController::requestSetDataIfInvalid(const QString &key, const QVariant &fallbackData,
                                                    const QmdIndex &parent)
{
    return requestSetDataIfInvalid(key, fallbackData, parent, defaultOptions(tr("Set Data If Invalid")));
}

QmdRequestId QmdController::requestSetDataIfInvalid(const QString &key, const QVariant &fallbackData)
{
    return requestSetDataIfInvalid(key, fallbackData, QmdIndex());
}

QmdRequestId QmdController::requestSetDataIfInvalid(QmdItemId id, const QVariant &fallbackData,
                                                    const QmdIndex &parent)
{
    return requestSetDataIfInvalid(id, fallbackData, parent, defaultOptions(tr("Set Data If Invalid")));
}

QmdRequestId QmdController::requestSetDataIfInvalid(QmdItemId id, const QVariant &fallbackData)
{
    return requestSetDataIfInvalid(id, fallbackData, QmdIndex());
}

QmdRequestId QmdController::requestAddTypes(const QList<Qmd::ContainerType> &types, const QmdIndex &parent)
{
    return requestAddTypes(types, parent, defaultOptions(tr("Add Types")));
}

QmdRequestId QmdController::requestAddTypes(const QList<Qmd::ContainerType> &types)
{
    return requestAddTypes(types, QmdIndex());
}

QmdRequestId QmdController::requestSetTypes(const QHash<QmdIndex, Qmd::ContainerType> &pairs)
{
    return requestSetTypes(pairs, defaultOptions(tr("Set Types")));
}

QmdRequestId QmdController::requestSetTypes(const QHash<QString, Qmd::ContainerType> &pairs,
                                            const QmdIndex &parent)
{
    return requestSetTypes(pairs, parent, defaultOptions(tr("Set Types")));
}

QmdRequestId QmdController::requestSetTypes(const QHash<QString, Qmd::ContainerType> &pairs)
{
    return requestSetTypes(pairs, QmdIndex());
}

QmdRequestId QmdController::requestSetTypes(const QHash<QmdItemId, Qmd::ContainerType> &pairs,
                                            const QmdIndex &parent)
{
    return requestSetTypes(pairs, parent, defaultOptions(tr("Set Types")));
}

QmdRequestId QmdController::requestSetTypes(const QHash<QmdItemId, Qmd::ContainerType> &pairs)
{
    return requestSetTypes(pairs, QmdIndex());
}

QmdRequestId QmdController::requestSetTypeIfInvalid(const QString &key, Qmd::ContainerType fallbackType,
                                                    const QmdIndex &parent)
{
    return requestSetTypeIfInvalid(key, fallbackType, parent, defaultOptions(tr("Set Type If Invalid")));
}

QmdRequestId QmdController::requestSetTypeIfInvalid(const QString &key, Qmd::ContainerType fallbackType)
{
    return requestSetTypeIfInvalid(key, fallbackType, QmdIndex());
}

QmdRequestId QmdController::requestSetTypeIfInvalid(QmdItemId id, Qmd::ContainerType fallbackType,
                                                    const QmdIndex &parent)
{
    return requestSetTypeIfInvalid(id, fallbackType, parent, defaultOptions(tr("Set Type If Invalid")));
}

QmdRequestId QmdController::requestSetTypeIfInvalid(QmdItemId id, Qmd::ContainerType fallbackType)
{
    return requestSetTypeIfInvalid(id, fallbackType, QmdIndex());
}

QmdRequestId QmdController::requestRemove(const QmdIndexList &indexes)
{
    return requestRemove(indexes, defaultOptions(tr("Remove")));
}

QmdRequestId QmdController::requestRemove(const QStringList &keys, const QmdIndex &parent)
{
    return requestRemove(keys, parent, defaultOptions(tr("Remove")));
}

QmdRequestId QmdController::requestRemove(const QStringList &keys)
{
    return requestRemove(keys, QmdIndex());
}

QmdRequestId QmdController::requestRemove(const QmdItemIdList &idList, const QmdIndex &parent)
{
    return requestRemove(idList, parent, defaultOptions(tr("Remove")));
}

QmdRequestId QmdController::requestRemove(const QmdItemIdList &idList)
{
    return requestRemove(idList, QmdIndex());
}

QmdRequestId QmdController::requestClear(const QmdIndex &parent)
{
    return requestClear(parent, defaultOptions(tr("Clear")));
}

QmdRequestId QmdController::requestClear()
{
    return requestClear(QmdIndex());
}

// Single entries.

QmdRequestId QmdController::requestAddData(const QVariant &data, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    // The single-entry forms run the same way as the list forms, through runRequest with the
    // caller's options.
    return runRequest(options, [&] { addData(data, parent); });
}

QmdRequestId QmdController::requestAddData(const QVariant &data, const QmdIndex &parent)
{
    return requestAddData(data, parent, defaultOptions(tr("Add Data")));
}

QmdRequestId QmdController::requestAddData(const QVariant &data)
{
    return requestAddData(data, QmdIndex());
}

QmdRequestId QmdController::requestSetData(QmdItemId id, const QVariant &data, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setData(id, data, parent); });
}

QmdRequestId QmdController::requestSetData(QmdItemId id, const QVariant &data, const QmdIndex &parent)
{
    return requestSetData(id, data, parent, defaultOptions(tr("Set Data")));
}

QmdRequestId QmdController::requestSetData(QmdItemId id, const QVariant &data)
{
    return requestSetData(id, data, QmdIndex());
}

QmdRequestId QmdController::requestSetData(const QString &key, const QVariant &data, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setData(key, data, parent); });
}

QmdRequestId QmdController::requestSetData(const QString &key, const QVariant &data, const QmdIndex &parent)
{
    return requestSetData(key, data, parent, defaultOptions(tr("Set Data")));
}

QmdRequestId QmdController::requestSetData(const QString &key, const QVariant &data)
{
    return requestSetData(key, data, QmdIndex());
}

QmdRequestId QmdController::requestSetData(const QmdIndex &index, const QVariant &data,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setData(index, data); });
}

QmdRequestId QmdController::requestSetData(const QmdIndex &index, const QVariant &data)
{
    return requestSetData(index, data, defaultOptions(tr("Set Data")));
}

QmdRequestId QmdController::requestSetRoot(const QVariant &data, const QmdRequestOptions &options)
{
    // The root is the entry at the null index, so setting it takes the same path as any indexed
    // setData.
    return requestSetData(QmdIndex(), data, options);
}

QmdRequestId QmdController::requestSetRoot(const QVariant &data)
{
    return requestSetRoot(data, defaultOptions(tr("Set Root")));
}

QmdRequestId QmdController::requestAddType(Qmd::ContainerType type, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { addType(type, parent); });
}

QmdRequestId QmdController::requestAddType(Qmd::ContainerType type, const QmdIndex &parent)
{
    return requestAddType(type, parent, defaultOptions(tr("Add Type")));
}

QmdRequestId QmdController::requestAddType(Qmd::ContainerType type)
{
    return requestAddType(type, QmdIndex());
}

QmdRequestId QmdController::requestSetType(QmdItemId id, Qmd::ContainerType type, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setType(id, type, parent); });
}

QmdRequestId QmdController::requestSetType(QmdItemId id, Qmd::ContainerType type, const QmdIndex &parent)
{
    return requestSetType(id, type, parent, defaultOptions(tr("Set Type")));
}

QmdRequestId QmdController::requestSetType(QmdItemId id, Qmd::ContainerType type)
{
    return requestSetType(id, type, QmdIndex());
}

QmdRequestId QmdController::requestSetType(const QString &key, Qmd::ContainerType type, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setType(key, type, parent); });
}

QmdRequestId QmdController::requestSetType(const QString &key, Qmd::ContainerType type, const QmdIndex &parent)
{
    return requestSetType(key, type, parent, defaultOptions(tr("Set Type")));
}

QmdRequestId QmdController::requestSetType(const QString &key, Qmd::ContainerType type)
{
    return requestSetType(key, type, QmdIndex());
}

QmdRequestId QmdController::requestSetType(const QmdIndex &index, Qmd::ContainerType type,
                                           const QmdRequestOptions &options)
{
    return runRequest(options, [&] { setType(index, type); });
}

QmdRequestId QmdController::requestSetType(const QmdIndex &index, Qmd::ContainerType type)
{
    return requestSetType(index, type, defaultOptions(tr("Set Type")));
}

QmdRequestId QmdController::requestSetRootType(Qmd::ContainerType type, const QmdRequestOptions &options)
{
    // As with the root's data, the root's type is set at the null index.
    return requestSetType(QmdIndex(), type, options);
}

QmdRequestId QmdController::requestSetRootType(Qmd::ContainerType type)
{
    return requestSetRootType(type, defaultOptions(tr("Set Root Type")));
}

QmdRequestId QmdController::requestRemove(QmdItemId id, const QmdIndex &parent, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { remove(id, parent); });
}

QmdRequestId QmdController::requestRemove(QmdItemId id, const QmdIndex &parent)
{
    return requestRemove(id, parent, defaultOptions(tr("Remove")));
}

QmdRequestId QmdController::requestRemove(QmdItemId id)
{
    return requestRemove(id, QmdIndex());
}

QmdRequestId QmdController::requestRemove(const QString &key, const QmdIndex &parent,
                                          const QmdRequestOptions &options)
{
    return runRequest(options, [&] { remove(key, parent); });
}

QmdRequestId QmdController::requestRemove(const QString &key, const QmdIndex &parent)
{
    return requestRemove(key, parent, defaultOptions(tr("Remove")));
}

QmdRequestId QmdController::requestRemove(const QString &key)
{
    return requestRemove(key, QmdIndex());
}

QmdRequestId QmdController::requestRemove(const QmdIndex &index, const QmdRequestOptions &options)
{
    return runRequest(options, [&] { remove(index); });
}

QmdRequestId QmdController::requestRemove(const QmdIndex &index)
{
    return requestRemove(index, defaultOptions(tr("Remove")));
}

// ---------------------------------------------------------------------------
// Property binding

void QmdController::bindGroups(QObject *object, const char *property, const char *notifySignal,
                               QVector<KeyGroup> &&keys, const QVariant &defaultValue, const QVariant &mixedValue,
                               const QString &undoText, Qmd::RequestFlags flags)
{
    // A property bound again replaces its old binding instead of adding a second one. The full
    // unbind also resets the property, which is shown again just below.
    unbind(object, property);

    for (KeyGroup &group : keys) {
        // Parents are kept sorted so that scheduleBoundObjectUpdates can find them by binary
        // search.
        if (!std::is_sorted(group.parents.cbegin(), group.parents.cend(), parentsBefore))
            std::sort(group.parents.begin(), group.parents.end(), parentsBefore);
    }
    Binding binding{QByteArray(property), normalisedSignal(notifySignal), std::move(keys), defaultValue, mixedValue,
                    undoText, flags};
    bool first;
    {
        WriteLocker lock(this);
        // Recorded before the insert: only an object that had no binding yet gets its destroyed
        // connection.
        first = !m_bindings.contains(object);
        for (const KeyGroup &group : qAsConst(binding.keys)) {
            // Each key lists the objects bound to it, so a change to one key only looks at those
            // objects.
            for (const QString &key : group.keys)
                m_objectsByKey[key].insert(object);
        }
        m_bindings.insert(object, binding);
    }
    // Showing the value also connects the notify signal, through showBoundValue.
    updateBoundObject(object, property);
    if (first)
        connect(object, &QObject::destroyed, this, qOverload<QObject *>(&QmdController::unbindForDeletion),
                Qt::UniqueConnection);
}

void QmdController::bind(QObject *object, const char *property, const char *notifySignal,
                         const QHash<QmdIndex, QSet<QString>> &keys, const QVariant &defaultValue,
                         const QVariant &mixedValue, const QString &undoText, Qmd::RequestFlags flags)
{
    // Parents with the same keys, as a selection's are, make one group.
    QVector<KeyGroup> groups;
    // Example: parents A and B both map to {x, y}, and C maps to {x}. That gives two groups, [A,
    // B] with {x, y} and [C] with {x}. The parents' order follows the hash's iteration and is
    // sorted later in bindGroups.
    QHash<QSet<QString>, int> groupOfKeys;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        auto group = groupOfKeys.constFind(it.value());
        if (group == groupOfKeys.cend()) {
            group = groupOfKeys.insert(it.value(), groups.size());
            groups.append(KeyGroup{{}, it.value()});
        }
        groups[*group].parents.append(it.key());
    }
    bindGroups(object, property, notifySignal, std::move(groups), defaultValue, mixedValue, undoText, flags);
}

void QmdController::bind(QObject *object, const char *property, const char *notifySignal,
                         const QHash<QmdIndex, QStringList> &keys, const QVariant &defaultValue,
                         const QVariant &mixedValue, const QString &undoText, Qmd::RequestFlags flags)
{
    QHash<QmdIndex, QSet<QString>> sets;
    sets.reserve(keys.size());
    // Duplicate keys within one list collapse into one entry of the set.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        sets.insert(it.key(), QSet<QString>(it.value().cbegin(), it.value().cend()));
    bind(object, property, notifySignal, sets, defaultValue, mixedValue, undoText, flags);
}

void QmdController::bind(QObject *object, const char *property, const char *notifySignal, const QString &key,
                         const QmdIndex &parent, const QVariant &defaultValue, const QVariant &mixedValue,
                         const QString &undoText, Qmd::RequestFlags flags)
{
    bindGroups(object, property, notifySignal, {KeyGroup{{parent}, {key}}}, defaultValue, mixedValue, undoText,
               flags);
}

void QmdController::bind(QObject *object, const char *property, const char *notifySignal, const QString &key,
                         const QVector<QmdIndex> &parents, const QVariant &defaultValue, const QVariant &mixedValue,
                         const QString &undoText, Qmd::RequestFlags flags)
{
    bindGroups(object, property, notifySignal, {KeyGroup{parents, {key}}}, defaultValue, mixedValue, undoText,
               flags);
}

void QmdController::bind(const QVector<PropertyBinding> &bindings, const QVector<QmdIndex> &parents)
{
    // The parents are sorted once and shared by every binding of the batch.
    QVector<QmdIndex> sorted = parents;
    if (!std::is_sorted(sorted.cbegin(), sorted.cend(), parentsBefore))
        std::sort(sorted.begin(), sorted.end(), parentsBefore);
    QVector<Binding> made;
    made.reserve(bindings.size());
    for (const PropertyBinding &b : bindings) {
        // Each property is unbound first, as in bindGroups, so a rebinding replaces the old one.
        unbind(b.object, b.property);
        // Each binding gets a single group with the shared parents and exactly one key, which is
        // the shape boundValues relies on.
        made.append(Binding{QByteArray(b.property), normalisedSignal(b.notifySignal), {KeyGroup{sorted, {b.key}}},
                            b.defaultValue, b.mixedValue, b.undoText, b.flags});
    }
    QVector<bool> first(bindings.size());
    QVector<QVariant> shown;
    {
        WriteLocker lock(this);
        for (int i = 0; i < bindings.size(); ++i) {
            QObject *object = bindings[i].object;
            first[i] = !m_bindings.contains(object);
            // Several bindings of one object each add a value under that object in m_bindings.
            m_objectsByKey[bindings[i].key].insert(object);
            m_bindings.insert(object, made[i]);
        }
    }
    {
        // Read as updateBoundObject() reads: under the read lock only.
        ReadLocker lock(this);
        // All bindings are read together, so the model is asked once per parent rather than once
        // per binding and parent.
        shown = boundValues(made, sorted);
    }
    for (int i = 0; i < bindings.size(); ++i) {
        QObject *object = bindings[i].object;
        // Shown outside the lock, because writing a property runs the object's code.
        showBoundValue(object, made[i], shown[i]);
        if (first[i])
            connect(object, &QObject::destroyed, this, qOverload<QObject *>(&QmdController::unbindForDeletion),
                    Qt::UniqueConnection);
    }
}

// Gives the strict ordering that std::sort and std::binary_search need. Indexes that compare equal
// under operator== are never before one another, so a search finds an equal parent. std::less
// gives pointers a total order even when they point to unrelated objects.
bool QmdController::parentsBefore(const QmdIndex &a, const QmdIndex &b)
{
    // Every field operator== compares but the reserved one, which is null.
    if (a.holderSerial() != b.holderSerial())
        return a.holderSerial() < b.holderSerial();
    if (a.holder() != b.holder())
        return std::less<const void *>()(a.holder(), b.holder());
    if (a.itemId() != b.itemId())
        return a.itemId() < b.itemId();
    if (a.key() != b.key())
        return a.key() < b.key();
    return std::less<const void *>()(a.model(), b.model());
}

// Walks every key of every parent and asks for the container type only for the first entry. As
// soon as any later value differs from the first, the result is mixedValue. Otherwise the first
// value is the result when it is plain, and defaultValue when it is a container or when no entry
// exists. Example: A.x = 3 and B.x = 3 give 3; B.x = 4 gives mixedValue; if A.x is a container and
// B matches it, defaultValue.
QVariant QmdController::boundValue(const Binding &binding) const
{
    bool first = true;
    bool firstIsPlain = false;
    QVariant candidate;
    const QmdModel *source = model();
    for (const KeyGroup &group : binding.keys) {
        for (const QmdIndex &parent : group.parents) {
            for (const QString &key : group.keys) {
                Qmd::ContainerType type = Qmd::NoContainer;
                const QVariant value = source->entryData(key, parent, first ? &type : nullptr);
                if (first) {
                    candidate = value;
                    firstIsPlain = type == Qmd::NoContainer;
                    first = false;
                } else if (value != candidate) {
                    return binding.mixedValue;
                }
            }
        }
    }
    return !first && firstIsPlain ? candidate : binding.defaultValue;
}

QVector<QVariant> QmdController::boundValues(const QVector<Binding> &bindings, const QVector<QmdIndex> &parents) const
{
    const QmdModel *source = model();
    QVector<QVariant> shown;
    shown.reserve(bindings.size());
    // With no model or no parents, every binding shows its default value.
    if (!source || parents.isEmpty()) {
        for (const Binding &binding : bindings)
            shown.append(binding.defaultValue);
        return shown;
    }
    // Each binding as boundValue() reads it: the first parent's value, shown
    // when plain, until a later parent's differs. A binding found mixed is
    // read no more.
    const int count = bindings.size();
    QVector<QString> keys;
    keys.reserve(count);
    for (const Binding &binding : bindings)
        keys.append(*binding.keys.constFirst().keys.cbegin());
    QVector<QVariant> candidates(count);
    QVector<Qmd::ContainerType> firstTypes(count);
    // The first parent supplies each binding's candidate value and its type, in binding order.
    source->entriesData(keys, parents.constFirst(), candidates.data(), firstTypes.data());
    QVector<bool> mixed(count, false);
    QVector<int> open(count);
    // The bindings still being read, by position; a binding found mixed leaves this list.
    std::iota(open.begin(), open.end(), 0);
    QVector<QVariant> values(count);
    QVector<Qmd::ContainerType> types(count);
    // Stops early once every binding is mixed.
    for (int p = 1; p < parents.size() && !open.isEmpty(); ++p) {
        // Only the keys still open are read, so values[j] belongs to open[j].
        source->entriesData(keys, parents[p], values.data(), types.data());
        int kept = 0;
        // Compacts keys and open in place. Example: with bindings 0, 1 and 2 open, if binding 1
        // differs at this parent, open becomes [0, 2] and keys [k0, k2].
        for (int j = 0; j < open.size(); ++j) {
            if (values[j] != candidates[open[j]]) {
                mixed[open[j]] = true;
                continue;
            }
            if (kept != j) {
                keys[kept] = keys[j];
                open[kept] = open[j];
            }
            ++kept;
        }
        keys.resize(kept);
        open.resize(kept);
    }
    // Same rule as boundValue: mixed first, then the candidate if it is plain, otherwise the
    // default.
    for (int i = 0; i < count; ++i) {
        const Binding &binding = bindings[i];
        shown.append(mixed[i] ? binding.mixedValue
                              : firstTypes[i] == Qmd::NoContainer ? candidates[i] : binding.defaultValue);
    }
    return shown;
}

void QmdController::updateBoundObject(QObject *obj, const char *objProperty)
{
    QList<std::pair<Binding, QVariant>> shown;
    {
        ReadLocker lock(this);
        const auto bindings = m_bindings.values(obj);
        for (const Binding &binding : bindings) {
            // A null property name updates every binding of the object.
            if (objProperty && binding.propertyName != objProperty)
                continue;
            shown.append({binding, model() ? boundValue(binding) : binding.defaultValue});
        }
    }
    // The values are computed under the read lock, and the properties are written after it is
    // released.
    for (const auto &entry : qAsConst(shown))
        showBoundValue(obj, entry.first, entry.second);
}

void QmdController::showBoundValue(QObject *obj, const Binding &binding, const QVariant &value)
{
    // The property is written with the notify signal disconnected, so that
    // showing the document never writes into it.
    if (!binding.notifySignal.isEmpty() && m_connectedSignals.contains(obj, binding.notifySignal)) {
        // While disconnected, the property write cannot call onBoundObjectSignalled and send the
        // shown value back into the model.
        stopListening(obj, binding.notifySignal);
        m_connectedSignals.remove(obj, binding.notifySignal);
    }
    // Writing only when the value differs spares the object needless property code.
    if (obj->property(binding.propertyName.constData()) != value)
        obj->setProperty(binding.propertyName.constData(), value);
    // Reconnects the signal, or connects it for the first time on a new binding.
    // m_connectedSignals records it once per object and signal.
    if (!binding.notifySignal.isEmpty() && !m_connectedSignals.contains(obj, binding.notifySignal)) {
        listenTo(obj, binding.notifySignal);
        m_connectedSignals.insert(obj, binding.notifySignal);
    }
}

void QmdController::updateBoundObject(QObject *obj)
{
    updateBoundObject(obj, nullptr);
}

void QmdController::onBoundObjectSignalled()
{
    // The object whose notify signal fired, because listenTo routes every bound signal to this one
    // slot.
    QObject *object = sender();
    WriteLocker lock(this);
    // A signal that arrives after the object was unbound is ignored.
    if (!object || !m_bindings.contains(object))
        return;
    QmdRequestId rid;
    const auto merged = m_mergedWrites.find(object);
    // Without merging, every signal makes a fresh request. With merging, the first signal after
    // merging started (or after an undo or redo) takes a new id, and the signals after it reuse
    // that id.
    if (merged == m_mergedWrites.end()) {
        rid = nextRequestId();
    } else {
        if (!*merged)
            *merged = nextRequestId();
        rid = *merged;
    }
    // The record of the object's last own write is replaced and filled again by writeBinding.
    OwnWrite &own = m_ownWrites[object];
    own.rid = rid;
    own.values.clear();
    const auto bindings = m_bindings.values(object);
    // The slot cannot tell which signal fired, so every binding of the object is written back.
    // Values that did not change are skipped inside writeBinding.
    for (const Binding &binding : bindings)
        writeBinding(object, binding, rid);
}

void QmdController::writeBinding(QObject *object, const Binding &binding, QmdRequestId rid)
{
    const QVariant shown = object->property(binding.propertyName.constData());
    // An invalid value, such as the value of a property the object lacks, writes nothing.
    if (!shown.isValid())
        return;
    // Compared as it will be stored, so that text cleaned before does not
    // count as a change; the object then shows what the document holds. A
    // value the user changed enters as input, without the controls a file
    // may hold; one left as it was keeps those its file gave it.
    const QVariant kept = QmdStorableText::cleaned(shown);
    const QVariant value = QmdStorableText::cleanedInput(shown);
    // The value the document will hold, kept so that showsOwnWrite can compare it when the request
    // finishes.
    m_ownWrites[object].values.insert(binding.propertyName, value);
    // When cleaning changed the text, the object is refreshed later to show the stored form.
    // QPointer and the still-bound check cover an object destroyed or unbound before the queued
    // call runs.
    if (value != shown) {
        QMetaObject::invokeMethod(
            this,
            [this, guarded = QPointer<QObject>(object)] {
                if (guarded && readLocked([&] { return m_bindings.contains(guarded.data()); }))
                    updateBoundObject(guarded.data());
            },
            Qt::QueuedConnection);
    }
    bool opened = false;
    for (const KeyGroup &group : binding.keys) {
        for (const QmdIndex &parent : group.parents) {
            // Writing a value that is already there would only make an empty
            // undo step and mark the document modified.
            QHash<QString, QVariant> changed;
            for (const QString &key : group.keys) {
                const QVariant stored = QmdDirectModelInterface::data(key, parent);
                // Example: the model holds "a" and the object shows "a", so both compare equal and
                // nothing is written for that key.
                if (stored != value && stored != kept)
                    changed.insert(key, value);
            }
            if (changed.isEmpty())
                continue;
            // The request opens only at the first real change, so a write that changes nothing
            // makes no request. Every parent that does change shares this one request.
            if (!opened) {
                openModelRequest(rid, binding.flags, binding.undoText);
                opened = true;
            }
            setData(changed, parent);
        }
    }
    // The request opened above is always closed before returning.
    if (opened)
        closeModelRequest();
}

void QmdController::mergeBindingWrites(QObject *object)
{
    WriteLocker lock(this);
    // Only bound objects merge. Id 0 means an id is given at the next signal, and calling this
    // again starts a new merged step.
    if (m_bindings.contains(object))
        m_mergedWrites.insert(object, 0);
}

void QmdController::startNewMergedSteps()
{
    // Every merged object waits for a new id. Called within the write lock that requestUndo and
    // requestRedo hold.
    for (QmdRequestId &rid : m_mergedWrites)
        rid = 0;
}

void QmdController::scheduleBoundObjectUpdates(const QmdIndex &parent, const QStringList &keys, QmdRequestId rid)
{
    WriteLocker lock(this);
    // Runs once for every changed entry of a large edit: nothing here may
    // copy the bindings or look at those of other keys.
    for (const QString &key : keys) {
        const auto found = m_objectsByKey.constFind(key);
        if (found == m_objectsByKey.cend())
            continue;
        for (QObject *object : found.value()) {
            // An object is scheduled at most once per request, so the finish handler refreshes it
            // once.
            if (m_pendingUpdates.contains(rid, object))
                continue;
            // Walks only this object's bindings, as a range of equal keys in the multi-hash.
            for (auto binding = m_bindings.constFind(object); binding != m_bindings.cend() && binding.key() == object;
                 ++binding) {
                // The binding must name the key and list the changed parent. The binary search
                // relies on the sorting done in bindGroups and bind.
                if (std::any_of(binding->keys.cbegin(), binding->keys.cend(), [&](const KeyGroup &group) {
                        return group.keys.contains(key)
                               && std::binary_search(group.parents.cbegin(), group.parents.cend(), parent,
                                                     parentsBefore);
                    })) {
                    m_pendingUpdates.insert(rid, object);
                    break;
                }
            }
        }
    }
}

void QmdController::unbind(QObject *obj, const char *objProperty, QmdController::UnbindActions actions)
{
    WriteLocker lock(this);
    const QList<Binding> all = m_bindings.values(obj);
    QList<Binding> kept;
    QList<Binding> undone;
    // A null property name selects every binding of the object.
    for (const Binding &binding : all) {
        if (!objProperty || binding.propertyName == objProperty)
            undone.append(binding);
        else
            kept.append(binding);
    }
    // Nothing is bound under that name, so nothing is reset or disconnected.
    if (undone.isEmpty())
        return;
    const bool removing = actions.testFlag(UnbindRemoveBinding);

    if (actions.testFlag(UnbindDisconnect)) {
        for (const Binding &binding : qAsConst(undone)) {
            // Another binding listening to the same signal keeps it.
            const QByteArray &signal = binding.notifySignal;
            // A signal that is empty or not connected needs nothing undone.
            if (signal.isEmpty() || !m_connectedSignals.contains(obj, signal))
                continue;
            if (std::any_of(kept.cbegin(), kept.cend(),
                            [&](const Binding &other) { return other.notifySignal == signal; }))
                continue;
            stopListening(obj, signal);
            m_connectedSignals.remove(obj, signal);
        }
    }

    if (actions.testFlag(UnbindResetProperty) && obj) {
        // Signals are blocked so that resetting the property does not fire the notify signal. A
        // still-connected signal would otherwise write the default back into the model.
        const bool wasBlocked = obj->blockSignals(true);
        for (const Binding &binding : qAsConst(undone))
            obj->setProperty(binding.propertyName.constData(), binding.defaultValue);
        obj->blockSignals(wasBlocked);
    }

    // Without UnbindRemoveBinding the bindings stay, and so do their key entries and bookkeeping.
    if (!removing)
        return;
    // The object's entries are removed as a whole, and the kept ones are put back.
    m_bindings.remove(obj);
    for (const Binding &binding : qAsConst(kept))
        m_bindings.insert(obj, binding);
    // The object stays listed under a key that a kept binding uses.
    const auto keptUses = [&](const QString &key) {
        return std::any_of(kept.cbegin(), kept.cend(), [&](const Binding &other) {
            return std::any_of(other.keys.cbegin(), other.keys.cend(),
                               [&](const KeyGroup &group) { return group.keys.contains(key); });
        });
    };
    for (const Binding &binding : qAsConst(undone)) {
        for (const KeyGroup &group : binding.keys) {
            for (const QString &key : group.keys) {
                auto objects = m_objectsByKey.find(key);
                // A key still used by a kept binding keeps the object.
                if (objects == m_objectsByKey.end() || keptUses(key))
                    continue;
                objects->remove(obj);
                if (objects->isEmpty())
                    m_objectsByKey.erase(objects);
            }
        }
    }
    if (kept.isEmpty()) {
        // Pending updates and signal bookkeeping go only with the last
        // binding: a kept binding still needs its update. The destroyed
        // notification goes too, unless the bindings stay, which would then
        // outlive the object.
        for (auto it = m_pendingUpdates.begin(); it != m_pendingUpdates.end();) {
            if (it.value() == obj)
                it = m_pendingUpdates.erase(it);
            else
                ++it;
        }
        // Removes every signal entry of the object at once.
        m_connectedSignals.remove(obj);
        m_mergedWrites.remove(obj);
        m_ownWrites.remove(obj);
        if (actions.testFlag(UnbindDisconnect))
            disconnect(obj, &QObject::destroyed, this, qOverload<QObject *>(&QmdController::unbindForDeletion));
    }
}

void QmdController::unbind(QObject *obj, const char *objProperty)
{
    // The full unbind: remove the binding, reset the property and disconnect.
    unbind(obj, objProperty, UnbindActions(UnbindRemoveBinding | UnbindResetProperty | UnbindDisconnect));
}

void QmdController::unbind(QObject *obj)
{
    unbind(obj, nullptr);
}

void QmdController::unbind(const QObjectList &objs, QmdController::UnbindActions actions)
{
    for (QObject *obj : objs)
        unbind(obj, nullptr, actions);
}

void QmdController::unbind(const QObjectList &objs)
{
    unbind(objs, UnbindActions(UnbindRemoveBinding | UnbindResetProperty | UnbindDisconnect));
}

void QmdController::unbindForDeletion(QObject *object)
{
    // Only the bindings are removed: the object is being destroyed, so its properties are not
    // reset. Its connections end with it.
    unbind(object, nullptr, UnbindRemoveBinding);
}

void QmdController::unbindForDeletion(const QObjectList &objects)
{
    for (QObject *object : objects)
        unbindForDeletion(object);
}

void QmdController::listenTo(QObject *object, const QByteArray &signal)
{
    // String-based, because the notify signal is only known as normalised text. UniqueConnection
    // keeps a repeated call from connecting twice.
    connect(object, signal.constData(), this, SLOT(onBoundObjectSignalled()), Qt::UniqueConnection);
}

void QmdController::stopListening(QObject *object, const QByteArray &signal)
{
    // Undoes only this connection; other connections of the object stay.
    disconnect(object, signal.constData(), this, SLOT(onBoundObjectSignalled()));
}
