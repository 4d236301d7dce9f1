#include "Qmd/QmdBoundedXmlReader.h"

#include "Qmd/QmdQuote.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;
// An entity name longer than this is no predefined one: refused as soon as
// it is this long, and shown cut there.
constexpr int MaxShownEntityName = 64;

// The encoding QXmlStreamReader assumes from the first four bytes, before
// it reads an XML declaration.
QTextCodec *codecOfFirstBytes(const QByteArray &head)
{
    int mib = 106; // UTF-8
    if (head.size() >= 4) {
        const auto c1 = uchar(head.at(0));
        const auto c2 = uchar(head.at(1));
        const auto c3 = uchar(head.at(2));
        const auto c4 = uchar(head.at(3));
        if ((c1 == 0 && c2 == 0 && c3 == 0xfe && c4 == 0xff) || (c1 == 0xff && c2 == 0xfe && c3 == 0 && c4 == 0))
            mib = 1017; // UTF-32 with byte order mark
        else if (c1 == 0x3c && c2 == 0 && c3 == 0 && c4 == 0)
            mib = 1019; // UTF-32LE
        else if (c1 == 0 && c2 == 0 && c3 == 0 && c4 == 0x3c)
            mib = 1018; // UTF-32BE
        else if ((c1 == 0xfe && c2 == 0xff) || (c1 == 0xff && c2 == 0xfe))
            mib = 1015; // UTF-16 with byte order mark
        else if (c1 == 0x3c && c2 == 0)
            mib = 1014; // UTF-16LE
        else if (c1 == 0 && c2 == 0x3c)
            mib = 1013; // UTF-16BE
    }
    return QTextCodec::codecForMib(mib);
}

// The encoding pseudo-attribute of an XML declaration.
const QRegularExpression &declaredEncoding()
{
    static const QRegularExpression encoding(QStringLiteral("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    return encoding;
}

// Characters no state of the scan passes over: those that cannot stand in
// XML, and the halves of surrogate pairs, which must pair up.
inline bool mayBeUnfit(ushort c)
{
    return c < 0x20 || ushort(c - 0xD800) < 0x800 || c >= 0xFFFD;
}

bool isPredefinedEntity(const QString &name)
{
    for (const char *predefined : {"lt", "gt", "amp", "apos", "quot"}) {
        if (name == QLatin1String(predefined))
            return true;
    }
    return false;
}

// Characters that end an entity's name without being part of any XML name.
bool endsName(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '<':
    case '>':
    case '&':
    case '"':
    case '\'':
    case '=':
        return true;
    default:
        return false;
    }
}

} // namespace

// One pass over the text, character by character, that follows the markup
// as far as the refusals need: where tags, comments, CDATA sections,
// processing instructions and the document type start and end, quoted values
// inside them, and entity references. Markup that is not well-formed may
// lead it astray only after the reader has refused that markup itself.
class QmdBoundedXmlReader::Scanner
{
public:
    // Scans text[from...], where text[0] stands at `start` in the whole text.
    // Returns the position in the whole text where refused markup starts,
    // or -1 when this part holds none.
    qint64 scan(const QString &text, int from, qint64 start);
    // At the end of the text: where a surrogate pair cut short starts, or -1.
    qint64 finish();
    QString reason() const { return m_reason; }
    // Whether the refusal is of a character, rather than of markup that
    // starts there.
    bool refusedCharacter() const { return m_refusedCharacter; }
    // Where the text scanned so far may yet be refused from: an entity
    // reference or a surrogate pair not yet complete.
    qint64 holdFrom() const;
    void setReplacementIsUndecodable(bool undecodable) { m_replacementIsUndecodable = undecodable; }

private:
    enum class State
    {
        Text,
        Open,        // after '<'
        Bang,        // after "<!", telling what follows
        Comment,
        CData,
        Instruction, // processing instructions and the XML declaration
        DocType,
        OtherDeclaration,
        StartTag,
        EndTag,
        Reference, // after '&'
    };

    int skipPlain(const ushort *chars, int i, int end) const;
    bool step(QChar c, qint64 at);
    bool refuse(const QString &reason)
    {
        m_reason = reason;
        return false;
    }
    qint64 refuseUndecodable(qint64 at)
    {
        m_refusedAt = at;
        refuse(tr("Encountered incorrectly encoded content."));
        return at;
    }

