#ifndef QMD_QMDENTRIES_H
#define QMD_QMDENTRIES_H

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// The entries of one string-keyed dictionary, taken together: a copy that
// shares the document's storage until either side changes, so that the
// keys of an element are read after one search for the element, not one
// each. Values that are dictionaries themselves read as an invalid QVariant,
// as the model's own queries give them.
class QmdEntries
{
public:
    QmdEntries() = default;
    // `nestedType` is the type id of the values that stand for nested
    // dictionaries; 0 when there are none among the entries.
    QmdEntries(const QHash<QString, QVariant> &entries, int nestedType);

    // Whether the dictionary was there when read.
    bool isValid() const { return m_valid; }
    QVariant value(const QString &key) const;
    // As the model lists them.
    QStringList keys() const { return m_entries.keys(); }

private:
    QHash<QString, QVariant> m_entries;
    int m_nestedType = 0;
    bool m_valid = false;
};

#endif
