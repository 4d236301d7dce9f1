#include "widgets/RichTextNesting.h"

#include "widgets/RichTextLexer.h"

#include <QStringView>
#include <QVarLengthArray>
#include <QVector>

// The rules below are those of the HTML reader of Qt 5.15 (the one
// QTextDocument and QGraphicsTextItem use). A count that followed other
// rules could be led, one ignored closing tag at a time, to a depth far
// below the reader's, so they are followed to the letter: what it takes for
// a tag and a word, which parent a new element gets, which elements a
// closing tag closes, and even which of its nodes it reuses, since a
// closing tag of an element that takes no children, given right after one,
// takes the reader back to where that element stood. Where the reader
// decides by style sheets (whether it drops white space), the count takes
// either outcome and gives up, reporting the text too deep, only when the
// outcome would change the nesting.

namespace {

enum class Element {
    Other,
    Body, // also "qt"
    Caption,
    Dd,
    Dl,
    Dt,
    Head,
    Li,
    Meta,
    P,
    Table,
    TableSection, // thead, tbody, tfoot
    Td,
    Th,
    Tr,
    Childless, // br, hr, img
};

// Unsure: the reader's display mode depends on what the count cannot know.
enum class Display { Inline, Block, Table, None, Unsure };

struct Kind
{
    Element element;
    Display display;
    bool known; // the reader sets the display of the elements it knows
};

constexpr Kind inlineKind{Element::Other, Display::Inline, true};
constexpr Kind blockKind{Element::Other, Display::Block, true};
constexpr Kind hiddenKind{Element::Other, Display::None, true};

// The elements the reader knows.
const struct
{
    const char *name;
    Kind kind;
} knownNames[] = {
    {"a", inlineKind},
    {"address", inlineKind},
    {"b", inlineKind},
    {"big", inlineKind},
    {"blockquote", blockKind},
    {"body", {Element::Body, Display::Block, true}},
    {"br", {Element::Childless, Display::Inline, true}},
    {"caption", {Element::Caption, Display::Block, true}},
    {"center", blockKind},
    {"cite", inlineKind},
    {"code", inlineKind},
    {"dd", {Element::Dd, Display::Block, true}},
    {"dfn", inlineKind},
    {"div", blockKind},
    {"dl", {Element::Dl, Display::Block, true}},
    {"dt", {Element::Dt, Display::Block, true}},
    {"em", inlineKind},
    {"font", inlineKind},
    {"h1", blockKind},
    {"h2", blockKind},
    {"h3", blockKind},
    {"h4", blockKind},
    {"h5", blockKind},
    {"h6", blockKind},
    {"head", {Element::Head, Display::None, true}},
    {"hr", {Element::Childless, Display::Block, true}},
    {"html", inlineKind},
    {"i", inlineKind},
    {"img", {Element::Childless, Display::Inline, true}},
    {"kbd", inlineKind},
    {"li", {Element::Li, Display::Block, true}},
    {"link", hiddenKind},
    {"meta", {Element::Meta, Display::None, true}},
    {"nobr", inlineKind},
    {"ol", blockKind},
    {"p", {Element::P, Display::Block, true}},
    {"pre", blockKind},
    {"qt", {Element::Body, Display::Block, true}},
    {"s", inlineKind},
    {"samp", inlineKind},
    {"script", hiddenKind},
    {"small", inlineKind},
    {"span", inlineKind},
    {"strong", inlineKind},
    {"style", hiddenKind},
    {"sub", inlineKind},
    {"sup", inlineKind},
    {"table", {Element::Table, Display::Table, true}},
    {"tbody", {Element::TableSection, Display::Table, true}},
    {"td", {Element::Td, Display::Block, true}},
    {"tfoot", {Element::TableSection, Display::Table, true}},
    {"th", {Element::Th, Display::Block, true}},
    {"thead", {Element::TableSection, Display::Table, true}},
    {"title", hiddenKind},
    {"tr", {Element::Tr, Display::Table, true}},
    {"tt", inlineKind},
    {"u", inlineKind},
    {"ul", blockKind},
    {"var", inlineKind},
};

bool isAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Names compare as the reader compares them: made lower case, then equal.
bool sameName(QStringView a, QStringView b)
{
    if (!isAscii(a) || !isAscii(b))
        return a.toString().toLower() == b.toString().toLower();
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.at(i).toLower() != b.at(i).toLower())
            return false;
    return true;
}

