/*
 * Forwards each call to the model held in m_model, turning single values into one-entry lists or
 * hashes so that the model's batch calls serve both forms. Every value added or set goes through
 * QmdStorableText::cleaned first; types, removals and lookups pass to the model unchanged. The
 * single add calls take the first id of the model's result. The IfInvalid variants look the entry
 * up on the model before deciding to write. Nothing here checks that a model is set.
 */
#include "Qmd/QmdDirectModelInterface.h"

#include "Qmd/QmdStorableText.h"

QmdDirectModelInterface::~QmdDirectModelInterface() = default;

void QmdDirectModelInterface::setModel(QmdModel *model)
{
    if (m_model != model)
        m_model = model;
}

QmdItemIdList QmdDirectModelInterface::addData(const QList<QVariant> &values, const QmdIndex &parent)
{
    // The whole list is cleaned before the model sees it, so each element is stored in its cleaned
    // form, in the given order.
    return m_model->addData(QmdStorableText::cleaned(values), parent);
}

QmdItemId QmdDirectModelInterface::addData(const QVariant &value, const QmdIndex &parent)
{
    const QmdItemIdList ids = m_model->addData(QList<QVariant>{QmdStorableText::cleaned(value)}, parent);
    // The model returns one id per value it added; an empty result means nothing was added, and 0
    // stands for that.
    return ids.isEmpty() ? 0 : ids.first();
}

QmdItemIdList QmdDirectModelInterface::addTypes(const QList<Qmd::ContainerType> &types, const QmdIndex &parent)
{
    return m_model->addTypes(types, parent);
}

QmdItemId QmdDirectModelInterface::addType(Qmd::ContainerType type, const QmdIndex &parent)
{
    // Like addData: a refused type gives an empty list and so the id 0.
    const QmdItemIdList ids = m_model->addTypes(QList<Qmd::ContainerType>{type}, parent);
    return ids.isEmpty() ? 0 : ids.first();
}

void QmdDirectModelInterface::setData(const QString &key, const QVariant &value, const QmdIndex &parent)
{
    // A one-entry hash lets the model's batch setData do the write; the value is cleaned like
    // every other written value.
    m_model->setData(QHash<QString, QVariant>{{key, QmdStorableText::cleaned(value)}}, parent);
}

void QmdDirectModelInterface::setData(QmdItemId id, const QVariant &value, const QmdIndex &parent)
{
    m_model->setData(QHash<QmdItemId, QVariant>{{id, QmdStorableText::cleaned(value)}}, parent);
}

void QmdDirectModelInterface::setData(const QmdIndex &index, const QVariant &value)
{
    m_model->setData(QHash<QmdIndex, QVariant>{{index, QmdStorableText::cleaned(value)}});
}

void QmdDirectModelInterface::setData(const QHash<QString, QVariant> &values, const QmdIndex &parent)
{
    m_model->setData(QmdStorableText::cleaned(values), parent);
}

void QmdDirectModelInterface::setData(const QHash<QmdItemId, QVariant> &values, const QmdIndex &parent)
{
    m_model->setData(QmdStorableText::cleaned(values), parent);
}

void QmdDirectModelInterface::setData(const QHash<QmdIndex, QVariant> &values)
{
    m_model->setData(QmdStorableText::cleaned(values));
}

void QmdDirectModelInterface::setDataIfInvalid(const QString &key, const QVariant &value, const QmdIndex &parent)
{
    // Only the lookup decides. A value written here still takes the cleaning path of setData.
    if (!m_model->index(key, parent).isValid())
        setData(key, value, parent);
}

void QmdDirectModelInterface::setDataIfInvalid(QmdItemId id, const QVariant &value, const QmdIndex &parent)
{
    if (!m_model->index(id, parent).isValid())
        setData(id, value, parent);
}

void QmdDirectModelInterface::setType(const QString &key, Qmd::ContainerType type, const QmdIndex &parent)
{
    m_model->setTypes(QHash<QString, Qmd::ContainerType>{{key, type}}, parent);
}

