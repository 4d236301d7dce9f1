/*
 * Builds property-list XML by hand in the byte array m_text and passes it to the device at the
 * header, at the footer and, between entries, once it reaches 64 KiB. exportIndex writes the
 * header, then the value, then the footer. writeValue recurses through writeIntDict or
 * writeStrDict, writeDict and writeKeyValue back into writeValue. m_depth drives the indentation,
 * and m_plistOpen holds back the `>` of `plist` until something goes inside it. Only texts that
 * are not plain ASCII pass through a QXmlStreamWriter, which writes them into a side buffer. A
 * failed device write sets a flag that hasError reports.
 */
#include "Qmd/QmdPropertyListExporter.h"

#include "Qmd/QmdStorableText.h"

#include <QIODevice>

namespace {

const QString ContainerTypeKey = QStringLiteral("ContainerType");
// Bytes gathered before they go to the device.
constexpr int SendThreshold = 1 << 16;
// At depth 2, for example, a line starts with 8 spaces.
constexpr int IndentWidth = 4;

// Text that every XML writer writes as it is: printable ASCII without the
// characters markup escapes.
bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Tabs, line feeds, other control characters and everything past 0x7e also go to the
        // escaper.
        if (u < 0x20 || u > 0x7e || u == '<' || u == '>' || u == '&' || u == '"' || u == '\'')
            return false;
    }
    return true;
}

void appendAscii(QByteArray &out, const QString &text)
{
    const int start = out.size();
    // One byte per QChar, so callers pass only text that is ASCII; growing the array once avoids
    // an append per character.
    out.resize(start + text.size());
    char *to = out.data() + start;
    for (const QChar c : text)
        *to++ = char(c.unicode());
}

} // namespace

QmdPropertyListExporter::QmdPropertyListExporter(QmdModel *model, QIODevice *device, QObject *parent)
    : QmdImportExportInterface(model, device, parent), m_escapedBuffer(&m_escaped)
{
    // The buffer is opened once; writeEscaped rewinds it for each text. Its UTF-8 matches the
    // encoding that the prologue declares.
    m_escapedBuffer.open(QIODevice::WriteOnly);
    m_escaper.setDevice(&m_escapedBuffer);
    m_escaper.setCodec("UTF-8");
}

QmdPropertyListExporter::~QmdPropertyListExporter() = default;

bool QmdPropertyListExporter::exportIndex(const QmdIndex &index)
{
    // Nothing is written without a device and a model.
    if (!device() || !model())
        return false;
    writeHeader();
    // An excluded root leaves `plist` empty, so the footer closes it as `<plist version="1.0"/>`.
    if (!m_excluded.contains(index))
        writeValue(index);
    writeFooter();
    return !hasError();
}

const QByteArray &QmdPropertyListExporter::prologue()
{
    static const QByteArray text = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                     "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                                     "<plist version=\"1.0\"");
    return text;
}

void QmdPropertyListExporter::writeHeader()
{
    // Flushes what an earlier fragment left. The reserve leaves a quarter of headroom, 81,920
    // bytes, because text is only sent once it has passed the threshold.
    sendText();
    m_text.reserve(SendThreshold + SendThreshold / 4);
    m_text += prologue();
    // Depth 1 counts `plist` itself, so the top value is indented 4 spaces.
    m_depth = 1;
    m_plistOpen = true;
}

void QmdPropertyListExporter::writeFooter()
{
    if (m_plistOpen) {
        // When nothing was written inside, the start tag is closed as an empty element. Otherwise
        // the end tag goes on its own line, with no line break after it.
        m_text += "/>";
        m_plistOpen = false;
    } else {
        m_text += "\n</plist>";
    }
    m_depth = 0;
    sendText();
}

void QmdPropertyListExporter::startLine()
{
    if (m_plistOpen) {
        // The first line inside `plist` completes its start tag.
        m_text += '>';
        m_plistOpen = false;
    }
    m_text += '\n';
    m_text.append(m_depth * IndentWidth, ' ');
}

void QmdPropertyListExporter::writeStartTag(const char *name)
{
    startLine();
    m_text += '<';
    m_text += name;
    m_text += '>';
    ++m_depth;
}

void QmdPropertyListExporter::writeEndTag(const char *name)
{
    // Decremented before the line starts, so the end tag lines up with its start tag.
    --m_depth;
    startLine();
    m_text += "</";
    m_text += name;
    m_text += '>';
}

void QmdPropertyListExporter::writeEmptyElement(const char *name)
{
    startLine();
    m_text += '<';
    m_text += name;
    m_text += "/>";
}

void QmdPropertyListExporter::writeTextLine(const QString &name, const QString &text)
{
    startLine();
    m_text += '<';
    appendAscii(m_text, name);
    m_text += '>';
    writeEscaped(text);
    m_text += "</";
    appendAscii(m_text, name);
    m_text += '>';
}

