#include "Qmd/QmdBoundedXmlReader.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QTextCodec>

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;
// How far into the text an XML declaration may end for its encoding to be
// taken; a real one ends within a hundred characters.
constexpr int MaxDeclarationBytes = 64 * 1024;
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
    QString reason() const { return m_reason; }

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
    qint64 m_refusedAt = -1;
    QString m_reason;
};

qint64 QmdBoundedXmlReader::Scanner::scan(const QString &text, int from, qint64 start)
{
    const ushort *chars = text.utf16();
    const int end = text.size();
    for (int i = skipPlain(chars, from, end); i < end; i = skipPlain(chars, i + 1, end)) {
        if (!step(QChar(chars[i]), start + i))
            return m_refusedAt;
    }
    return -1;
}

// The first character from `i` on that may matter where the scan stands:
// most of a text is content, names and values, passed over here in a tight
// loop.
int QmdBoundedXmlReader::Scanner::skipPlain(const ushort *chars, int i, int end) const
{
    switch (m_state) {
    case State::Text:
        while (i < end && chars[i] != '<' && chars[i] != '&' && chars[i] != 0)
            ++i;
        return i;
    case State::EndTag:
        while (i < end && chars[i] != '>' && chars[i] != 0)
            ++i;
        return i;
    case State::StartTag:
        if (m_inTagName)
            return i;
        if (!m_quote.isNull()) {
            const ushort quote = m_quote.unicode();
            while (i < end && chars[i] != quote && chars[i] != '&' && chars[i] != 0)
                ++i;
            return i;
        }
        while (i < end && chars[i] != '=' && chars[i] != '"' && chars[i] != '\'' && chars[i] != '>' && chars[i] != 0)
            ++i;
        return i;
    default:
        return i;
    }
}

