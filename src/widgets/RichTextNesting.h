#ifndef WIDGETS_RICHTEXTNESTING_H
#define WIDGETS_RICHTEXTNESTING_H

#include <QString>

// How deeply the elements of a rich text (HTML) nest in the tree Qt's
// rich-text engine would build of it, found before the text reaches that
// engine. Qt's parser walks to the root for every element, its layout of
// nested tables takes twice the time per level, and it recurses once per
// level: 20 nested tables take seconds, 40 never finish, 10,000 overflow
// the stack. The count follows the parser's own rules (implied and ignored
// closing tags, elements that take no children, table parts put into a
// table) in one pass without recursion; it keeps at most `limit` + 1 open
// elements and stops there.
class RichTextNesting
{
public:
    // Deeper than any text box made here goes: its HTML nests html, body,
    // paragraph and span, and a table in a table adds three levels each.
    static constexpr int MaxDepth = 16;

    // The depth of the deepest element (a single element is depth 1), or
    // `limit` + 1 when it goes deeper than `limit`.
    static int depth(const QString &html, int limit = MaxDepth);
    static bool isTooDeep(const QString &html) { return depth(html) > MaxDepth; }
};

#endif