    State m_state = State::Text;
    State m_afterReference = State::Text;
    QChar m_quote; // the open quote in a tag or document type, null outside
    int m_run = 0; // '-', ']' or '?' just before, ending a comment, section or instruction
    QString m_bang;
    QString m_tagName;
    bool m_inTagName = false;
    int m_attributes = 0;
    QString m_entity;
    qint64 m_referenceStart = 0;
    qint64 m_highSurrogateAt = -1; // a high surrogate whose low one is still to come
    bool m_replacementIsUndecodable = false;
    bool m_refusedCharacter = false;
    qint64 m_refusedAt = -1;
    QString m_reason;
};

qint64 QmdBoundedXmlReader::Scanner::scan(const QString &text, int from, qint64 start)
{
    const ushort *chars = text.utf16();
    const int end = text.size();
    if (m_highSurrogateAt >= 0 && from < end && !QChar::isLowSurrogate(chars[from]))
        return refuseUndecodable(m_highSurrogateAt);
    for (int i = skipPlain(chars, from, end); i < end; i = skipPlain(chars, i + 1, end)) {
        if (!step(QChar(chars[i]), start + i))
            return m_refusedAt;
        if (m_highSurrogateAt >= 0 && i + 1 < end && !QChar::isLowSurrogate(chars[i + 1]))
            return refuseUndecodable(m_highSurrogateAt);
    }
    return -1;
}

qint64 QmdBoundedXmlReader::Scanner::finish()
{
    return m_highSurrogateAt >= 0 ? refuseUndecodable(m_highSurrogateAt) : -1;
}

qint64 QmdBoundedXmlReader::Scanner::holdFrom() const
{
    qint64 from = std::numeric_limits<qint64>::max();
    if (m_state == State::Reference)
        from = m_referenceStart;
    if (m_highSurrogateAt >= 0)
        from = std::min(from, m_highSurrogateAt);
    return from;
}

// The first character from `i` on that may matter where the scan stands:
// most of a text is content, names and values, passed over here in a tight
// loop.
int QmdBoundedXmlReader::Scanner::skipPlain(const ushort *chars, int i, int end) const
{
    switch (m_state) {
    case State::Text:
        while (i < end && chars[i] != '<' && chars[i] != '&' && !mayBeUnfit(chars[i]))
            ++i;
        return i;
    case State::EndTag:
        while (i < end && chars[i] != '>' && !mayBeUnfit(chars[i]))
            ++i;
        return i;
    case State::StartTag:
        if (m_inTagName)
            return i;
        if (!m_quote.isNull()) {
            const ushort quote = m_quote.unicode();
            while (i < end && chars[i] != quote && chars[i] != '&' && !mayBeUnfit(chars[i]))
                ++i;
            return i;
        }
        while (i < end && chars[i] != '=' && chars[i] != '"' && chars[i] != '\'' && chars[i] != '>'
               && !mayBeUnfit(chars[i]))
            ++i;
        return i;
    case State::Comment:
    case State::CData:
    case State::Instruction: {
        // Only the closing characters in a row, and the '>' after them, end
        // the construct; any other character breaks such a row.
        if (m_run)
            return i;
        const ushort closing = m_state == State::Comment ? '-' : m_state == State::CData ? ']' : '?';
        while (i < end && chars[i] != closing && !mayBeUnfit(chars[i]))
            ++i;
        return i;
    }
    default:
        return i;
    }
}

