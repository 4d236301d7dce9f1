/*
 * Keeps the state of the one open request and gives every model an empty history. It also answers
 * the batched queries through the subclass's own index, data, type and keys lookups, so a subclass
 * only overrides them to make them faster. beginRequest records the id, flags and undo text and
 * sets the status to 0. setRequestStatus may change the status while the request is open.
 * endRequest announces the request with both requestFinished signals and then returns to id 0, the
 * id that changes made outside a request would carry.
 */
#include "Qmd/QmdModel.h"

#include "Qmd/QmdDictionaryNode.h"

QmdModel::QmdModel(QObject *parent)
    : QObject(parent)
{
    // The controller receives these signals queued.
    qRegisterMetaType<QmdIndex>("QmdIndex");
    qRegisterMetaType<QmdItemIdList>("QmdItemIdList");
    qRegisterMetaType<QmdRequestId>("QmdRequestId");
    // Queued connections look argument types up by these names, so each string must match how the
    // type is spelled in the signal signatures.
    qRegisterMetaType<Qmd::RequestFlags>("Qmd::RequestFlags");
}

QmdModel::~QmdModel() = default;

void QmdModel::setRequestStatus(int status)
{
    // Whatever is set last before endRequest is what requestFinished reports; beginRequest starts
    // every request at 0.
    m_requestStatus = status;
}

void QmdModel::beginRequest(QmdRequestId rid, Qmd::RequestFlags flags, const QString &undoText)
{
    m_requestId = rid;
    m_requestFlags = flags;
    m_requestUndoText = undoText;
    m_requestStatus = 0;
}

void QmdModel::endRequest()
{
    // Both overloads go out while the request's members are still set, so a receiver connected to
    // either one sees the same id and flags.
    emit requestFinished(m_requestId, m_requestFlags, m_requestStatus);
    emit requestFinished(m_requestId, m_requestFlags);
    m_requestId = 0;
    m_requestFlags = {};
    m_requestUndoText.clear();
    m_requestStatus = 0;
}

int QmdModel::undoRedoLimit() const
{
    return m_undoRedoLimit;
}

void QmdModel::setUndoRedoLimit(int limit)
{
    m_undoRedoLimit = limit;
}

bool QmdModel::isAtCleanState() const
{
    return false;
}

void QmdModel::markAsCleanState()
{
}

int QmdModel::undoRedoCount() const
{
    return 0;
}

bool QmdModel::canRedo() const
{
    return false;
}

bool QmdModel::canUndo() const
{
    return false;
}

void QmdModel::clearUndoRedoHistory()
{
}

const QString &QmdModel::redoText() const
{
    static const QString none;
    return none;
}

const QString &QmdModel::undoText() const
{
    static const QString none;
    return none;
}

void QmdModel::setRunTimeData(const QHash<QString, QVariant> &values, const QmdIndex &parent)
{
    // The base model writes run-time data as an ordinary setData change, so its undo and key order
    // are those of setData.
    setData(values, parent);
}

void QmdModel::redo()
{
}

void QmdModel::undo()
{
}

QmdIndex QmdModel::createIndex(const QString &key, SpecialItem *holder) const
{
    // The lookups that create indexes are const, but an index holds a non-const model pointer.
    return QmdIndex(key, holder, const_cast<QmdModel *>(this));
}

QmdIndex QmdModel::createIndex(QmdItemId id, SpecialItem *holder) const
{
    return QmdIndex(id, holder, const_cast<QmdModel *>(this));
}

QVariant QmdModel::entryData(const QString &key, const QmdIndex &parent, Qmd::ContainerType *type) const
{
    const QmdIndex entry = index(key, parent);
    // The type is looked up only when the caller passes somewhere to put it.
    if (type)
        *type = this->type(entry);
    return data(entry);
}

QVector<QmdIndex> QmdModel::childIndexes(const QVector<QmdItemId> &ids, const QmdIndex &parent) const
{
    QVector<QmdIndex> found;
    found.reserve(ids.size());
    // Each call repeats the parent lookup; this is the cost a model avoids by overriding.
    for (QmdItemId id : ids)
        found.append(index(id, parent));
    return found;
}

void QmdModel::entriesData(const QVector<QString> &keys, const QmdIndex &parent, QVariant *values,
                           Qmd::ContainerType *types) const
{
    // Both arrays must hold keys.size() elements, and types must not be null, because its elements
    // are always passed on.
    for (int i = 0; i < keys.size(); ++i)
        values[i] = entryData(keys[i], parent, &types[i]);
}

QVariant QmdModel::childEntryData(QmdItemId id, const QString &key, const QmdIndex &parent) const
{
    const QmdIndex entry = index(id, parent);
    // A missing entry returns at once, without a key lookup under an invalid index.
    return entry.isValid() ? data(index(key, entry)) : QVariant();
}

QVector<QmdEntries> QmdModel::childEntries(const QVector<QmdItemId> &ids, const QmdIndex &parent) const
{
    QVector<QmdEntries> found;
    found.reserve(ids.size());
    for (const QmdIndex &entry : childIndexes(ids, parent)) {
        // Entries stay aligned with ids: for ids {3, 7, 9} with 7 missing, the second result is a
        // default QmdEntries.
        if (!entry.isValid() || type(entry) != Qmd::StrDict) {
            found.append(QmdEntries());
            continue;
        }
        QHash<QString, QVariant> values;
        for (const QString &key : keys(entry))
            values.insert(key, data(index(key, entry)));
        found.append(QmdEntries(values, 0));
    }
    return found;
}
