#include "Qmd/QmdStrictPropertyListReader.h"

#include "Qmd/QmdPropertyListExporter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

enum class Name
{
    Dict,
    Key,
    String,
    Integer,
    Real,
    True,
    False,
    Unknown,
};

// One string per name, shared by every element of that name.
const QString &nameText(Name name)
{
    static const QString names[] = {
        QStringLiteral("dict"), QStringLiteral("key"),  QStringLiteral("string"), QStringLiteral("integer"),
        QStringLiteral("real"), QStringLiteral("true"), QStringLiteral("false"),
    };
    return names[int(name)];
}

// The element name that starts at p, and its length; Unknown for any other.
// Whatever follows the name is the caller's to check.
Name nameAt(const char *p, const char *end, int *length)
{
    const auto is = [&](const char *text, int size, Name name) {
        if (end - p < size || std::memcmp(p, text, std::size_t(size)) != 0)
            return Name::Unknown;
        *length = size;
        return name;
    };
    if (p == end)
        return Name::Unknown;
    switch (*p) {
    case 'd':
        return is("dict", 4, Name::Dict);
    case 'k':
        return is("key", 3, Name::Key);
    case 's':
        return is("string", 6, Name::String);
    case 'i':
        return is("integer", 7, Name::Integer);
    case 'r':
        return is("real", 4, Name::Real);
    case 't':
        return is("true", 4, Name::True);
    case 'f':
        return is("false", 5, Name::False);
    default:
        return Name::Unknown;
    }
}

bool startsWith(const char *p, const char *end, const char *text, int length)
{
    return end - p >= length && std::memcmp(p, text, std::size_t(length)) == 0;
}

template <int N>
bool startsWith(const char *p, const char *end, const char (&text)[N])
{
    return startsWith(p, end, text, N - 1);
}

const char *skipSpace(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\t'))
        ++p;
    return p;
}

// Characters every XML reader takes in text as they are: looked up, as
// every byte of every text is.
struct PlainTextChars
{
    PlainTextChars()
    {
        for (int c = 0x20; c < 0x7f; ++c)
            plain[c] = c != '<' && c != '&' && c != '>';
        plain[int('\t')] = plain[int('\n')] = true;
    }
    bool plain[256] = {};
};

bool isPlainTextChar(uchar c)
{
    static const PlainTextChars chars;
    return chars.plain[c];
}

// The length of the reference at p ('&' there), or 0 for any other than the
// five predefined entities and character references to characters XML
// holds; the character it stands for in ucs.
int referenceAt(const char *p, const char *end, uint *ucs)
{
    static const struct
    {
        const char *text;
        int length;
        char value;
    } entities[] = {{"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&apos;", 6, '\''}, {"&quot;", 6, '"'}};
    for (const auto &entity : entities) {
        if (startsWith(p, end, entity.text, entity.length)) {
            *ucs = uint(entity.value);
            return entity.length;
        }
    }
    if (!startsWith(p, end, "&#"))
        return 0;
    const bool hex = end - p > 2 && p[2] == 'x';
    const char *q = p + (hex ? 3 : 2);
    const char *digits = q;
    uint value = 0;
    // Seven digits hold every character, in either base, leading zeros
    // aside; more are left to the general reader.
    while (q < end && q - digits < 8) {
        const char c = *q;
        uint digit;
        if (c >= '0' && c <= '9')
            digit = uint(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = uint(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = uint(c - 'A' + 10);
        else
            break;
        value = value * (hex ? 16 : 10) + digit;
        ++q;
    }
    if (q == digits || q == end || *q != ';')
        return 0;
    const bool allowed = value == 0x9 || value == 0xa || value == 0xd || (value >= 0x20 && value <= 0xd7ff)
                         || (value >= 0xe000 && value <= 0xfffd) || (value >= 0x10000 && value <= 0x10ffff);
    if (!allowed)
        return 0;
    *ucs = value;
    return int(q + 1 - p);
}

bool isContinuation(const char *p)
{
    return (uchar(*p) & 0xc0) == 0x80;
}

// The length of the UTF-8 sequence at p, or 0 when it is not one in
// shortest form of a character taken here: no surrogates, no C1 controls,
// no noncharacters and no replacement character, which readers differ on;
// the character in ucs.
int sequenceAt(const char *p, const char *end, uint *ucs)
{
    const uchar c = uchar(*p);
    uint &value = *ucs;
    int length;
    if (c >= 0xc2 && c < 0xe0) {
        length = 2;
        value = c & 0x1f;
    } else if (c >= 0xe0 && c < 0xf0) {
        length = 3;
        value = c & 0x0f;
    } else if (c >= 0xf0 && c < 0xf5) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p + i))
            return 0;
        value = (value << 6) | (uchar(p[i]) & 0x3f);
    }
    static const uint least[] = {0, 0, 0xa0, 0x800, 0x10000};
    if (value < least[length] || value > 0x10ffff || (value >= 0xd800 && value < 0xe000)
        || (value >= 0xfdd0 && value <= 0xfdef) || (value & 0xfffe) == 0xfffe || value == 0xfffd)
        return 0;
    return length;
}