// False when the character at `at` completes markup to refuse; m_refusedAt
// is then where that markup starts.
bool QmdBoundedXmlReader::Scanner::step(QChar c, qint64 at)
{
    const ushort u = c.unicode();
    if (mayBeUnfit(u)) {
        if (u == 0 || (u == QChar::ReplacementCharacter && m_replacementIsUndecodable)) {
            // What the decoder could not decode, or a null character: neither
            // may stand in XML.
            refuseUndecodable(at);
            return false;
        }
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u > QChar::ReplacementCharacter) {
            // Named by its code: shown as it is, it would be invisible. Its
            // column is its own, as the reader gives it for a character it
            // does not expect.
            m_refusedAt = at;
            m_refusedCharacter = true;
            return refuse(tr("Unexpected character U+%1.").arg(QString::number(u, 16).toUpper(), 4, QLatin1Char('0')));
        }
        if (QChar::isLowSurrogate(u)) {
            if (m_highSurrogateAt < 0) {
                refuseUndecodable(at);
                return false;
            }
            m_highSurrogateAt = -1;
        } else if (QChar::isHighSurrogate(u)) {
            m_highSurrogateAt = at;
        }
    }
    switch (m_state) {
    case State::Text:
        if (u == '<') {
            m_state = State::Open;
        } else if (u == '&') {
            m_state = State::Reference;
            m_afterReference = State::Text;
            m_referenceStart = at;
            m_entity.truncate(0);
        }
        return true;
    case State::Open:
        if (u == '!') {
            m_state = State::Bang;
            m_bang.truncate(0);
        } else if (u == '?') {
            m_state = State::Instruction;
            m_run = 0;
        } else if (u == '/') {
            m_state = State::EndTag;
        } else {
            m_state = State::StartTag;
            m_quote = QChar();
            m_attributes = 0;
            // Emptied, not freed: every tag has its name taken.
            m_tagName.truncate(0);
            m_inTagName = true;
            return step(c, at);
        }
        return true;
    case State::Bang: {
        m_bang += c;
        static const QString comment = QStringLiteral("--");
        static const QString cdata = QStringLiteral("[CDATA[");
        static const QString doctype = QStringLiteral("DOCTYPE");
        if (m_bang == comment) {
            m_state = State::Comment;
            m_run = 0;
        } else if (m_bang == cdata) {
            m_state = State::CData;
            m_run = 0;
        } else if (m_bang == doctype) {
            m_state = State::DocType;
            m_quote = QChar();
        } else if (!comment.startsWith(m_bang) && !cdata.startsWith(m_bang) && !doctype.startsWith(m_bang)) {
            // Not well-formed here: the reader refuses it.
            m_state = State::OtherDeclaration;
            m_quote = QChar();
            return step(c, at);
        }
        return true;
    }
    case State::Comment:
    case State::CData: {
        const ushort closing = m_state == State::Comment ? '-' : ']';
        if (u == '>' && m_run >= 2)
            m_state = State::Text;
        else
            m_run = u == closing ? m_run + 1 : 0;
        return true;
    }
    case State::Instruction:
        if (u == '>' && m_run)
            m_state = State::Text;
        else
            m_run = u == '?';
        return true;
    case State::EndTag:
        if (u == '>')
            m_state = State::Text;
        return true;
    case State::DocType:
    case State::OtherDeclaration:
        if (!m_quote.isNull()) {
            if (c == m_quote)
                m_quote = QChar();
        } else if (u == '"' || u == '\'') {
            m_quote = c;
        } else if (u == '>') {
            m_state = State::Text;
        } else if (u == '[' && m_state == State::DocType) {
            m_refusedAt = at;
            return refuse(tr("The document type declares markup of its own, which no property list does."));
        }
        return true;
    case State::StartTag:
        if (m_inTagName) {
            if (!endsName(c) && u != '/' && m_tagName.size() < MaxShownEntityName) {
                m_tagName += c;
                return true;
            }
            m_inTagName = false;
        }
        if (!m_quote.isNull()) {
            if (c == m_quote) {
                m_quote = QChar();
            } else if (u == '&') {
                m_state = State::Reference;
                m_afterReference = State::StartTag;
                m_referenceStart = at;
                m_entity.truncate(0);
            }
        } else if (u == '"' || u == '\'') {
            m_quote = c;
        } else if (u == '=') {
            if (++m_attributes > QmdBoundedXmlReader::MaxAttributes) {
                m_refusedAt = at;
                return refuse(tr("The tag <%1> has more than %2 attributes.")
                                  .arg(m_tagName)
                                  .arg(QmdBoundedXmlReader::MaxAttributes));
            }
        } else if (u == '>') {
            m_state = State::Text;
        }
        return true;
    case State::Reference:
        if (m_entity.isEmpty() && u == '#') {
            // A character reference, which the reader checks itself.
            m_state = m_afterReference;
            return true;
        }
        if (u == ';') {
            m_state = m_afterReference;
            if (isPredefinedEntity(m_entity))
                return true;
            m_refusedAt = m_referenceStart;
            return refuse(tr("The entity &%1; is not defined.").arg(m_entity));
        }
        if (endsName(c)) {
            // A reference without its ';', which the reader refuses.
            m_state = m_afterReference;
            return step(c, at);
        }
        m_entity += c;
        if (m_entity.size() >= MaxShownEntityName) {
            m_refusedAt = m_referenceStart;
            return refuse(tr("The entity &%1\u2026 is not defined.").arg(m_entity));
        }
        return true;
    }
    return true;
}