// False when the character at `at` completes markup to refuse; m_refusedAt
// is then where that markup starts.
bool QmdBoundedXmlReader::Scanner::step(QChar c, qint64 at)
{
    const ushort u = c.unicode();
    if (u == 0) {
        // What the decoder could not decode, or a null character: neither
        // may stand in XML.
        m_refusedAt = at;
        return refuse(tr("Encountered incorrectly encoded content."));
    }
    switch (m_state) {
    case State::Text:
        if (u == '<') {
            m_state = State::Open;
        } else if (u == '&') {
            m_state = State::Reference;
            m_afterReference = State::Text;
            m_referenceStart = at;
            m_entity.clear();
        }
        return true;
    case State::Open:
        if (u == '!') {
            m_state = State::Bang;
            m_bang.clear();
        } else if (u == '?') {
            m_state = State::Instruction;
            m_run = 0;
        } else if (u == '/') {
            m_state = State::EndTag;
        } else {
            m_state = State::StartTag;
            m_quote = QChar();
            m_attributes = 0;
            m_tagName.clear();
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
                m_entity.clear();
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

QmdBoundedXmlReader::QmdBoundedXmlReader(QIODevice *device)
    : m_device(device)
    , m_scanner(new Scanner)
{
    m_reader.setNamespaceProcessing(false);
}

QmdBoundedXmlReader::~QmdBoundedXmlReader() = default;

QXmlStreamReader::TokenType QmdBoundedXmlReader::readNext()
{
    if (m_refused)
        return QXmlStreamReader::Invalid;
    for (;;) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::EntityReference) {
            // The scan lets no such reference through; should one come all
            // the same, its text is not dropped in silence.
            refuse(tr("The entity &%1; is not defined.").arg(m_reader.name()));
            return QXmlStreamReader::Invalid;
        }
        // The reader stops short of refused markup: refused once it has read
        // everything before it.
        if (!m_refusal.isEmpty()
            && (token == QXmlStreamReader::EndDocument
                || (token == QXmlStreamReader::Invalid
                    && m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError))) {
            refuse(m_refusal);
            return QXmlStreamReader::Invalid;
        }
        if (token != QXmlStreamReader::Invalid || m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError
            || m_inputEnded)
            return token;
        feed();
    }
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
    return m_refused ? m_error : m_reader.errorString();
}

qint64 QmdBoundedXmlReader::lineNumber() const
{
    return m_refused ? m_errorLine : m_reader.lineNumber();
}

qint64 QmdBoundedXmlReader::columnNumber() const
{
    return m_refused ? m_errorColumn : m_reader.columnNumber();
}

// Gives the reader the next chunk of the device's text, or all that is left
// once the device has no more.
void QmdBoundedXmlReader::feed()
{
    const QByteArray bytes = m_device->read(ChunkBytes);
    if (bytes.isEmpty()) {
        // The end, or a read error, which the caller finds on the device.
        m_inputEnded = true;
        QString rest;
        if (!m_decoder) {
            chooseCodec(true);
            rest = m_decoder->toUnicode(m_head);
            m_head.clear();
        }
        // Bytes cut off inside a character are as wrongly encoded as any.
        if (m_decoder->needsMoreData())
            rest += QChar();
        scanAndFeed(rest);
        return;
    }
    if (m_decoder) {
        scanAndFeed(m_decoder->toUnicode(bytes));
        return;
    }
    m_head += bytes;
    if (!chooseCodec(false))
        return;
    const QString text = m_decoder->toUnicode(m_head);
    m_head.clear();
    scanAndFeed(text);
}

// Picks the encoding of the text as QXmlStreamReader would once the first
// bytes are there: false while they may still be too few to tell.
bool QmdBoundedXmlReader::chooseCodec(bool inputEnded)
{
    if (m_head.size() < 4 && !inputEnded)
        return false;
    QTextCodec *codec = codecOfFirstBytes(m_head);
    QString head = codec->toUnicode(m_head);
    if (head.startsWith(QChar(0xFEFF)))
        head.remove(0, 1);
    static const QString declaration = QStringLiteral("<?xml");
    const bool mayDeclare = declaration.startsWith(head.left(declaration.size()));
    const int end = head.indexOf(QLatin1String("?>"));
    if (mayDeclare && end < 0 && !inputEnded && m_head.size() < MaxDeclarationBytes)
        return false;
    if (end > declaration.size() && head.startsWith(declaration) && head.at(declaration.size()).isSpace()) {
        static const QRegularExpression encoding(QStringLiteral("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
        const QRegularExpressionMatch match = encoding.match(head.left(end));
        // An encoding the reader does not know it refuses itself.
        if (match.hasMatch()) {
            if (QTextCodec *declared = QTextCodec::codecForName(match.captured(2).toLatin1()))
                codec = declared;
        }
    }
    m_decoder.reset(codec->makeDecoder(QTextCodec::ConvertInvalidToNull));
    return true;
}

void QmdBoundedXmlReader::scanAndFeed(const QString &text)
{
    const int from = m_held.size();
    m_held += text;
    const qint64 refused = m_scanner->scan(m_held, from, m_heldStart);
    if (refused >= 0) {
        m_refusal = m_scanner->reason();
        give(int(refused - m_heldStart));
        m_held.clear();
        // Nothing after refused markup is read.
        m_inputEnded = true;
        return;
    }
    if (m_inputEnded) {
        give(m_held.size());
        return;
    }
    // Up to the last '>' only: a reader that ran out of text right after the
    // document's last end tag would take the document for complete and
    // never see what follows it.
    for (int i = m_held.size() - 1; i >= std::max(from, 1); --i) {
        if (m_held.at(i) == QLatin1Char('>')) {
            give(i);
            return;
        }
    }
}

void QmdBoundedXmlReader::give(int length)
{
    if (length <= 0)
        return;
    m_reader.addData(m_held.left(length));
    m_held.remove(0, length);
    m_heldStart += length;
}

void QmdBoundedXmlReader::refuse(const QString &reason)
{
    m_refused = true;
    m_error = reason;
    m_errorLine = m_reader.lineNumber();
    m_errorColumn = m_reader.columnNumber();
}
