/*
 * Builds a dictionary's entry set and reads single keys from it.
 */
#include "Qmd/QmdEntries.h"

QmdEntries::QmdEntries(const QHash<QString, QVariant> &entries, int nestedType)
    : m_entries(entries), m_nestedType(nestedType), m_valid(true)
{
}

QVariant QmdEntries::value(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    // A nestedType of 0 skips the type test, so only missing keys read as invalid.
    if (it == m_entries.cend() || (m_nestedType != 0 && it->userType() == m_nestedType))
        return QVariant();
    return *it;
}