// The device QXmlStreamReader reads from: the scanned text in UTF-16, in
// this machine's byte order after a byte order mark, read from the file as
// the reader asks for more. It ends only where the file ends or where
// refused markup starts.
class QmdBoundedXmlReader::Source : public QIODevice
{
public:
    explicit Source(QmdBoundedXmlReader *owner)
        : m_owner(owner)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return std::max<qint64>(2 * qint64(m_owner->m_readable) - m_owner->m_heldBytesRead, 0)
            + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QmdBoundedXmlReader *m_owner;
};

// Fills the reader's buffer whole: the reader takes fewer bytes than it
// asked for at the start for the end of the text.
qint64 QmdBoundedXmlReader::Source::readData(char *data, qint64 maxSize)
{
    QmdBoundedXmlReader &owner = *m_owner;
    qint64 done = 0;
    while (done < maxSize) {
        const qint64 readable = 2 * qint64(owner.m_readable) - owner.m_heldBytesRead;
        // Less than nothing once refused markup starts within a character
        // the reader has half read, which its even reads never do.
        if (readable <= 0) {
            if (owner.m_inputEnded)
                break;
            owner.feed();
            continue;
        }
        const qint64 n = std::min(maxSize - done, readable);
        memcpy(data + done, reinterpret_cast<const char *>(owner.m_held.constData()) + owner.m_heldBytesRead,
               size_t(n));
        owner.m_heldBytesRead += n;
        done += n;
    }
    return done;
}

QmdBoundedXmlReader::QmdBoundedXmlReader(QIODevice *device)
    : m_device(device)
    , m_scanner(new Scanner)
    , m_source(new Source(this))
    , m_held(QChar(QChar::ByteOrderMark))
    , m_readable(1)
{
    m_reader.setDevice(m_source.get());
    m_reader.setNamespaceProcessing(false);
}

QmdBoundedXmlReader::~QmdBoundedXmlReader() = default;

QXmlStreamReader::TokenType QmdBoundedXmlReader::readNext()
{
    if (m_refused)
        return QXmlStreamReader::Invalid;
    const QXmlStreamReader::TokenType token = m_reader.readNext();
    if (token == QXmlStreamReader::EntityReference) {
        // The scan lets no such reference through; should one come all the
        // same, its text is not dropped in silence.
        refuse(tr("The entity &%1; is not defined.").arg(QmdQuote::elided(m_reader.name().toString())));
        return QXmlStreamReader::Invalid;
    }
    // The reader's text ends where refused markup starts: refused once it
    // has read everything before it.
    if (!m_refusal.isEmpty()
        && (token == QXmlStreamReader::EndDocument
            || (token == QXmlStreamReader::Invalid
                && m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError))) {
        refuse(m_refusal);
        if (m_scanner->refusedCharacter())
            ++m_errorColumn;
        return QXmlStreamReader::Invalid;
    }
    return token;
}

void QmdBoundedXmlReader::skipCurrentElement()
{
    int depth = 1;
    while (depth > 0) {
        switch (readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Invalid:
            return;
        default:
            break;
        }
    }
}

bool QmdBoundedXmlReader::atEnd() const
{
    return m_refused || m_reader.atEnd();
}

bool QmdBoundedXmlReader::hasError() const
{
    return m_refused || m_reader.hasError();
}

QString QmdBoundedXmlReader::errorString() const
{
    // The reader's own messages quote the text too ("Encoding %1 is
    // unsupported"), and are short but for the quote.
    return m_refused ? m_error : QmdQuote::elided(m_reader.errorString());
}

qint64 QmdBoundedXmlReader::lineNumber() const
{
    return m_refused ? m_errorLine : m_reader.lineNumber();
}

qint64 QmdBoundedXmlReader::columnNumber() const
{
    return m_refused ? m_errorColumn : m_reader.columnNumber();
}

