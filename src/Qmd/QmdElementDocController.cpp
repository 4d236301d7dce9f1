/*
 * Keeps a document whose root is a string-keyed dictionary holding an integer-keyed dictionary
 * under "Elements". Each element in it is a string-keyed dictionary with a "Type" entry. doReset
 * enforces that shape in a no-undo request and caches its index for addElement. The
 * received-change handlers turn model notifications about Elements into element signals, then let
 * the base class handle them as well.
 */
#include "Qmd/QmdElementDocController.h"

namespace {
const QString ElementsKey = QStringLiteral("Elements");
const QString TypeKey = QStringLiteral("Type");
} // namespace

QmdElementDocController::QmdElementDocController(QObject *parent)
    : QmdDocController(parent)
{
}

QmdElementDocController::~QmdElementDocController() = default;

void QmdElementDocController::doReset()
{
    // The base reset runs first; the shape is restored after it.
    QmdDocController::doReset();
    if (!model())
        return;
    const QmdRequestId rid = nextRequestId();
    beginRequest(rid, Qmd::NoUndo, tr("QmdElementDocController::Reset"));
    // The root is replaced only when it is not already a string-keyed dictionary, so a loaded
    // document of the right shape keeps its content.
    if (model()->type(QmdIndex()) != Qmd::StrDict)
        setType(QmdIndex(), Qmd::StrDict);
    setTypeIfInvalid(ElementsKey, Qmd::IntDict);
    // Cached only after the shape is ensured; addElement adds under this index.
    m_elements = QmdDirectModelInterface::index(ElementsKey);
    endRequest(rid);
}

QmdItemId QmdElementDocController::addElement(int type, const QHash<QString, QVariant> &data,
                                              const QHash<QString, Qmd::ContainerType> &types)
{
    const QmdItemId id = addType(Qmd::StrDict, m_elements);
    const QmdIndex element = QmdDirectModelInterface::index(id, m_elements);
    // When the model added nothing, the id from addType is returned with no data written.
    if (!element.isValid())
        return id;
    QHash<QString, QVariant> values = data;
    // Inserted after copying, so a "Type" key in data is overwritten by the type argument.
    values.insert(TypeKey, type);
    setData(values, element);
    if (!types.isEmpty())
        model()->setTypes(types, element);
    return id;
}

QmdIndex QmdElementDocController::currentElements() const
{
    // Looked up afresh on each call rather than taken from m_elements.
    return index(ElementsKey, QmdIndex());
}

bool QmdElementDocController::isElement(const QmdIndex &index) const
{
    // A missing `Elements` looks up as the default index, which is also
    // every entry's answer for "no parent": it must match nothing.
    const QmdIndex elements = currentElements();
    return elements.namesEntry() && parent(index) == elements;
}

void QmdElementDocController::receivedItemsChanged(const QmdIndex &parent, const QmdItemIdList &idList,
                                                   QmdRequestId rid)
{
    const QmdIndex elements = currentElements();
    // A change of item ids directly under Elements is reported as elementsAdded; the base handler
    // runs either way.
    if (elements.namesEntry() && parent == elements)
        emit elementsAdded(idList, rid);
    QmdDocController::receivedItemsChanged(parent, idList, rid);
}

void QmdElementDocController::receivedItemsRemoved(const QmdIndex &parent, const QmdItemIdList &idList,
                                                   QmdRequestId rid)
{
    const QmdIndex elements = currentElements();
    if (elements.namesEntry() && parent == elements)
        emit elementsRemoved(idList, rid);
    QmdDocController::receivedItemsRemoved(parent, idList, rid);
}

void QmdElementDocController::receivedItemsChanged(const QmdIndex &parent, const QStringList &keys,
                                                   QmdRequestId rid)
{
    // parent is the element itself, so its item id names the element whose keys changed.
    if (isElement(parent))
        emit elementDataChanged(parent.itemId(), keys, rid);
    QmdDocController::receivedItemsChanged(parent, keys, rid);
}

void QmdElementDocController::receivedItemsRemoved(const QmdIndex &parent, const QStringList &keys,
                                                   QmdRequestId rid)
{
    if (isElement(parent))
        emit elementDataRemoved(parent.itemId(), keys, rid);
    QmdDocController::receivedItemsRemoved(parent, keys, rid);
}