// `name` made lower case is `lower`, a lower-case ASCII name.
bool isNamed(QStringView name, const char *lower)
{
    const int length = int(qstrlen(lower));
    if (name.size() != length)
        return false;
    for (int i = 0; i < length; ++i)
        if (name.at(i).toLower() != QLatin1Char(lower[i]))
            return false;
    return true;
}

Kind kindOf(QStringView name)
{
    if (!name.isEmpty() && name.size() <= 10 && isAscii(name)) {
        for (const auto &known : knownNames) {
            if (isNamed(name, known.name))
                return known.kind;
        }
    }
    return {Element::Other, Display::Inline, false};
}

bool isChildless(Element element)
{
    return element == Element::Childless || element == Element::Meta;
}

// Whether an element may stand directly under an element of `parent`.
bool allowedUnder(Element element, Element parent)
{
    switch (element) {
    case Element::Dd:
    case Element::Dt:
        return parent == Element::Dl;
    case Element::Tr:
        return parent == Element::Table || parent == Element::TableSection;
    case Element::Td:
    case Element::Th:
        return parent == Element::Tr;
    case Element::TableSection:
    case Element::Caption:
        return parent == Element::Table;
    case Element::Body:
        return parent != Element::Head;
    default:
        return true;
    }
}

// What is known of the text the reader's last node holds: only whether it
// is empty or one white-space character decides whether the reader reuses
// the node.
enum class Text { Empty, OneSpace, More, Unsure };

enum class Reuse { No, Yes, Maybe };

struct Open
{
    QStringView name;
    Element element;
    Display display;
    // The table a table, a table section or a row stands for or in, and
    // the row a row stands for: places in the scanner's lists, -1 for none.
    int table = -1;
    int row = -1;
};

// A span this wide makes a table too large already; Qt takes no wider.
constexpr int MaxSpan = 20480;

// What a cell's attributes span, as the reader reads them.
struct Spans
{
    int columns = 1;
    int rows = 1;
};

using Path = QVarLengthArray<Open, 20>;

// The reader's last node: the root, an element, or a node without a tag
// (text, or an element without a name).
struct LastNode
{
    bool root = true;
    bool tagless = true;
    Text text = Text::Empty;
    Display display = Display::Inline;
};

// The element without children the last node came right after, while the
// reader would still find it there.
struct AfterChildless
{
    bool active = false;
    bool sure = true;
    QStringView name;
    Display display = Display::Inline;
    Path parentPath;
};

class Scanner : private RichTextLexer
{
public:
    Scanner(const QString &text, int limit)
        : RichTextLexer(text)
        , m_limit(limit)
    {
    }

    RichTextNesting::Tree run()
    {
        while (m_pos < m_length && !tooDeep()) {
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('<')) {
                m_entityInText = false;
                tag();
            } else {
                addText(c);
            }
        }
        m_tree.depth = qMin(m_depth, m_limit + 1);
        return m_tree;
    }