// Decodes and scans the next chunk of the device's bytes, or all that is
// left once the device has no more.
void QmdBoundedXmlReader::feed()
{
    // One buffer for every chunk: a fresh one each time would be fresh
    // memory each time, its pages touched for the first time.
    m_chunk.resize(int(ChunkBytes));
    const qint64 read = m_device->read(m_chunk.data(), ChunkBytes);
    if (read <= 0) {
        // The end, or a read error, which the caller finds on the device.
        m_inputEnded = true;
        QString rest;
        if (!m_decoder) {
            chooseCodec(true);
            if (!takeHead(&rest))
                return;
        }
        // Bytes cut off inside a character are as wrongly encoded as any.
        if (m_decoder->needsMoreData())
            rest += QChar();
        scan(rest);
        return;
    }
    if (m_decoder) {
        const int from = dropRead();
        decode(m_chunk.constData(), int(read), m_held);
        scanFrom(from);
        return;
    }
    m_head.append(m_chunk.constData(), int(read));
    QString text;
    if (chooseCodec(false) && takeHead(&text))
        scan(text);
}

// Appends the bytes, in the chosen encoding, to text. In UTF-8 the runs of
// ASCII, most of any text, are widened as they are: the decoder, asked to
// mark what it cannot decode, takes every byte one by one, twenty times as
// long. It takes the rest, and whatever follows a sequence it has not seen
// end.
void QmdBoundedXmlReader::decode(const char *bytes, int size, QString &text)
{
    if (!m_utf8) {
        text += m_decoder->toUnicode(bytes, size);
        return;
    }
    const auto *data = reinterpret_cast<const uchar *>(bytes);
    text.reserve(text.size() + size);
    int i = 0;
    while (i < size) {
        int j = i;
        if (data[i] < 0x80 && !m_decoder->needsMoreData()) {
            while (j < size && data[j] < 0x80)
                ++j;
            text += QLatin1String(bytes + i, j - i);
        } else {
            while (j < size && data[j] >= 0x80)
                ++j;
            // An ASCII byte ends any sequence left open.
            if (j == i)
                ++j;
            text += m_decoder->toUnicode(bytes + i, j - i);
        }
        i = j;
    }
}

// Picks the encoding of the text as QXmlStreamReader would once the first
// bytes are there and an XML declaration they start has ended, however far
// on that is: false while they may still be too few to tell.
bool QmdBoundedXmlReader::chooseCodec(bool inputEnded)
{
    if (m_head.size() < 4 && !inputEnded)
        return false;
    if (!m_headDecoder)
        m_headDecoder.reset(codecOfFirstBytes(m_head)->makeDecoder());
    // Every byte is decoded once, and searched once for the declaration's
    // end, however many chunks the declaration takes.
    m_headText += m_headDecoder->toUnicode(m_head.constData() + m_headDecoded, m_head.size() - m_headDecoded);
    m_headDecoded = m_head.size();
    const int start = m_headText.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const QStringRef head = m_headText.midRef(start);
    static const QString declaration = QStringLiteral("<?xml");
    const bool declares = head.startsWith(declaration) && head.size() > declaration.size()
                          && head.at(declaration.size()).isSpace();
    const bool mayDeclare = declares || (head.size() <= declaration.size() && declaration.startsWith(head));
    const int end = m_headText.indexOf(QLatin1String("?>"), std::max(start, m_headSearched - 1));
    m_headSearched = m_headText.size();
    if (mayDeclare && end < 0 && !inputEnded)
        return false;
    QTextCodec *codec = codecOfFirstBytes(m_head);
    if (declares && end >= 0) {
        const QRegularExpressionMatch match = declaredEncoding().match(m_headText.midRef(start, end - start));
        // An encoding the reader does not know it refuses itself.
        if (match.hasMatch()) {
            if (QTextCodec *declared = QTextCodec::codecForName(match.captured(2).toLatin1())) {
                codec = declared;
                m_encodingDeclared = true;
                m_declaration = m_headText.mid(start, end + 2 - start);
            }
        }
    }
    m_headText.clear();
    m_headDecoder.reset();
    m_decoder.reset(codec->makeDecoder(QTextCodec::ConvertInvalidToNull));
    m_utf8 = codec->mibEnum() == 106;
    // Some decoders put U+FFFD in place of bytes they cannot decode, whatever
    // they are asked to: in a text of an encoding that has no U+FFFD of its
    // own, one stands for such bytes.
    const QString replacement(1, QChar(QChar::ReplacementCharacter));
    m_scanner->setReplacementIsUndecodable(codec->toUnicode(codec->fromUnicode(replacement)) != replacement);
    return true;
}

