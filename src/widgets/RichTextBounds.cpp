#include "widgets/RichTextBounds.h"

#include "widgets/RichTextLexer.h"
#include "widgets/RichTextNesting.h"

#include <QVector>
#include <QtMath>

#include <iterator>

// The HTML is read by the rules of Qt 5.15's reader, so that a value is
// found where the reader finds it: what it takes for a tag, an attribute and
// its value (entities resolved, except between single quotes), which text
// becomes a style sheet (the text of a style element up to the next tag,
// comments left out with the spaces after them), and the numbers it reads
// (QString::toDouble, which takes exponents, "inf" and "nan"). Where the
// rules are not followed to the letter they are followed loosely on the
// safe side: a number is bounded wherever the reader might read one, so a
// text can change only where it holds a number above the bounds.

namespace {

constexpr double MaxPercent = 1000;
// A line height given as a bare number is that many lines.
constexpr double MaxLineFactor = 10;
// The reader indents by 40 px a level.
constexpr double MaxIndentLevels = RichTextBounds::MaxLength / 40;
constexpr double MaxPoints = RichTextBounds::MaxLength * 3 / 4;
constexpr double MaxEms = RichTextBounds::MaxLength / 16;
// A span this wide makes a table too large already; counting no wider
// keeps the count in range.
constexpr int MaxColumnSpan = 20480;
// Open tables deeper than this are too deep anyway.
constexpr int MaxOpenTables = 64;

// What the estimate of a text's height takes at least: Qt's own largest
// font (a first-level heading, or <font size=7>) and margins; a line's
// height to its font's; the pixels an em comes to; and how many vertical
// lengths one element may stack (a cell's padding, border and spacing).
constexpr double LeastFontPixels = 36;
constexpr double LeastBlockSpacing = 12;
constexpr double LineSpacing = 1.5;
constexpr double PixelsPerEm = 32;
constexpr double StackedLengths = 6;

const char *const verticalProperties[] = {
    "border", "border-bottom", "border-bottom-width", "border-top", "border-top-width", "border-width", "height",
    "margin", "margin-bottom", "margin-top", "padding", "padding-bottom", "padding-top",
};

bool isOneOf(const QString &name, const char *const *names, int count)
{
    for (int i = 0; i < count; ++i) {
        if (name == QLatin1String(names[i]))
            return true;
    }
    return false;
}

// A value the reader reads, taken to [-bound, bound]; nan becomes 0.
// Returns whether it changed.
bool bound(double *value, double limit)
{
    if (qIsNaN(*value)) {
        *value = 0;
        return true;
    }
    if (qAbs(*value) <= limit)
        return false;
    *value = *value > 0 ? limit : -limit;
    return true;
}

QString numberText(double value)
{
    return QString::number(qint64(value));
}

// Text as the reader takes it out of the source, each character with the
// span of source it came from, so that a number found in it can be replaced
// in the source.
struct Decoded
{
    QString text;
    QVector<int> from;
    QVector<int> to;

    void append(QChar c, int start, int end)
    {
        text += c;
        from.append(start);
        to.append(end);
    }
};

// The named entities that matter to a number: those the reader takes for
// quotes or markup, and those QString::toDouble skips as space. Any other
// name stays as written, which can only show more of the text as CSS.
const struct
{
    const char *name;
    ushort code;
} namedEntities[] = {
    {"amp", '&'}, {"emsp", 0x2003}, {"ensp", 0x2002}, {"gt", '>'},
    {"lt", '<'},  {"nbsp", 0xa0},   {"quot", '"'},    {"thinsp", 0x2009},
};

bool isCssNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('\\') || c.unicode() >= 0x80;
}

