#include "Qmd/QmdPropertyListImporter.h"

#include "Qmd/QmdBoundedXmlReader.h"
#include "Qmd/QmdQuote.h"
#include "Qmd/QmdStrictPropertyListReader.h"

#include <QBuffer>
#include <QDebug>
#include <QFileDevice>
#include <QHash>
#include <QIODevice>

#include <algorithm>

namespace {

const QString DictName = QStringLiteral("dict");
const QString ArrayName = QStringLiteral("array");
const QString KeyName = QStringLiteral("key");
const QString StringName = QStringLiteral("string");
const QString IntegerName = QStringLiteral("integer");
const QString RealName = QStringLiteral("real");
const QString TrueName = QStringLiteral("true");
const QString FalseName = QStringLiteral("false");
const QString ContainerTypeKey = QStringLiteral("ContainerType");

// The names of a document share one string each instead of one per element.
QString elementName(const QStringRef &name)
{
    for (const QString *known :
         {&KeyName, &StringName, &IntegerName, &RealName, &DictName, &TrueName, &FalseName, &ArrayName}) {
        if (name == *known)
            return *known;
    }
    return name.toString();
}

bool toKey(const QString &text, QString &key)
{
    key = text;
    return true;
}

bool toKey(const QString &text, QmdItemId &id)
{
    bool ok = false;
    id = text.toUInt(&ok, 10);
    return ok && id != 0;
}

void reportContainerTypeError()
{
    qDebug("TODO: handle ContainerType error");
}

bool isContainerTypeKey(const QmdPropertyListImporter::Element &element)
{
    return element.name == KeyName && element.text == ContainerTypeKey;
}

// The kind the value after a "ContainerType" key names (null: none follows).
Qmd::ContainerType kindNamedBy(const QmdPropertyListImporter::Element *value)
{
    if (value && value->name == StringName) {
        if (value->text == QLatin1String("IntDict"))
            return Qmd::IntDict;
        if (value->text == QLatin1String("StrDict"))
            return Qmd::StrDict;
    }
    return Qmd::NoContainer;
}

// The children of a `dict` taken one at a time in the text's order, so
// that a large dictionary need not be held whole: the kind its first
// "ContainerType" pair names, and its entries, paired as a document reads
// them, each handed on as soon as its value is there.
template <typename Key>
class DictReading
{
public:
    using Visit = std::function<void(const Key &, const QmdPropertyListImporter::Element *, Qmd::ContainerType)>;

    explicit DictReading(Visit visit)
        : m_visit(std::move(visit))
    {
    }

    void add(const QmdPropertyListImporter::Element &child)
    {
        if (m_kindState == KindState::Awaited) {
            m_kind = kindNamedBy(&child);
            m_kindState = KindState::Found;
        } else if (m_kindState == KindState::Sought && isContainerTypeKey(child)) {
            m_kindState = KindState::Awaited;
        }
        if (m_skipNext) {
            m_skipNext = false;
            return;
        }
        if (m_keyPending) {
            m_keyPending = false;
            pair(&child);
            return;
        }
        if (child.name != KeyName) {
            qDebug("TODO: handle key MISSING error");
        } else if (child.text.isEmpty()) {
            qDebug("TODO: handle key INVALID error");
        } else if (child.text == ContainerTypeKey) {
            m_skipNext = true;
        } else {
            m_key = child.text;
            m_keyPending = true;
        }
    }

    // After the last child: a last key has no value.
    void finish()
    {
        if (m_keyPending) {
            m_keyPending = false;
            pair(nullptr);
        }
    }

    Qmd::ContainerType kind() const { return m_kind; }

private:
    enum class KindState
    {
        Sought,
        Awaited,
        Found,
    };

    void pair(const QmdPropertyListImporter::Element *value)
    {
        if (value && value->name == KeyName) {
            qDebug("TODO: handle twos idList in a row error");
            return;
        }
        Key parsed;
        if (!toKey(m_key, parsed)) {
            // Read as 0, the key would name the root and the value would
            // replace everything read so far.
            qDebug().noquote() << "QmdPropertyListImporter: skipping the entry with the item id" << m_key;
            return;
        }
        Qmd::ContainerType type = Qmd::NoContainer;
        if (value && value->name == DictName) {
            type = QmdPropertyListImporter::dictKind(*value);
            if (type == Qmd::NoContainer)
                reportContainerTypeError();
        }
        m_visit(parsed, value, type);
    }

    Visit m_visit;
    KindState m_kindState = KindState::Sought;
    Qmd::ContainerType m_kind = Qmd::NoContainer;
    bool m_skipNext = false; // the value of a "ContainerType" key
    bool m_keyPending = false;
    QString m_key;
};

} // namespace

