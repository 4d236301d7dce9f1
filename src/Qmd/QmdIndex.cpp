/*
 * Constructs entry indexes that record their holder's slot and serial number, and gives them
 * equality, hashing and debug printing. Validity is left to the owning model, reached through a
 * QPointer, so isValid() turns false once that model is destroyed.
 */
#include "Qmd/QmdIndex.h"

#include "Qmd/QmdModel.h"
#include "Qmd/QmdDictionaryNode.h"

#include <QDebug>
#include <QHash>

// A null holder leaves slot and serial at 0.
QmdIndex::QmdIndex(const QString &key, QmdDictionaryNode *holder, QmdModel *model)
    : m_holderSlot(holder ? holder->slot : 0), m_key(key), m_holder(holder), m_model(model),
      m_holderSerial(holder ? holder->serial : 0)
{
}

QmdIndex::QmdIndex(QmdItemId id, QmdDictionaryNode *holder, QmdModel *model)
    : m_id(id), m_holderSlot(holder ? holder->slot : 0), m_holder(holder), m_model(model),
      m_holderSerial(holder ? holder->serial : 0)
{
}

QmdModel *QmdIndex::model() const
{
    return m_model.data();
}

bool QmdIndex::isValid() const
{
    const QmdModel *model = m_model.data();
    return model && model->isValid(*this);
}

bool QmdIndex::operator==(const QmdIndex &other) const
{
    // The serial is compared, so an index into a freed node never equals one into a later node at
    // the same address; the slot is not compared.
    return m_id == other.m_id && m_holder == other.m_holder
           && m_holderSerial == other.m_holderSerial
           && m_reserved == other.m_reserved
           && m_model.data() == other.m_model.data() && m_key == other.m_key;
}

uint qHash(const QmdIndex &index, uint seed)
{
    // The dictionary that holds the entry counts as well: the same key in
    // every element (each node's `TickPos`) would otherwise share one bucket.
    const uint entry = index.key().isEmpty() ? qHash(index.itemId(), seed) : qHash(index.key(), seed);
    // Equal indexes share id, key and serial, so they always hash alike.
    return qHash(qMakePair(entry, index.holderSerial()), seed);
}

QDebug operator<<(QDebug debug, const QmdIndex &index)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "QmdIndex(";
    if (!index.key().isEmpty())
        debug << index.key();
    else if (index.itemId())
        debug << '#' << index.itemId();
    else
        debug << "root";
    if (index.holder())
        debug << " in node " << index.holderSerial();
    debug << ')';
    return debug;
}