void QmdPropertyListExporter::writeEscaped(const QString &text)
{
    if (isPlainAscii(text)) {
        appendAscii(m_text, text);
        return;
    }
    // resize(0) keeps the capacity and seek(0) rewinds the buffer, so each text overwrites the
    // last. writeCharacters adds only the escaped text, no tags.
    m_escaped.resize(0);
    m_escapedBuffer.seek(0);
    m_escaper.writeCharacters(text);
    m_text += m_escaped;
}

void QmdPropertyListExporter::writeKeyValue(const QmdIndex &index)
{
    // A nonzero id marks an entry of an integer-keyed dictionary, so id 42 gives `<key>42</key>`.
    // A string key is cleaned and escaped like any other text.
    if (index.itemId()) {
        startLine();
        m_text += "<key>";
        m_text += QByteArray::number(index.itemId());
        m_text += "</key>";
    } else {
        writeTextElement(QStringLiteral("key"), index.key());
    }
    writeValue(index);
    // Only between entries, where the text ends with a whole tag.
    if (m_text.size() >= SendThreshold)
        sendText();
}

void QmdPropertyListExporter::sendText()
{
    if (m_text.isEmpty())
        return;
    // After a failed write the device takes nothing more, as Qt's writer
    // stops at its first failed write.
    if (!m_sendFailed)
        m_sendFailed = device()->write(m_text) != m_text.size();
    // Keeps the capacity, unlike clear().
    m_text.resize(0);
}

void QmdPropertyListExporter::writeValue(const QmdIndex &index)
{
    switch (model()->type(index)) {
    case Qmd::NoContainer:
        writePlainValue(index);
        break;
    case Qmd::IntDict:
        writeIntDict(model()->indexes(index));
        break;
    case Qmd::StrDict:
        writeStrDict(model()->indexes(index));
        break;
    }
}

void QmdPropertyListExporter::writeIntDict(const QmdIndexList &children)
{
    writeDict(QStringLiteral("IntDict"), children);
}

void QmdPropertyListExporter::writeStrDict(const QmdIndexList &children)
{
    writeDict(QStringLiteral("StrDict"), children);
}

void QmdPropertyListExporter::writeDict(const QString &kind, const QmdIndexList &children)
{
    writeStartTag("dict");
    writeTextLine(QStringLiteral("key"), ContainerTypeKey);
    writeTextLine(QStringLiteral("string"), kind);
    // The children of one dictionary share their holder.
    bool first = true;
    quint64 holder = 0;
    bool mayExclude = false;
    for (const QmdIndex &child : children) {
        // Sets are looked up only when the holder changes. For 1,000 children sharing a holder
        // that holds no excluded entry, that is one lookup and no lookup of m_excluded.
        if (first || child.holderSerial() != holder) {
            first = false;
            holder = child.holderSerial();
            mayExclude = m_excludedHolders.contains(holder);
        }
        if (!mayExclude || !m_excluded.contains(child))
            writeKeyValue(child);
    }
    writeEndTag("dict");
}

void QmdPropertyListExporter::writePlainValue(const QmdIndex &index)
{
    const QVariant value = model()->data(index);
    switch (value.userType()) {
    case QMetaType::Bool:
        writeEmptyElement(value.toBool() ? "true" : "false");
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // All four integer types are written as their decimal text.
        writeTextLine(QStringLiteral("integer"), value.toString());
        break;
    case QMetaType::Double:
        // 15 significant digits: what a double holds exactly in decimal.
        writeTextLine(QStringLiteral("real"), QString::number(value.toDouble(), 'g', 15));
        break;
    default:
        // Every other type, strings included, is written through toString and cleaned; a value
        // that toString cannot convert gives an empty string element.
        writeTextElement(QStringLiteral("string"), value.toString());
        break;
    }
}

void QmdPropertyListExporter::writeTextElement(const QString &name, const QString &raw)
{
    // What XML cannot carry costs the text a character rather than the
    // whole save: text reaching the document is cleaned already, this is
    // for what came in by other ways.
    const QString text = QmdStorableText::cleaned(raw);
    // A raw carriage return would come back as a line feed: XML readers
    // normalise line ends in text.
    if (!text.contains(QLatin1Char('\r'))) {
        writeTextLine(name, text);
        return;
    }
    startLine();
    m_text += '<';
    appendAscii(m_text, name);
    m_text += '>';
    // For example, "a\r\rb" splits into "a", "" and "b" and is written as a&#13;&#13;b; an empty
    // part adds nothing.
    const QStringList parts = text.split(QLatin1Char('\r'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            m_text += "&#13;";
        if (!parts.at(i).isEmpty())
            writeEscaped(parts.at(i));
    }
    m_text += "</";
    appendAscii(m_text, name);
    m_text += '>';
}

void QmdPropertyListExporter::excludeIndex(const QmdIndex &index)
{
    m_excluded.insert(index);
    // The holder is recorded so that writeDict only consults m_excluded for dictionaries holding
    // an excluded entry.
    m_excludedHolders.insert(index.holderSerial());
}

void QmdPropertyListExporter::excludeIndexes(const QSet<QmdIndex> &indexes)
{
    for (const QmdIndex &index : indexes)
        excludeIndex(index);
}

bool QmdPropertyListExporter::hasError() const
{
    return m_sendFailed;
}