Qmd::ContainerType QmdPropertyListImporter::dictKind(const Element &dict)
{
    const auto &children = dict.children;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (isContainerTypeKey(children[i]))
            return kindNamedBy(i + 1 < children.size() ? &children[i + 1] : nullptr);
    }
    return Qmd::NoContainer;
}

QmdPropertyListImporter::QmdPropertyListImporter(QmdModel *model, QIODevice *device, QObject *parent)
    : QmdImportExportInterface(model, device, parent)
{
}

QmdPropertyListImporter::~QmdPropertyListImporter() = default;

void QmdPropertyListImporter::fail(const QString &message, qint64 line, qint64 column, const QString &reason)
{
    m_errorString = message;
    qDebug().noquote() << message;
    auto *file = qobject_cast<QFileDevice *>(device());
    if (file && file->error() != QFileDevice::NoError)
        m_status = file->error();
    else
        m_status = QmdFileStatus::invalidContent(line, column, reason);
}

bool QmdPropertyListImporter::parse()
{
    return parse(nullptr);
}

// With valueChildren, the children of a `dict` value go there as soon as
// each is read whole, and are not kept.
bool QmdPropertyListImporter::parse(const ChildSink *valueChildren)
{
    if (m_parsed)
        return m_ok;
    m_parsed = true;
    if (readStrictly(valueChildren)) {
        m_ok = true;
        return true;
    }

    QmdBoundedXmlReader reader(device());
    bool rootSeen = false;
    bool valueSeen = false;
    // The open arrays and dictionaries, innermost last: a dictionary that is
    // kept, or null for one whose content is not (an array and everything
    // in it). Only the innermost one grows, so the addresses of the others
    // stay put.
    std::vector<Element *> open;
    Element *streamed = nullptr; // the value, when it is a `dict` whose children go on
    // Every child of the streamed value is whole once nothing below it is open.
    const auto passOn = [&] {
        if (!streamed || open.size() != 1)
            return;
        for (const Element &child : streamed->children)
            (*valueChildren)(child);
        streamed->children.clear();
    };
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::EndElement) {
            if (!open.empty())
                open.pop_back();
            passOn();
            continue;
        }
        const QXmlStreamReader &token = reader.token();
        if (token.tokenType() != QXmlStreamReader::StartElement)
            continue;
        if (!rootSeen) {
            rootSeen = true;
            if (token.qualifiedName() != QLatin1String("plist")) {
                const QString reason = tr("The file is not a plist file.");
                fail(reason, reader.lineNumber(), reader.columnNumber(), reason);
                return false;
            }
            const QXmlStreamAttributes attributes = token.attributes();
            if (attributes.hasAttribute(QLatin1String("version"))
                && attributes.value(QLatin1String("version")) != QLatin1String("1.0")) {
                const QString reason = tr("The file is not a plist version 1.0 file.");
                fail(reason, reader.lineNumber(), reader.columnNumber(), reason);
                return false;
            }
            m_plist.name = QStringLiteral("plist");
            continue;
        }
        Element *holder = nullptr;
        if (!open.empty()) {
            holder = open.back();
        } else if (!valueSeen) {
            holder = &m_plist;
            valueSeen = true;
        } else {
            reader.skipCurrentElement(); // further values of `plist` are ignored
            continue;
        }
        Element *element = nullptr;
        if (holder) {
            holder->children.emplace_back();
            element = &holder->children.back();
            element->name = elementName(token.qualifiedName());
        }
        const bool dict = token.qualifiedName() == DictName;
        if (dict || token.qualifiedName() == ArrayName) {
            const Position here{reader.lineNumber(), reader.columnNumber()};
            if (open.size() >= std::size_t(MaxDepth)) {
                failTooDeep(here);
                m_plist = Element();
                return false;
            }
            if (open.size() == m_levelStarts.size())
                m_levelStarts.push_back(here);
            open.push_back(dict ? element : nullptr);
            if (dict && holder == &m_plist && valueChildren)
                streamed = element;
        } else if (!readText(reader, element ? &element->text : nullptr)) {
            m_plist = Element();
            return false;
        } else {
            if (element && element->name == KeyName)
                shareKeyText(element->text);
            passOn();
        }
    }
    if (reader.hasError()) {
        fail(tr("Parse error at line %1, column %2:\n%3")
                 .arg(reader.lineNumber())
                 .arg(reader.columnNumber())
                 .arg(reader.errorString()),
             reader.lineNumber(), reader.columnNumber(), reader.errorString());
        m_plist = Element();
        return false;
    }
    m_ok = true;
    return true;
}