// The first bytes decoded in the encoding chosen for them. False, with the
// text refused, when they are in an encoding read nowhere here, or when the
// encoding the text declares does not read its own declaration back: its
// bytes are in another.
bool QmdBoundedXmlReader::takeHead(QString *text)
{
    // "<?xm" in EBCDIC, which no codec here reads: taken for UTF-8, the
    // text would be refused for a missing start tag, which says nothing of
    // why.
    static const QByteArray ebcdicDeclaration("\x4c\x6f\xa7\x94");
    if (m_head.startsWith(ebcdicDeclaration)) {
        m_refusal = tr("The file is in EBCDIC, an encoding this program does not read.");
    } else {
        *text = m_decoder->toUnicode(m_head);
        const int start = text->startsWith(QChar(0xFEFF)) ? 1 : 0;
        if (m_encodingDeclared && text->midRef(start, m_declaration.size()) != m_declaration)
            m_refusal = tr("The file declares the encoding %1, but its bytes are not in that encoding.")
                            .arg(QmdQuote::elided(declaredEncoding().match(m_declaration).captured(2)));
    }
    m_head.clear();
    if (!m_refusal.isEmpty()) {
        text->clear();
        m_inputEnded = true;
        m_readable = m_held.size();
        return false;
    }
    m_declaration.clear();
    hideDeclaredEncoding(*text);
    return true;
}

// The reader reads UTF-16 and would decode it again by the encoding the XML
// declaration names: the name is blanked in place, so that lines and columns
// stay. A name the reader would refuse, or a declaration it would refuse for
// the place of the name, is left for it to refuse.
void QmdBoundedXmlReader::hideDeclaredEncoding(QString &text) const
{
    if (!m_encodingDeclared)
        return;
    static const QString declaration = QStringLiteral("<?xml");
    const int start = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    if (text.midRef(start, declaration.size()) != declaration || text.size() <= start + declaration.size()
        || !text.at(start + declaration.size()).isSpace())
        return;
    const int end = text.indexOf(QLatin1String("?>"), start);
    if (end < 0)
        return;
    const QRegularExpressionMatch match = declaredEncoding().match(text.left(end));
    static const QRegularExpression encodingName(QStringLiteral("^[A-Za-z][A-Za-z0-9._-]*$"));
    if (!match.hasMatch() || !encodingName.match(match.captured(2)).hasMatch()
        || text.midRef(start, match.capturedStart() - start).contains(QLatin1String("standalone")))
        return;
    for (int i = match.capturedStart() + 1; i < match.capturedEnd(); ++i) {
        if (text.at(i) != QLatin1Char('\n') && text.at(i) != QLatin1Char('\r'))
            text[i] = QLatin1Char(' ');
    }
}

// Drops what the reader has read from the held text, in place; the size of
// what is left.
int QmdBoundedXmlReader::dropRead()
{
    const int read = int(m_heldBytesRead / 2);
    m_held.remove(0, read);
    m_heldStart += read;
    m_heldBytesRead -= 2 * qint64(read);
    return m_held.size();
}

void QmdBoundedXmlReader::scan(const QString &text)
{
    const int from = dropRead();
    m_held += text;
    scanFrom(from);
}

// Scans the held text from `from` on, all of it added since the last scan.
void QmdBoundedXmlReader::scanFrom(int from)
{
    qint64 refused = m_scanner->scan(m_held, from, m_heldStart);
    if (refused < 0 && m_inputEnded)
        refused = m_scanner->finish();
    if (refused >= 0) {
        m_refusal = m_scanner->reason();
        m_held.truncate(int(std::max<qint64>(refused - m_heldStart, 0)));
        m_readable = m_held.size();
        // Nothing after refused markup is read.
        m_inputEnded = true;
        return;
    }
    m_readable = m_inputEnded ? m_held.size()
                              : int(std::min<qint64>(m_held.size(), m_scanner->holdFrom() - m_heldStart));
}

void QmdBoundedXmlReader::refuse(const QString &reason)
{
    m_refused = true;
    m_error = reason;
    m_errorLine = m_reader.lineNumber();
    m_errorColumn = m_reader.columnNumber();
}