void appendCharacter(QString &text, uint ucs)
{
    if (QChar::requiresSurrogates(ucs)) {
        text += QChar(QChar::highSurrogate(ucs));
        text += QChar(QChar::lowSurrogate(ucs));
    } else {
        text += QChar(ushort(ucs));
    }
}

// The end of the text starting at p: the '<' that ends it, or null when it
// holds anything not taken here. plain tells whether it is printable ASCII
// without references, which reads as it stands.
const char *textEnd(const char *p, const char *end, bool *plain)
{
    *plain = true;
    while (p < end) {
        const uchar c = uchar(*p);
        if (isPlainTextChar(c)) {
            ++p;
            continue;
        }
        if (c == '<')
            return p;
        *plain = false;
        uint ucs;
        const int length = c == '&' ? referenceAt(p, end, &ucs) : c >= 0x80 ? sequenceAt(p, end, &ucs) : 0;
        if (length == 0)
            return nullptr;
        p += length;
    }
    return nullptr;
}

// A text textEnd() found not plain.
QString decodedText(const char *p, const char *end)
{
    QString text;
    text.reserve(int(end - p));
    while (p < end) {
        const char *run = p;
        while (p < end && uchar(*p) < 0x80 && *p != '&')
            ++p;
        if (p > run)
            text += QLatin1String(run, int(p - run));
        if (p == end)
            break;
        // Each sequence decoded here: QString::fromUtf8 would drop a U+FEFF
        // that starts what it is given, which the general reader keeps.
        uint ucs = 0;
        p += *p == '&' ? referenceAt(p, end, &ucs) : sequenceAt(p, end, &ucs);
        appendCharacter(text, ucs);
    }
    return text;
}

// The texts of the keys read last, found again by their bytes: every
// element of a kind repeats its keys, and each is then neither decoded
// nor looked up again.
class KeyTexts
{
public:
    QString text(const char *bytes, int size, const QmdStrictPropertyListReader::KeySharer &share)
    {
        // Item ids are all different: they would only push names out.
        if (size > MaxLength || (*bytes >= '0' && *bytes <= '9')) {
            QString text = QString::fromLatin1(bytes, size);
            share(text);
            return text;
        }
        uint hash = 2166136261u;
        for (int i = 0; i < size; ++i)
            hash = (hash ^ uchar(bytes[i])) * 16777619u;
        QString &slot = m_slots[hash % Slots];
        if (slot.size() != size || slot != QLatin1String(bytes, size)) {
            slot = QString::fromLatin1(bytes, size);
            share(slot);
        }
        return slot;
    }

private:
    static constexpr int Slots = 64;
    static constexpr int MaxLength = 64;
    QString m_slots[Slots];
};

} // namespace

QmdStrictPropertyListReader::QmdStrictPropertyListReader(const QByteArray &text)
    : m_text(text)
{
}

bool QmdStrictPropertyListReader::accepts(int maxDepth)
{
    return walk<false>(maxDepth, nullptr, nullptr, nullptr);
}