bool isCssNameChar(QChar c)
{
    return isCssNameStart(c) || (c.unicode() < 0x80 && c.isDigit()) || c == QLatin1Char('-');
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isCssNewline(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

// A character after which Qt's text may take another line.
bool mayBreakLine(QChar c)
{
    switch (c.unicode()) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x85:
    case 0x2028:
    case 0x2029:
    case '&': // an entity may stand for any of them
        return true;
    default:
        return false;
    }
}

// The height a text could reach, put together from the largest of each
// kind of length it holds; every element or line may take them all.
struct Extent
{
    double fontPixels = 0;
    double linePixels = 0;
    double lineFactor = 0;
    double vertical = 0;
    bool externalStyleSheet = false;

    double height(double pieces, double images) const
    {
        double font = qMax(LeastFontPixels, fontPixels);
        double factor = qMax(1.0, lineFactor);
        double line = linePixels;
        double spacing = qMax(LeastBlockSpacing, vertical);
        // What a sheet read from a file holds is not known here.
        if (externalStyleSheet) {
            font = RichTextBounds::MaxLength;
            factor = MaxLineFactor;
            line = RichTextBounds::MaxLength;
            spacing = MaxEms * PixelsPerEm;
        }
        line = qMax(line, font * LineSpacing * factor);
        return pieces * (line + StackedLengths * spacing) + images * RichTextBounds::MaxLength;
    }
};

struct Table
{
    qint64 rows = 0;
    qint64 columns = 0; // of the row being read
    qint64 widest = 0;
    qint64 spanning = 0; // columns that cells spanning rows take from later rows
};

class Scanner : private RichTextLexer
{
public:
    explicit Scanner(const QString &text)
        : RichTextLexer(text)
    {
    }

    // False when the text is larger than a text box gets.
    bool scanHtml()
    {
        while (m_pos < m_length && !m_tooLarge) {
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('<'))
                tag();
            else if (mayBreakLine(c))
                ++m_lines;
        }
        while (!m_tables.isEmpty() && !m_tooLarge)
            closeTable();
        return !m_tooLarge && m_extent.height(m_elements + m_lines + 1.0, m_images) <= RichTextBounds::MaxHeight;
    }

    void scanStyleSheet()
    {
        Decoded css;
        for (int i = 0; i < m_length; ++i)
            css.append(m_text.at(i), i, i + 1);
        styleSheet(css);
    }

    QString result() const
    {
        if (m_replacements.isEmpty())
            return m_text;
        QString out;
        out.reserve(m_length);
        int pos = 0;
        for (const Replacement &r : m_replacements) {
            out += QStringView(m_text).mid(pos, r.start - pos);
            out += r.text;
            pos = r.end;
        }
        out += QStringView(m_text).mid(pos);
        return out;
    }

private:
    struct Replacement
    {
        int start;
        int end;
        QString text;
    };

    struct Attributes
    {
        int columnSpan = 1;
        int rowSpan = 1;
        bool href = false;
    };

    bool at(char c) const { return RichTextLexer::at(m_pos, c); }

    void replace(int start, int end, const QString &text)
    {
        // Spans come in order; one that does not is left as it is.
        if (!m_replacements.isEmpty() && start < m_replacements.last().end)
            return;
        m_replacements.append({start, end, text});
    }

    // An entity at `pos`, just after its '&', as the reader resolves it;
    // returns where reading goes on.
    int entity(int pos, Decoded *out) const
    {
        const int start = pos - 1;
        int length = 0;
        bool error = false;
        while (pos < m_length) {
            const QChar c = m_text.at(pos++);
            if (c.isSpace() || pos - (start + 1) > 9) {
                error = true;
                break;
            }
            if (c == QLatin1Char(';'))
                break;
            ++length;
        }
        if (!error && length > 0) {
            const QStringView name = QStringView(m_text).mid(start + 1, length);
            for (const auto &named : namedEntities) {
                if (name == QLatin1String(named.name)) {
                    out->append(QChar(named.code), start, pos);
                    return pos;
                }
            }
            if (length > 1 && name.at(0) == QLatin1Char('#')) {
                QStringView digits = name.mid(1);
                int base = 10;
                if (digits.at(0).toLower() == QLatin1Char('x')) {
                    digits = digits.mid(1);
                    base = 16;
                }
                bool ok = false;
                const uint code = digits.toString().toUInt(&ok, base);
                if (ok) {
                    // The reader maps 0x80-0x9f to Windows-1252 letters,
                    // none of which a number holds.
                    if (code >= 0x80 && code < 0xa0) {
                        out->append(QChar::ReplacementCharacter, start, pos);
                    } else if (QChar::requiresSurrogates(code)) {
                        out->append(QChar(QChar::highSurrogate(code)), start, pos);
                        out->append(QChar(QChar::lowSurrogate(code)), start, pos);
                    } else {
                        out->append(QChar(code), start, pos);
                    }
                    return pos;
                }
            }
        }
        out->append(QLatin1Char('&'), start, start + 1);
        return start + 1;
    }

    // One word, quoted or not, as the reader takes it.
    Decoded word()
    {
        Decoded word;
        if (at('"')) {
            ++m_pos;
            while (m_pos < m_length) {
                const QChar c = m_text.at(m_pos++);
                if (c == QLatin1Char('"'))
                    break;
                if (c == QLatin1Char('&'))
                    m_pos = entity(m_pos, &word);
                else
                    word.append(c, m_pos - 1, m_pos);
            }
        } else if (at('\'')) {
            // A quote after a backslash belongs to the word.
            ++m_pos;
            while (m_pos < m_length) {
                const QChar c = m_text.at(m_pos++);
                if (c == QLatin1Char('\'') && m_text.at(m_pos - 2) != QLatin1Char('\\'))
                    break;
                word.append(c, m_pos - 1, m_pos);
            }
        } else {
            while (m_pos < m_length && !endsWord(m_pos)) {
                const QChar c = m_text.at(m_pos++);
                if (c == QLatin1Char('&'))
                    m_pos = entity(m_pos, &word);
                else
                    word.append(c, m_pos - 1, m_pos);
            }
        }
        return word;
    }

    void tag()
    {
        skipSpace();
        if (at('!')) {
            skipDeclaration();
            return;
        }
        if (at('/')) {
            ++m_pos;
            const QString name = word().text.trimmed().toLower();
            skipPast('>');
            if (name == QLatin1String("table") && !m_tables.isEmpty())
                closeTable();
            return;
        }
        open();
    }

    void open()
    {
        if (++m_elements > RichTextBounds::MaxElements) {
            m_tooLarge = true;
            return;
        }
        const QString name = word().text.toLower();
        Attributes attributes;
        if (m_pos < m_length && m_text.at(m_pos).isSpace())
            readAttributes(&attributes);
        bool closed = false;
        while (m_pos < m_length && m_text.at(m_pos) != QLatin1Char('>')) {
            if (m_text.at(m_pos) == QLatin1Char('/'))
                closed = true;
            ++m_pos;
        }
        m_pos = qMin(m_pos + 1, m_length);

        if (name == QLatin1String("table")) {
            openTable();
        } else if (name == QLatin1String("tr")) {
            row();
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            cell(attributes);
        } else if (name == QLatin1String("li")) {
            if (++m_listItems > RichTextBounds::MaxListItems)
                m_tooLarge = true;
        } else if (name == QLatin1String("img")) {
            ++m_images;
        } else if (name == QLatin1String("link")) {
            m_extent.externalStyleSheet = m_extent.externalStyleSheet || attributes.href;
        } else if (name == QLatin1String("style") && !closed) {
            styleElement();
        }
    }

    void readAttributes(Attributes *attributes)
    {
        while (m_pos < m_length) {
            skipSpace();
            if (at('>') || at('/'))
                return;
            const QString key = word().text.toLower();
            if (key.isEmpty())
                return;
            skipSpace();
            if (!at('='))
                continue;
            ++m_pos;
            skipSpace();
            const int start = m_pos;
            const Decoded value = word();
            if (value.text.isEmpty())
                continue;
            if (key == QLatin1String("style")) {
                styleSheet(value);
            } else if (key == QLatin1String("width") || key == QLatin1String("height")
                       || key == QLatin1String("cellspacing") || key == QLatin1String("cellpadding")
                       || key == QLatin1String("border")) {
                length(key, value.text, start, m_pos);
            } else if (key == QLatin1String("colspan")) {
                attributes->columnSpan = span(value.text);
            } else if (key == QLatin1String("rowspan")) {
                attributes->rowSpan = span(value.text);
            } else if (key == QLatin1String("href")) {
                attributes->href = true;
            }
        }
    }

    static int span(const QString &value)
    {
        bool ok = false;
        const int n = value.toInt(&ok);
        return ok ? qBound(1, n, MaxColumnSpan) : 1;
    }

    // A length attribute; the whole value, quotes and all, is replaced.
    void length(const QString &key, const QString &value, int start, int end)
    {
        QString number = value.trimmed();
        const bool percent = number.endsWith(QLatin1Char('%'));
        if (percent)
            number.chop(1);
        double v = number.toDouble();
        if (bound(&v, percent ? MaxPercent : RichTextBounds::MaxLength))
            replace(start, end, QLatin1Char('"') + numberText(v) + QLatin1String(percent ? "%\"" : "\""));
        if (!percent && key != QLatin1String("width"))
            m_extent.vertical = qMax(m_extent.vertical, qAbs(v));
    }

    // The text the reader makes a style sheet of: up to the next tag, with
    // comments and the white space after them left out.
    void styleElement()
    {
        Decoded css;
        while (m_pos < m_length) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('<')) {
                const int tagStart = m_pos;
                ++m_pos;
                skipSpace();
                if (!at('!')) {
                    m_pos = tagStart;
                    break;
                }
                skipDeclaration();
                skipSpace();
                continue;
            }
            ++m_pos;
            if (c == QLatin1Char('&'))
                m_pos = entity(m_pos, &css);
            else
                css.append(c, m_pos - 1, m_pos);
        }
        styleSheet(css);
    }

    // CSS: declarations, rules or a whole sheet. Every number is bounded
    // whatever property it stands in (a property the reader does not know
    // holds none worth keeping); the property decides the bound and what
    // the number adds to the estimate of the height.
    void styleSheet(const Decoded &css)
    {
        const QString &s = css.text;
        const int n = s.size();
        QString property;
        int i = 0;
        while (i < n) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
                const int end = s.indexOf(QLatin1String("*/"), i + 2);
                i = end >= 0 ? end + 2 : i + 1;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                i = afterString(s, i);
            } else if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
                property.clear();
                ++i;
            } else if (c == QLatin1Char('#') || c == QLatin1Char('@')) {
                // A colour, or a rule such as @import, which reads a sheet.
                int end = i + 1;
                const QString name = nameAt(s, &end).toLower();
                if (c == QLatin1Char('@') && name == QLatin1String("import"))
                    m_extent.externalStyleSheet = true;
                i = end;
            } else if (isAsciiDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isAsciiDigit(s.at(i + 1)))) {
                i = number(css, i, property);
            } else if (isCssNameStart(c)
                       || (c == QLatin1Char('-') && i + 1 < n
                           && (isCssNameStart(s.at(i + 1)) || s.at(i + 1) == QLatin1Char('-')))) {
                int end = i;
                const QString name = nameAt(s, &end);
                const QString lower = name.toLower();
                int next = afterSpaceAndComments(s, end);
                if (lower == QLatin1String("url") && end < n && s.at(end) == QLatin1Char('(')) {
                    i = afterUrl(s, end + 1);
                } else if (next < n && s.at(next) == QLatin1Char(':')) {
                    property = lower;
                    i = next + 1;
                } else {
                    word(css, i, end, name, property);
                    i = end;
                }
            } else {
                ++i;
            }
        }
    }

    // A name from `*pos`, its escapes resolved as the CSS reader does (the
    // backslash dropped); `*pos` ends after it.
    static QString nameAt(const QString &s, int *pos)
    {
        QString name;
        int i = *pos;
        while (i < s.size() && isCssNameChar(s.at(i))) {
            if (s.at(i) == QLatin1Char('\\')) {
                if (++i >= s.size())
                    break;
            }
            name += s.at(i++);
        }
        *pos = i;
        return name;
    }

    static int afterSpaceAndComments(const QString &s, int i)
    {
        while (i < s.size()) {
            if (s.at(i).isSpace()) {
                ++i;
            } else if (s.at(i) == QLatin1Char('/') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('*')) {
                const int end = s.indexOf(QLatin1String("*/"), i + 2);
                if (end < 0)
                    return i;
                i = end + 2;
            } else {
                break;
            }
        }
        return i;
    }

    // A string ends at its quote, or, unfinished, before the line break
    // that ends the reader's broken token.
    static int afterString(const QString &s, int i)
    {
        const QChar quote = s.at(i++);
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c == quote)
                return i + 1;
            if (isCssNewline(c))
                return i;
            i += c == QLatin1Char('\\') ? 2 : 1;
        }
        return s.size();
    }

    // An address, from just after "url(": skipped only when the reader takes
    // it for one token; otherwise what follows is read as CSS.
    static int afterUrl(const QString &s, int start)
    {
        int i = afterSpaceOnly(s, start);
        if (i < s.size() && (s.at(i) == QLatin1Char('"') || s.at(i) == QLatin1Char('\''))) {
            const QChar quote = s.at(i);
            i = afterString(s, i);
            if (s.at(i - 1) != quote)
                return start;
        } else {
            while (i < s.size()) {
                const ushort c = s.at(i).unicode();
                if (c == '\\')
                    i += 2;
                else if (c == '!' || (c >= '#' && c <= '&') || (c >= '*' && c <= '~') || c >= 0x80)
                    ++i;
                else
                    break;
            }
        }
        i = afterSpaceOnly(s, qMin(i, int(s.size())));
        return i < s.size() && s.at(i) == QLatin1Char(')') ? i + 1 : start;
    }

    static int afterSpaceOnly(const QString &s, int i)
    {
        while (i < s.size() && s.at(i).isSpace())
            ++i;
        return i;
    }

    // A number with what follows it (a unit, a per cent sign, or any name,
    // such as the "e8px" of "1e8px"), from `start`; returns its end.
    int number(const Decoded &css, int start, const QString &property)
    {
        const QString &s = css.text;
        int i = start;
        while (i < s.size() && isAsciiDigit(s.at(i)))
            ++i;
        if (i + 1 < s.size() && s.at(i) == QLatin1Char('.') && isAsciiDigit(s.at(i + 1))) {
            ++i;
            while (i < s.size() && isAsciiDigit(s.at(i)))
                ++i;
        }
        QString token = s.mid(start, i - start);
        bool percent = false;
        if (i < s.size() && s.at(i) == QLatin1Char('%')) {
            percent = true;
            ++i;
        } else if (i < s.size()
                   && (isCssNameStart(s.at(i))
                       || (s.at(i) == QLatin1Char('-') && i + 1 < s.size() && isCssNameStart(s.at(i + 1))))) {
            token += nameAt(s, &i);
        }
        value(css, start, i, token, percent, false, property);
        return i;
    }

    // A name standing as a value: the reader's toDouble takes "inf" and
    // "nan" for numbers, with or without a unit.
    void word(const Decoded &css, int start, int end, const QString &name, const QString &property)
    {
        if (property == QLatin1String("font-family"))
            return;
        value(css, start, end, name, false, true, property);
    }

    void value(const Decoded &css, int start, int end, const QString &token, bool percent, bool name,
               const QString &property)
    {
        QString number = token;
        QString unit;
        if (!percent && token.size() >= 2) {
            const QString suffix = token.right(2).toLower();
            if (suffix == QLatin1String("px") || suffix == QLatin1String("pt") || suffix == QLatin1String("em")
                || suffix == QLatin1String("ex")) {
                unit = suffix;
                number.chop(2);
            }
        }
        bool ok = false;
        // Beyond a double, toDouble gives infinity and says it failed; the
        // reader takes the infinity all the same.
        double v = number.toDouble(&ok);
        if (name && !ok)
            return;
        double limit = RichTextBounds::MaxLength;
        if (percent)
            limit = MaxPercent;
        else if (unit == QLatin1String("pt"))
            limit = MaxPoints;
        else if (unit == QLatin1String("em") || unit == QLatin1String("ex"))
            limit = MaxEms;
        else if (unit.isEmpty()
                 && (property == QLatin1String("-qt-block-indent") || property == QLatin1String("-qt-list-indent")))
            limit = MaxIndentLevels;
        else if (unit.isEmpty() && property == QLatin1String("line-height"))
            limit = MaxLineFactor;
        if (bound(&v, limit)) {
            const QString sign = name && v < 0 ? QStringLiteral("-") : QString();
            replace(css.from.at(start), css.to.at(end - 1),
                    sign + numberText(qAbs(v)) + (percent ? QStringLiteral("%") : unit));
        }
        measure(property, qAbs(v), percent, unit);
    }

    // What a number adds to the estimate of the height. The reader reads a
    // per cent of a margin as pixels, and a line height without a unit as
    // lines or per cent; the estimate takes it as lines.
    void measure(const QString &property, double v, bool percent, const QString &unit)
    {
        double pixels = v;
        if (unit == QLatin1String("pt"))
            pixels = v * 4 / 3;
        else if (unit == QLatin1String("em") || unit == QLatin1String("ex"))
            pixels = v * PixelsPerEm;
        if (property == QLatin1String("font-size") || property == QLatin1String("font")) {
            if (!percent)
                m_extent.fontPixels = qMax(m_extent.fontPixels, pixels);
        } else if (property == QLatin1String("line-height")) {
            if (percent)
                m_extent.lineFactor = qMax(m_extent.lineFactor, v / 100);
            else if (unit.isEmpty())
                m_extent.lineFactor = qMax(m_extent.lineFactor, v);
            else
                m_extent.linePixels = qMax(m_extent.linePixels, pixels);
        } else if (isOneOf(property, verticalProperties, int(std::size(verticalProperties)))) {
            m_extent.vertical = qMax(m_extent.vertical, pixels);
        }
    }

    void openTable()
    {
        if (m_tables.size() >= MaxOpenTables) {
            m_tooLarge = true;
            return;
        }
        m_tables.append(Table());
    }

    // The reader puts a row or cell outside a table into one of its own.
    void row()
    {
        if (m_tables.isEmpty())
            openTable();
        if (m_tooLarge)
            return;
        Table &table = m_tables.last();
        table.widest = qMax(table.widest, table.columns);
        table.columns = 0;
        ++table.rows;
    }

    void cell(const Attributes &attributes)
    {
        if (m_tables.isEmpty())
            openTable();
        if (m_tooLarge)
            return;
        Table &table = m_tables.last();
        table.rows = qMax(table.rows, qint64(1));
        table.columns += attributes.columnSpan;
        if (attributes.rowSpan > 1)
            table.spanning += attributes.columnSpan;
    }

    // Every row of a table has as many cells as its widest.
    void closeTable()
    {
        const Table table = m_tables.takeLast();
        m_tableCells += table.rows * (qMax(table.widest, table.columns) + table.spanning);
        if (m_tableCells > RichTextBounds::MaxTableCells)
            m_tooLarge = true;
    }

    bool m_tooLarge = false;
    int m_elements = 0;
    int m_listItems = 0;
    qint64 m_lines = 0;
    qint64 m_images = 0;
    qint64 m_tableCells = 0;
    QVector<Table> m_tables;
    Extent m_extent;
    QVector<Replacement> m_replacements;
};

} // namespace

RichTextBounds::Text RichTextBounds::bounded(const QString &html)
{
    Text text;
    if (html.size() > MaxCharacters || RichTextNesting::isTooDeep(html))
        return text;
    Scanner scanner(html);
    if (!scanner.scanHtml())
        return text;
    text.fits = true;
    text.html = scanner.result();
    return text;
}

QString RichTextBounds::boundedStyleSheet(const QString &css)
{
    Scanner scanner(css);
    scanner.scanStyleSheet();
    return scanner.result();
}