private:
    bool tooDeep() const { return m_depth > m_limit; }
    void giveUp() { m_depth = m_limit + 1; }

    void addText(QChar c)
    {
        // An entity is one character or several: past one, only "more than
        // one space" stays certain.
        if (c == QLatin1Char('&'))
            m_entityInText = true;
        Text &text = m_last.text;
        if (m_entityInText)
            text = text == Text::More || text == Text::OneSpace ? Text::More : Text::Unsure;
        else if (text == Text::Empty)
            text = c.isSpace() ? Text::OneSpace : Text::More;
        else if (text == Text::OneSpace || !c.isSpace())
            text = Text::More;
    }

    // Sets m_singleQuoted: the reader reads no entity in such a word.
    QStringView word()
    {
        m_singleQuoted = false;
        if (at(m_pos, '"')) {
            const int start = ++m_pos;
            while (m_pos < m_length && m_text.at(m_pos) != QLatin1Char('"'))
                ++m_pos;
            const QStringView quoted = QStringView(m_text).mid(start, m_pos - start);
            m_pos = qMin(m_pos + 1, m_length);
            return quoted;
        }
        if (at(m_pos, '\'')) {
            // A quote after a backslash belongs to the word.
            m_singleQuoted = true;
            const int start = ++m_pos;
            while (m_pos < m_length
                   && !(m_text.at(m_pos) == QLatin1Char('\'') && m_text.at(m_pos - 1) != QLatin1Char('\\')))
                ++m_pos;
            const QStringView quoted = QStringView(m_text).mid(start, m_pos - start);
            m_pos = qMin(m_pos + 1, m_length);
            return quoted;
        }
        const int start = m_pos;
        while (m_pos < m_length && !endsWord(m_pos))
            ++m_pos;
        return QStringView(m_text).mid(start, m_pos - start);
    }

    // Whether the reader may read an entity in the word word() just gave.
    bool mayHoldEntity(QStringView word) const
    {
        return !m_singleQuoted && word.contains(QLatin1Char('&'));
    }

    // The attributes of an element of `element`, and, for a cell, its spans.
    void attributes(Element element, Spans *spans)
    {
        const bool meta = element == Element::Meta;
        const bool cell = element == Element::Td || element == Element::Th;
        bool richTextName = false;
        while (m_pos < m_length) {
            skipSpace();
            if (at(m_pos, '>') || at(m_pos, '/'))
                return;
            const QStringView key = word();
            const bool keyMayHoldEntity = cell && mayHoldEntity(key);
            if (key.isEmpty())
                return;
            skipSpace();
            QStringView value(u"1");
            bool valueMayHoldEntity = false;
            if (at(m_pos, '=')) {
                ++m_pos;
                skipSpace();
                value = word();
                valueMayHoldEntity = cell && mayHoldEntity(value);
            }
            if (cell) {
                // A name or number an entity may make is read as the
                // widest span.
                if (keyMayHoldEntity || isNamed(key, "colspan"))
                    span(&spans->columns, value, valueMayHoldEntity);
                if (keyMayHoldEntity || isNamed(key, "rowspan"))
                    span(&spans->rows, value, valueMayHoldEntity);
            }
            // The marker of the reader's own rich text, after which it keeps
            // every white space.
            if (meta && isNamed(key, "name") && value == QLatin1String("qrichtext"))
                richTextName = true;
            else if (meta && richTextName && isNamed(key, "content") && value == QLatin1String("1"))
                m_keepsSpace = true;
        }
    }

    // A span the reader takes: a number, and only a number, replaces the
    // one before.
    static void span(int *span, QStringView value, bool mayHoldEntity)
    {
        if (mayHoldEntity) {
            *span = MaxSpan;
            return;
        }
        bool ok = false;
        const int n = value.toString().toInt(&ok);
        if (ok)
            *span = qBound(1, n, MaxSpan);
    }

    void tag()
    {
        skipSpace();
        if (at(m_pos, '!')) {
            declaration();
            return;
        }
        if (at(m_pos, '/')) {
            ++m_pos;
            const QStringView name = word().trimmed();
            skipPast('>');
            close(name);
            return;
        }
        open();
    }

    void declaration()
    {
        skipDeclaration();
        // The reader drops the white space after it unless a style keeps
        // it, which the count cannot tell.
        const int start = m_pos;
        skipSpace();
        if (!m_keepsSpace && m_pos > start && m_last.text != Text::More)
            m_last.text = Text::Unsure;
        if (m_keepsSpace) {
            for (int i = start; i < m_pos; ++i)
                addText(m_text.at(i));
        }
    }

    void open()
    {
        ++m_tree.elements;
        const QStringView name = word();
        const Kind kind = kindOf(name);
        if (kind.element == Element::Li)
            ++m_tree.listItems;
        Spans spans;
        if (m_pos < m_length && m_text.at(m_pos).isSpace())
            attributes(kind.element, &spans);
        const int parent = parentFor(kind.element);
        if (tooDeep())
            return;
        bool closed = false;
        while (m_pos < m_length && m_text.at(m_pos) != QLatin1Char('>')) {
            if (m_text.at(m_pos) == QLatin1Char('/'))
                closed = true;
            ++m_pos;
        }
        ++m_pos;
        m_open.resize(parent);
        const Display display = displayOf(kind, newNode());
        m_depth = qMax(m_depth, parent + 1);
        // A table part closed in its tag is a part all the same.
        int table = -1;
        int row = -1;
        const Open *above = m_open.isEmpty() ? nullptr : &m_open.last();
        switch (kind.element) {
        case Element::Table:
            table = addTable();
            break;
        case Element::TableSection:
            table = above ? above->table : -1;
            break;
        case Element::Tr:
            table = above ? above->table : -1;
            row = addRow(table);
            break;
        case Element::Td:
        case Element::Th:
            if (above && above->element == Element::Tr)
                addCell(above->row, spans);
            break;
        default:
            break;
        }
        const bool childless = isChildless(kind.element);
        if (!name.isEmpty() && !closed && !childless) {
            m_open.append({name, kind.element, display, table, row});
            m_last = {false, false, Text::Empty, display};
            return;
        }
        // The element stays where it is and the next goes beside it, after
        // a node the reader adds; one without a name is a node without a
        // tag, which that node takes the place of.
        m_last = {false, name.isEmpty(), Text::Empty, display};
        const Reuse next = newNode();
        if (!name.isEmpty() && childless)
            m_after = {true, true, name, display, m_open};
        m_last = {false, true, Text::Empty, inherited(next == Reuse::Yes ? display : Display::Inline)};
    }

    // A new node of the reader under the top of `m_open`: whether it takes
    // the last node's place, and what becomes of the element without
    // children the last node came after.
    Reuse newNode()
    {
        Reuse reuse = Reuse::No;
        if (!m_last.root && m_last.tagless) {
            switch (m_last.text) {
            case Text::Empty:
                reuse = Reuse::Yes;
                break;
            case Text::OneSpace:
                // Beside an inline element the reader keeps the space apart;
                // elsewhere it looks further back than the count does.
                if (m_after.active && m_after.sure && m_after.display != Display::Unsure)
                    reuse = m_after.display == Display::Inline ? Reuse::No : Reuse::Yes;
                else
                    reuse = Reuse::Maybe;
                break;
            case Text::More:
                break;
            case Text::Unsure:
                reuse = Reuse::Maybe;
                break;
            }
        }
        if (reuse == Reuse::No)
            m_after.active = false;
        else if (reuse == Reuse::Maybe)
            m_after.sure = false;
        m_lastReusedDisplay = m_last.display;
        return reuse;
    }

    Display reusedDisplay(Reuse reuse, Display fresh) const
    {
        switch (reuse) {
        case Reuse::No:
            return fresh;
        case Reuse::Yes:
            return m_lastReusedDisplay;
        case Reuse::Maybe:
            return m_lastReusedDisplay == fresh ? fresh : Display::Unsure;
        }
        return fresh;
    }

    // The reader sets the display of the elements it knows; an unknown one
    // keeps that of the node it took the place of.
    Display displayOf(const Kind &kind, Reuse reuse) const
    {
        return inherited(kind.known ? kind.display : reusedDisplay(reuse, Display::Inline));
    }

    // Under an element that shows nothing, nothing shows.
    Display inherited(Display own) const
    {
        if (m_open.isEmpty())
            return own;
        const Display parent = m_open.last().display;
        if (parent == Display::None)
            return Display::None;
        if (parent == Display::Unsure && own != Display::None)
            return Display::Unsure;
        return own;
    }

    bool contains(Element element) const
    {
        for (const Open &open : m_open)
            if (open.element == element)
                return true;
        return false;
    }

    // The number of open elements that stay open above a new element;
    // first puts in the table parts the reader adds.
    int parentFor(Element element)
    {
        if (element == Element::Td && !contains(Element::Tr)) {
            pushInserted(u"table", Element::Table);
            pushInserted(u"tr", Element::Tr);
        } else if (element == Element::Tr && !contains(Element::Table)) {
            pushInserted(u"table", Element::Table);
        }
        int p = m_open.size();
        if (element == Element::P) {
            // A paragraph closes the inline elements of a paragraph it is in.
            int q = p;
            while (q > 0 && m_open.at(q - 1).display != Display::Block) {
                if (m_open.at(q - 1).display == Display::Unsure) {
                    giveUp();
                    return p;
                }
                --q;
            }
            if (q > 0 && m_open.at(q - 1).element == Element::P)
                p = q;
        }
        if ((element == Element::P || element == Element::Li) && p > 0 && m_open.at(p - 1).element == element)
            --p;
        while (p > 0 && !allowedUnder(element, m_open.at(p - 1).element))
            --p;
        return p;
    }

    // The reader makes these parts without a display of their own.
    void pushInserted(QStringView name, Element element)
    {
        const int table = element == Element::Table ? addTable() : m_open.last().table;
        const int row = element == Element::Tr ? addRow(table) : -1;
        m_open.append({name, element, Display::Inline, table, row});
        m_depth = qMax(m_depth, int(m_open.size()));
    }

    // The cells of the reader's tables, counted as its rows and cells come:
    // a table's every row takes as many as its widest row, and as many more
    // as the cells spanning rows take.
    struct CountedTable
    {
        qint64 rows = 0;
        qint64 widest = 0;
        qint64 spanning = 0;
    };

    struct CountedRow
    {
        int table;
        qint64 columns;
    };

    int addTable()
    {
        m_tables.append(CountedTable());
        return m_tables.size() - 1;
    }

    int addRow(int table)
    {
        if (table < 0)
            return -1;
        CountedTable &t = m_tables[table];
        ++t.rows;
        addCells(t.widest + t.spanning);
        m_rows.append({table, 0});
        return m_rows.size() - 1;
    }

    // Each part of the count stays far below what a qint64 holds: no more
    // rows than characters, and no cell wider than MaxSpan.
    void addCell(int row, const Spans &spans)
    {
        if (row < 0)
            return;
        CountedRow &r = m_rows[row];
        CountedTable &t = m_tables[r.table];
        r.columns += spans.columns;
        if (r.columns > t.widest) {
            addCells(t.rows * (r.columns - t.widest));
            t.widest = r.columns;
        }
        if (spans.rows > 1) {
            t.spanning += spans.columns;
            addCells(t.rows * spans.columns);
        }
    }

    void addCells(qint64 cells)
    {
        m_tree.tableCells = qMin(m_tree.tableCells + cells, RichTextNesting::MaxCountedCells);
    }

    void close(QStringView name)
    {
        int keep = -1;
        const bool afterChildless = m_after.active && sameName(m_after.name, name);
        if (afterChildless && !m_after.sure) {
            giveUp();
            return;
        }
        Display closing = Display::Inline;
        if (afterChildless) {
            closing = m_after.display;
        } else {
            // The nearest open element of the name closes with every one
            // above; without one the tag is ignored.
            for (int i = m_open.size() - 1; i >= 0 && keep < 0; --i) {
                if (sameName(m_open.at(i).name, name)) {
                    keep = i;
                    closing = m_open.at(i).display;
                }
            }
            if (keep < 0)
                return;
        }
        // Closing a block may drop a line break that ends the last node's
        // text, when a style keeps white space.
        if (m_last.tagless && m_last.text != Text::Empty
            && (closing == Display::Block || closing == Display::Unsure))
            m_last.text = Text::Unsure;
        if (afterChildless)
            m_open = m_after.parentPath;
        else
            m_open.resize(keep);
        const Reuse reuse = newNode();
        m_last = {false, true, Text::Empty, inherited(reusedDisplay(reuse, Display::Inline))};
    }

    const int m_limit;
    int m_depth = 0;
    RichTextNesting::Tree m_tree;
    QVector<CountedTable> m_tables;
    QVector<CountedRow> m_rows;
    bool m_singleQuoted = false;
    bool m_keepsSpace = false;
    bool m_entityInText = false;
    Path m_open;
    LastNode m_last;
    AfterChildless m_after;
    Display m_lastReusedDisplay = Display::Inline;
};

} // namespace

RichTextNesting::Tree RichTextNesting::tree(const QString &html, int limit)
{
    return Scanner(html, qMax(0, limit)).run();
}
