#include "QmdVorma/PastedElements.h"

#include "QmdVorma/DocumentDefaults.h"
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/QmdVormaImporter.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace QmdVorma;

namespace {

using TextElement = QmdPropertyListImporter::Element;

// Wide enough for every sum and difference of two tick positions.
using WideTicks = __int128;

bool fitsTicks(WideTicks value)
{
    return value >= std::numeric_limits<qint64>::min() && value <= std::numeric_limits<qint64>::max();
}

// Changes the offset d so that position + d is the multiple of division
// nearest to position + d (halves away from zero). False when that multiple
// lies beyond what a tick position can hold.
bool snapOffset(qint64 position, quint64 division, WideTicks &d)
{
    const double quotient = double(WideTicks(position) + d) / double(division);
    if (!(std::fabs(quotient) < 0x1p62))
        return false;
    d = WideTicks(std::llround(quotient)) * WideTicks(division) - position;
    return true;
}

// The value of an entry that is no dictionary: none for a key without value
// or a `dict` that names no kind, as a document reads them.
QVariant plainEntryValue(const TextElement *value, const QString &key, bool elementEntry)
{
    if (!value || value->name == QLatin1String("dict"))
        return QVariant();
    return QmdVormaImporter::valueBelowRoot(*value, key, elementEntry);
}

QVariant dictionaryValue(const TextElement &dict, Qmd::ContainerType kind, const QString &key,
                         const QString &holderKey);

// A string-keyed dictionary keyed `key` as a hash; elementEntries when its
// entries are an element's own, as the value forms tell them in a document:
// their dictionary's holder is keyed `Elements`.
QHash<QString, QVariant> strDictValues(const TextElement &dict, const QString &key, bool elementEntries)
{
    QHash<QString, QVariant> values;
    values.reserve(int(dict.children.size() / 2));
    QmdPropertyListImporter::visitEntries(
        dict, [&](const QString &entryKey, const TextElement *value, Qmd::ContainerType type) {
            values.insert(entryKey, type == Qmd::NoContainer ? plainEntryValue(value, entryKey, elementEntries)
                                                             : dictionaryValue(*value, type, entryKey, key));
        });
    return values;
}

// An integer-keyed dictionary as a hash. Entries that are dictionaries (an
// edge's controllers) are items of their own: they take ids as a new
// dictionary issues them, past the plain entries' own, so that a copy never
// shares one.
QmdItemHash intDictValues(const TextElement &dict, const QString &key, bool elementEntries)
{
    struct Entry
    {
        const TextElement *value;
        Qmd::ContainerType type;
    };
    std::map<QmdItemId, Entry> entries; // in id order, the last pair of an id kept
    QmdPropertyListImporter::visitEntries(dict, [&](QmdItemId id, const TextElement *value, Qmd::ContainerType type) {
        entries.insert_or_assign(id, Entry{value, type});
    });
    QmdItemHash values;
    for (const auto &[id, entry] : entries) {
        if (entry.type == Qmd::NoContainer)
            values.insert(id, plainEntryValue(entry.value, QString(), elementEntries));
    }
    QmdItemId id = 0;
    for (const auto &pair : entries) {
        const Entry &entry = pair.second;
        if (entry.type == Qmd::NoContainer)
            continue;
        do
            ++id;
        while (values.contains(id));
        values.insert(id, dictionaryValue(*entry.value, entry.type, QString(), key));
    }
    return values;
}

// Recurses once per level, which the reader bounds as it bounds a document's.
QVariant dictionaryValue(const TextElement &dict, Qmd::ContainerType kind, const QString &key,
                         const QString &holderKey)
{
    const bool elementEntries = holderKey == Keys::Elements;
    if (kind == Qmd::StrDict)
        return QVariant(strDictValues(dict, key, elementEntries));
    return QVariant::fromValue(intDictValues(dict, key, elementEntries));
}

} // namespace