void QmdStrictPropertyListReader::read(Element &plist, const ChildSink *valueChildren, const KeySharer &shareKey)
{
    walk<true>(m_depth, &plist, valueChildren, &shareKey);
}

// Checks the text and, when Build, builds it: the same walk both times, so
// that a text accepted is read to its end.
template <bool Build>
bool QmdStrictPropertyListReader::walk(int maxDepth, Element *plist, const ChildSink *valueChildren,
                                       const KeySharer *shareKey)
{
    const char *p = m_text.constData();
    const char *const end = p + m_text.size();
    const QByteArray &prologue = QmdPropertyListExporter::prologue();
    // The same without its document type line.
    static const QByteArray shortPrologue = prologue.left(prologue.indexOf('\n') + 1)
                                            + prologue.mid(prologue.lastIndexOf('\n') + 1);
    if (startsWith(p, end, prologue.constData(), prologue.size()))
        p += prologue.size();
    else if (startsWith(p, end, shortPrologue.constData(), shortPrologue.size()))
        p += shortPrologue.size();
    else
        return false;
    if (Build)
        plist->name = QStringLiteral("plist");
    if (startsWith(p, end, "/>"))
        return skipSpace(p + 2, end) == end;
    if (p == end || *p != '>')
        return false;
    p = skipSpace(p + 1, end);

    // The open dictionaries, innermost last; only the innermost grows, so
    // the addresses of the others stay put.
    std::vector<Element *> open;
    Element *streamed = nullptr; // the value, when it is a `dict` whose children go on
    const auto passOn = [&] {
        for (const Element &child : streamed->children)
            (*valueChildren)(child);
        streamed->children.clear();
    };
    KeyTexts keys;
    int depth = 0;
    m_depth = 0;
    while (!startsWith(p, end, "</plist>")) {
        if (p == end || *p != '<')
            return false;
        ++p;
        int length = 0;
        const Name name = nameAt(p, end, &length);
        if (name == Name::Unknown)
            return false;
        const char *const nameStart = p;
        p += length;
        if (p == end)
            return false;
        Element *element = nullptr;
        if (Build) {
            Element *holder = open.empty() ? plist : open.back();
            holder->children.emplace_back();
            element = &holder->children.back();
            element->name = nameText(name);
        }
        if (name == Name::Dict) {
            if (*p != '>' || depth >= maxDepth)
                return false;
            ++p;
            m_depth = std::max(m_depth, ++depth);
            if (Build) {
                open.push_back(element);
                if (depth == 1 && valueChildren)
                    streamed = element;
                // The elements of a paste, each let go once read: room for
                // the entries of most at once, rather than grown five times.
                else if (depth == 2 && streamed)
                    element->children.reserve(32);
            }
        } else {
            if (startsWith(p, end, "/>")) {
                p += 2;
            } else if (*p == '>') {
                const char *const textStart = ++p;
                bool plain = true;
                p = textEnd(p, end, &plain);
                if (!p || end - p < length + 3 || p[1] != '/'
                    || std::memcmp(p + 2, nameStart, std::size_t(length)) != 0 || p[length + 2] != '>')
                    return false;
                if (Build && p > textStart) {
                    if (name == Name::Key && plain)
                        element->text = keys.text(textStart, int(p - textStart), *shareKey);
                    else if (plain)
                        element->text = QString::fromLatin1(textStart, int(p - textStart));
                    else
                        element->text = decodedText(textStart, p);
                    if (name == Name::Key && !plain)
                        (*shareKey)(element->text);
                }
                p += length + 3;
            } else {
                return false;
            }
            if (Build && streamed && depth == 1)
                passOn();
        }
        p = skipSpace(p, end);
        while (depth > 0 && startsWith(p, end, "</dict>")) {
            --depth;
            if (Build) {
                open.pop_back();
                if (streamed && depth == 1)
                    passOn();
            }
            p = skipSpace(p + 7, end);
        }
        // One value under `plist`; the general reader skips any further ones.
        if (depth == 0)
            break;
    }
    if (depth != 0 || !startsWith(p, end, "</plist>"))
        return false;
    return skipSpace(p + 8, end) == end;
}