void QmdDirectModelInterface::setType(QmdItemId id, Qmd::ContainerType type, const QmdIndex &parent)
{
    m_model->setTypes(QHash<QmdItemId, Qmd::ContainerType>{{id, type}}, parent);
}

void QmdDirectModelInterface::setType(const QmdIndex &index, Qmd::ContainerType type)
{
    m_model->setTypes(QHash<QmdIndex, Qmd::ContainerType>{{index, type}});
}

void QmdDirectModelInterface::setTypeIfInvalid(const QString &key, Qmd::ContainerType type, const QmdIndex &parent)
{
    const QmdIndex entry = m_model->index(key, parent);
    // Writes when the entry is missing or holds another type. For example, an entry holding an
    // IntDict, asked for a StrDict, is replaced. An entry already of the asked type is left alone,
    // so its contents stay.
    if (!entry.isValid() || m_model->type(entry) != type)
        setType(key, type, parent);
}

void QmdDirectModelInterface::setTypeIfInvalid(QmdItemId id, Qmd::ContainerType type, const QmdIndex &parent)
{
    const QmdIndex entry = m_model->index(id, parent);
    if (!entry.isValid() || m_model->type(entry) != type)
        setType(id, type, parent);
}

void QmdDirectModelInterface::remove(const QString &key, const QmdIndex &parent)
{
    m_model->remove(QStringList{key}, parent);
}

void QmdDirectModelInterface::remove(QmdItemId id, const QmdIndex &parent)
{
    m_model->remove(QmdItemIdList{id}, parent);
}

void QmdDirectModelInterface::remove(const QmdIndex &index)
{
    m_model->remove(QmdIndexList{index});
}

QmdIndex QmdDirectModelInterface::index(const QString &key, const QmdIndex &parent) const
{
    return m_model->index(key, parent);
}

QmdIndex QmdDirectModelInterface::index(QmdItemId id, const QmdIndex &parent) const
{
    return m_model->index(id, parent);
}

QmdIndex QmdDirectModelInterface::parent(const QmdIndex &index) const
{
    return m_model->parent(index);
}

QmdIndexList QmdDirectModelInterface::indexes(const QmdIndex &parent) const
{
    return m_model->indexes(parent);
}

QmdItemIdList QmdDirectModelInterface::itemIds(const QmdIndex &parent) const
{
    return m_model->itemIds(parent);
}

QStringList QmdDirectModelInterface::keys(const QmdIndex &parent) const
{
    return m_model->keys(parent);
}

QVariant QmdDirectModelInterface::data(const QmdIndex &index) const
{
    return m_model->data(index);
}

QVariant QmdDirectModelInterface::data(const QString &key, const QmdIndex &parent) const
{
    // Found once, where an index made for the entry first would be looked
    // up again: element data is read by the hundred thousand.
    return m_model->entryData(key, parent, nullptr);
}

QVariant QmdDirectModelInterface::childValue(QmdItemId id, const QString &key, const QmdIndex &parent) const
{
    return m_model->childEntryData(id, key, parent);
}

QVariant QmdDirectModelInterface::data(QmdItemId id, const QmdIndex &parent) const
{
    // The id is first resolved to an index, then read: two model calls where the key variant makes
    // one.
    return m_model->data(m_model->index(id, parent));
}

QList<QVariant> QmdDirectModelInterface::values(const QmdIndex &parent) const
{
    QList<QVariant> result;
    const QmdIndexList entries = m_model->indexes(parent);
    for (const QmdIndex &entry : entries) {
        // Containers are skipped, so the result can be shorter than indexes(parent) and gives no
        // position for a value.
        if (m_model->type(entry) == Qmd::NoContainer)
            result.append(m_model->data(entry));
    }
    return result;
}

QString QmdDirectModelInterface::redoText() const
{
    return m_model->redoText();
}

QString QmdDirectModelInterface::undoText() const
{
    return m_model->undoText();
}