// Text in memory, as the writer writes it, is read by a reader that knows
// that form only, and refuses nothing: a text it does not take is read the
// general way, from its start.
bool QmdPropertyListImporter::readStrictly(const ChildSink *valueChildren)
{
    auto *buffer = qobject_cast<QBuffer *>(device());
    if (!buffer || !buffer->isReadable() || buffer->pos() != 0)
        return false;
    QmdStrictPropertyListReader reader(buffer->data());
    if (!reader.accepts(MaxDepth))
        return false;
    reader.read(m_plist, valueChildren, [this](QString &text) { shareKeyText(text); });
    // Where a level starts is asked for only when it is refused: found then.
    m_levelStarts.assign(std::size_t(reader.depth()), Position{-1, -1});
    buffer->seek(buffer->size());
    return true;
}

// Where the general reader first reaches `level` levels of dictionaries
// (none but dictionaries nest in a text read strictly).
QmdPropertyListImporter::Position QmdPropertyListImporter::findLevelStart(std::size_t level)
{
    device()->seek(0);
    QmdBoundedXmlReader reader(device());
    std::size_t open = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType type = reader.readNext();
        if (type != QXmlStreamReader::StartElement && type != QXmlStreamReader::EndElement)
            continue;
        if (reader.token().qualifiedName() != DictName)
            continue;
        if (type == QXmlStreamReader::EndElement) {
            --open;
        } else if (open++ == level) {
            return {reader.lineNumber(), reader.columnNumber()};
        }
    }
    return {0, 0};
}

// A plain value holds text only, read here up to its end tag without
// recursion (Qt reads nested elements into the text recursively). An element
// inside it makes the text damaged, refused where that element starts.
bool QmdPropertyListImporter::readText(QmdBoundedXmlReader &reader, QString *text)
{
    // Shared, not copied: kept only for a refusal, but asked for every value.
    const QString value = elementName(reader.token().qualifiedName());
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (text)
                text->append(reader.token().text());
            break;
        case QXmlStreamReader::EndElement:
            return true;
        case QXmlStreamReader::StartElement: {
            const QString reason = tr("The value <%1> holds the element <%2>, where only text may stand.")
                                       .arg(QmdQuote::elided(value),
                                            QmdQuote::elided(reader.token().qualifiedName().toString()));
            fail(reason, reader.lineNumber(), reader.columnNumber(), reason);
            return false;
        }
        default: // comments and processing instructions; errors end the text
            break;
        }
    }
    return true;
}

void QmdPropertyListImporter::shareKeyText(QString &text)
{
    // Item ids are all different and read as numbers; a set of names grown
    // without bound by a file of distinct names would cost more than it saves.
    constexpr int MaxSharedKeys = 4096;
    constexpr int MaxSharedKeyLength = 64;
    if (text.isEmpty() || text.size() > MaxSharedKeyLength || text.front().isDigit())
        return;
    const auto found = m_keyTexts.constFind(text);
    if (found != m_keyTexts.cend())
        text = *found;
    else if (m_keyTexts.size() < MaxSharedKeys)
        m_keyTexts.insert(text);
}

void QmdPropertyListImporter::failTooDeep(const Position &where)
{
    const QString reason = tr("Arrays and dictionaries nest deeper than %1 levels.").arg(MaxDepth);
    fail(reason, where.line, where.column, reason);
}

bool QmdPropertyListImporter::importIndex(const QmdIndex &target)
{
    // The levels above the target count as well: the document must stay as
    // shallow as a file that holds it may be.
    int above = 0;
    for (QmdIndex entry = target; entry.namesEntry() && above <= MaxDepth; entry = model()->parent(entry))
        ++above;
    if (!parse() || !fitsBelow(above))
        return false;
    if (!m_plist.children.empty())
        readElement(m_plist.children.front(), target);
    return true;
}

bool QmdPropertyListImporter::parseEntriesBelow(int levelsAbove, const IntEntryVisitor &take,
                                                Qmd::ContainerType *kind)
{
    *kind = Qmd::NoContainer;
    DictReading<QmdItemId> reading(take);
    const ChildSink sink = [&](const Element &child) { reading.add(child); };
    if (!parse(&sink) || !fitsBelow(levelsAbove))
        return false;
    reading.finish();
    if (!m_plist.children.empty() && m_plist.children.front().name == DictName)
        *kind = reading.kind();
    return true;
}

// Whether the value, read `levelsAbove` levels below a document's root,
// leaves the document as shallow as a file may be.
bool QmdPropertyListImporter::fitsBelow(int levelsAbove)
{
    const std::size_t room = std::size_t(MaxDepth - std::clamp(levelsAbove, 0, MaxDepth));
    if (m_levelStarts.size() > room) {
        const Position &start = m_levelStarts[room];
        failTooDeep(start.line < 0 ? findLevelStart(room) : start);
        return false;
    }
    return true;
}