PastedElements::PastedElements(const QByteArray &text)
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QmdPropertyListImporter importer(nullptr, &buffer);
    // Each element becomes its values as soon as it is read, and only its
    // values are kept: a tree of the whole text took more memory than the
    // elements themselves.
    const auto take = [&](QmdItemId id, const TextElement *value, Qmd::ContainerType type) {
        // Only string-keyed dictionaries are elements.
        if (type != Qmd::StrDict)
            return;
        QHash<QString, QVariant> values = strDictValues(*value, QString(), true);
        const int kind = values.value(Keys::Type).toInt();
        m_elements.push_back({id, kind, std::move(values)});
    };
    Qmd::ContainerType kind = Qmd::NoContainer;
    // `Elements` lies one level below a document's root, so that the
    // reader's depth limit holds where the elements will land.
    if (!importer.parseEntriesBelow(1, take, &kind)) {
        m_status = importer.status();
        m_elements.clear();
        return;
    }
    // Anything but an integer-keyed dictionary holds no elements.
    if (kind != Qmd::IntDict) {
        m_elements.clear();
        return;
    }
    // In id order, the last pair of an id kept.
    std::stable_sort(m_elements.begin(), m_elements.end(),
                     [](const Element &a, const Element &b) { return a.id < b.id; });
    const auto last = std::unique(m_elements.rbegin(), m_elements.rend(),
                                  [](const Element &a, const Element &b) { return a.id == b.id; });
    m_elements.erase(m_elements.begin(), last.base());
    keepSoundElements();
}

void PastedElements::keepSoundElements()
{
    const auto unknown = [](const Element &element) {
        return element.type < EdgeElement || element.type > VoiceGroupElement;
    };
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(), unknown), m_elements.end());
    std::vector<QmdItemId> nodes; // in id order, as the elements are
    for (const Element &element : m_elements) {
        if (element.type == NodeElement)
            nodes.push_back(element.id);
    }
    // Edges and voice groups stand only with the nodes they name.
    const auto namesNode = [&](const Element &element, const QString &key) {
        return std::binary_search(nodes.cbegin(), nodes.cend(), element.values.value(key).toUInt());
    };
    const auto unsound = [&](const Element &element) {
        return (element.type == EdgeElement && !(namesNode(element, Keys::FromNode) && namesNode(element, Keys::ToNode)))
               || (element.type == VoiceGroupElement && !namesNode(element, Keys::ToNode));
    };
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(), unsound), m_elements.end());
}

QHash<QString, QVariant> PastedElements::takeValues(int i)
{
    return std::move(m_elements[std::size_t(i)].values);
}

bool PastedElements::place(const TickPoint &center, quint64 division)
{
    struct Position
    {
        Element *element;
        TickPoint point;
    };
    std::vector<Position> positions;
    TickPoint low;
    TickPoint high;
    std::size_t firstNode = 0;
    bool nodeFound = false;
    for (Element &element : m_elements) {
        const auto entry = element.values.constFind(Keys::TickPos);
        if (entry == element.values.cend())
            continue;
        const QVariant &value = *entry;
        const TickPoint point = value.userType() == qMetaTypeId<TickPoint>() ? value.value<TickPoint>() : TickPoint();
        if (positions.empty()) {
            low = high = point;
        } else {
            low = TickPoint(std::min(low.x, point.x), std::min(low.y, point.y));
            high = TickPoint(std::max(high.x, point.x), std::max(high.y, point.y));
        }
        if (!nodeFound && element.type == NodeElement) {
            nodeFound = true;
            firstNode = positions.size();
        }
        positions.push_back({&element, point});
    }

    WideTicks dx = WideTicks(center.x) - (WideTicks(high.x) - low.x) / 2 - low.x;
    WideTicks dy = WideTicks(center.y) - (WideTicks(high.y) - low.y) / 2 - low.y;
    if (nodeFound) {
        const TickPoint &node = positions[firstNode].point;
        if (!snapOffset(node.x, division, dx) || !snapOffset(node.y, division, dy))
            return false;
    }

    for (const Position &position : positions) {
        if (!fitsTicks(position.point.x + dx) || !fitsTicks(position.point.y + dy))
            return false;
    }
    for (const Position &position : positions) {
        const TickPoint moved(qint64(position.point.x + dx), qint64(position.point.y + dy));
        position.element->values.insert(Keys::TickPos, QVariant::fromValue(moved));
    }
    return true;
}
