#ifndef WIDGETS_RICHTEXTBOUNDS_H
#define WIDGETS_RICHTEXTBOUNDS_H

#include <QString>

// What of a text box's rich text (HTML) Qt's rich-text engine may be given.
// The engine lays out what it is told without a bound: a table cell spacing
// of 10^8 px, or a text whose blocks reach 8,388,607 px (the largest
// position its layout can hold), makes its layout loop for good; a table's
// every row takes every column, and a list's items take time that grows
// with the square of their number.
//
// So, before the text reaches Qt, in one pass without recursion: every
// length it lays out (HTML attributes of sizes and table spacing, and the
// numbers of style attributes, style blocks and linked style sheets) above
// the bounds below is taken down to them; and a text larger than a text box
// gets (characters, elements, list items, table cells, or a height it could
// reach by a generous estimate), or nesting deeper than RichTextNesting
// allows, does not fit at all. A text with no length above the bounds is
// given as it stands.
class RichTextBounds
{
public:
    // A length in pixels, or in points (font sizes), or a number of pixels
    // any unit stands for (em, ex, per cent) comes to about this much.
    static constexpr int MaxLength = 10000;
    // Characters of HTML: 1 MB of HTML lays out in about a second.
    static constexpr int MaxCharacters = 1 << 20;
    // Elements (start tags): 20,000 table cells lay out in about a second.
    static constexpr int MaxElements = 20000;
    static constexpr int MaxListItems = 2000;
    // Cells of every table, counting those a row leaves out, which Qt adds.
    static constexpr int MaxTableCells = 20000;
    // Half of what Qt's layout can reach, so that the estimate may err.
    static constexpr double MaxHeight = 4000000;

    struct Text
    {
        // Qt may lay it out as rich text.
        bool fits = false;
        // When it fits: the text with its lengths bounded.
        QString html;
    };

    static Text bounded(const QString &html);
    static bool fits(const QString &html) { return bounded(html).fits; }
    // A style sheet the text names, as Qt reads it: its lengths bounded.
    static QString boundedStyleSheet(const QString &css);
};

#endif