void QmdPropertyListImporter::readElement(const Element &element, const QmdIndex &target)
{
    if (element.name != DictName) {
        const QVariant value = readPlainValue(element, target);
        if (value.isValid())
            setData(target, value);
        return;
    }
    const Qmd::ContainerType kind = dictKind(element);
    if (kind == Qmd::NoContainer) {
        reportContainerTypeError();
        return;
    }
    setType(target, kind);
    readEntries(element, kind, target);
}

namespace {

// The entries of one dictionary as the text gives them, each key once (the
// last pair of a key wins).
template <typename Key>
struct EntryList
{
    struct Entry
    {
        Key key;
        const QmdPropertyListImporter::Element *value; // null: a key without value
        Qmd::ContainerType type;
    };

    void add(const Key &key, const QmdPropertyListImporter::Element *value, Qmd::ContainerType type)
    {
        const auto found = positions.constFind(key);
        if (found != positions.cend()) {
            entries[*found] = {key, value, type};
            return;
        }
        positions.insert(key, int(entries.size()));
        entries.push_back({key, value, type});
    }

    std::vector<Entry> entries;
    QHash<Key, int> positions;
};

template <typename Key>
void visitDictEntries(const QmdPropertyListImporter::Element &dict, typename DictReading<Key>::Visit visit)
{
    DictReading<Key> reading(std::move(visit));
    for (const QmdPropertyListImporter::Element &child : dict.children)
        reading.add(child);
    reading.finish();
}

template <typename Key>
EntryList<Key> collectEntries(const QmdPropertyListImporter::Element &dict)
{
    EntryList<Key> list;
    visitDictEntries<Key>(dict, [&](const Key &key, const QmdPropertyListImporter::Element *value,
                                    Qmd::ContainerType type) { list.add(key, value, type); });
    return list;
}

} // namespace

void QmdPropertyListImporter::visitEntries(const Element &dict, const StrEntryVisitor &visit)
{
    visitDictEntries<QString>(dict, visit);
}

void QmdPropertyListImporter::visitEntries(const Element &dict, const IntEntryVisitor &visit)
{
    visitDictEntries<QmdItemId>(dict, visit);
}

// Writes one dictionary's entries in three model operations: all entries are
// created at once (plain ones as invalid values, dictionaries empty), so
// that every value is read for an entry that exists; then the plain values
// are set at once; then each dictionary is filled.
void QmdPropertyListImporter::readEntries(const Element &dict, Qmd::ContainerType kind, const QmdIndex &target)
{
    auto fill = [&](auto list) {
        using Key = decltype(list.entries.front().key);
        QHash<Key, Qmd::ContainerType> types;
        types.reserve(int(list.entries.size()));
        for (const auto &entry : list.entries)
            types.insert(entry.key, entry.type);
        if (types.isEmpty())
            return;
        model()->setTypes(types, target);

        QHash<Key, QVariant> values;
        values.reserve(int(list.entries.size()));
        for (const auto &entry : list.entries) {
            if (!entry.value || entry.value->name == DictName)
                continue;
            const QVariant value = readPlainValue(*entry.value, model()->index(entry.key, target));
            if (value.isValid())
                values.insert(entry.key, value);
        }
        if (!values.isEmpty())
            model()->setData(values, target);

        for (const auto &entry : list.entries) {
            if (entry.type != Qmd::NoContainer)
                readEntries(*entry.value, entry.type, model()->index(entry.key, target));
        }
    };
    if (kind == Qmd::IntDict)
        fill(collectEntries<QmdItemId>(dict));
    else
        fill(collectEntries<QString>(dict));
}

QVariant QmdPropertyListImporter::readPlainValue(const Element &element, const QmdIndex &)
{
    return plainValue(element);
}

QVariant QmdPropertyListImporter::plainValue(const Element &element)
{
    const QString &name = element.name;
    if (name == StringName)
        return element.text.isNull() ? QString(QLatin1String("")) : element.text;
    if (name == IntegerName) {
        // An int when it fits; wider integers (written from 64-bit or
        // unsigned values) keep their value instead of turning into 0.
        bool ok = false;
        const int value = element.text.toInt(&ok);
        if (ok)
            return value;
        const qlonglong wide = element.text.toLongLong(&ok);
        if (ok)
            return wide;
        const qulonglong unsignedWide = element.text.toULongLong(&ok);
        if (ok)
            return unsignedWide;
        return 0;
    }
    if (name == RealName)
        return element.text.toDouble();
    if (name == TrueName)
        return true;
    if (name == FalseName)
        return false;
    return QVariant();
}
