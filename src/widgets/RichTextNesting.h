#ifndef WIDGETS_RICHTEXTNESTING_H
#define WIDGETS_RICHTEXTNESTING_H

#include <QString>

#include <limits>

// How deeply the elements of a rich text (HTML) nest in the tree Qt's
// rich-text engine would build of it, and what that tree holds, found
// before the text reaches that engine. Qt's parser walks to the root for
// every element, its layout of nested tables takes twice the time per
// level, and it recurses once per level: 20 nested tables take seconds, 40
// never finish, 10,000 overflow the stack. The count follows the parser's
// own rules (implied and ignored closing tags, elements that take no
// children, table parts put into a table) in one pass without recursion;
// it keeps at most `limit` + 1 open elements and stops there.
//
// The same rules tell which table a row or cell lands in: the end of the
// cell or row a table stands in closes that table as surely as its own
// closing tag, and what follows goes to the table around it. So the cells
// Qt makes are counted on the tree it builds, table by table: each of its
// rows takes as many cells as its widest row.
class RichTextNesting
{
public:
    // Deeper than any text box made here goes: its HTML nests html, body,
    // paragraph and span, and a table in a table adds three levels each.
    static constexpr int MaxDepth = 16;
    // Cells are counted up to this many.
    static constexpr qint64 MaxCountedCells = std::numeric_limits<int>::max();

    struct Tree
    {
        // Of the deepest element (a single element is depth 1), or `limit`
        // + 1 when it goes deeper than `limit`; what follows is then
        // counted only as far as the count went.
        int depth = 0;
        // Start tags, and those of list items.
        int elements = 0;
        int listItems = 0;
        // Every table's rows times its widest row, a cell that spans rows
        // counted again in every row (Qt makes at most that many); at most
        // MaxCountedCells.
        qint64 tableCells = 0;
    };

    static Tree tree(const QString &html, int limit = MaxDepth);
    static int depth(const QString &html, int limit = MaxDepth) { return tree(html, limit).depth; }
    static bool isTooDeep(const QString &html) { return depth(html) > MaxDepth; }
};

#endif
