#ifndef WIDGETS_RICHTEXTBOUNDS_H
#define WIDGETS_RICHTEXTBOUNDS_H

#include <QString>

class QTextDocument;
class QTextDocumentFragment;

// What of a text box's rich text (HTML) Qt's rich-text engine may lay out.
// The engine lays out what it is told without a bound: a table cell spacing
// of 10^8 px, or a text whose blocks reach 8,388,607 px (the largest
// position its layout can hold), makes its layout loop for good; a table's
// every row takes every column, and a list's items take time that grows
// with the square of their number.
//
// Qt reads the text itself, into a document it does not lay out yet
// (reading takes milliseconds; only the layout is unbounded). Every length
// and size it read, from the HTML, a style element or a linked style sheet,
// is then taken down to the bounds below, and only then is the text laid
// out: what Qt read is bounded, whatever way it was written. In front of
// Qt's reader stay the checks it needs itself, being slow on deep nesting
// and on long lists, and making a cell for every column of every row: the
// text's size, and its elements, nesting, list items and table cells, all
// counted on the tree Qt's reader would build (RichTextNesting). A text
// beyond them, or higher than a text box gets by a generous estimate, does
// not fit at all.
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

    // An element or a table cell costs as much to lay out as this many
    // characters: 20,000 of them take as long as 1 MB of text.
    static constexpr int ElementWork = MaxCharacters / MaxElements;

    // The checks before Qt reads a text: its size, elements, nesting, list
    // items and table cells.
    static bool mayRead(const QString &html);
    // What laying the text out costs, in characters, counted as mayRead
    // counts: its characters, and its elements and table cells at
    // ElementWork each. -1 when it may not be read.
    static qint64 work(const QString &html);
    // Takes every length and size the document holds down to the bounds,
    // without laying it out. False when the document is higher than a text
    // box gets by the estimate.
    static bool bound(QTextDocument *document);
    // Qt's reading of `html` into `document`, bounded before anything is
    // laid out (the document keeps its layout's page size). False, with
    // the document emptied, when the text does not fit.
    static bool setHtml(QTextDocument *document, const QString &html);
    // A pasted or dropped text as Qt's editor reads it, style sheets coming
    // from `resources`, bounded; false when it does not fit.
    static bool fragment(const QString &html, QTextDocument *resources, QTextDocumentFragment *bounded);
    // Whether a text fits, style sheets it links to read as empty.
    static bool fits(const QString &html);
};

#endif
