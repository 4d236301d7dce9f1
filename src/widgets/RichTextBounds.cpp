/*
 * Bounds a rich text Qt has read, before anything lays it out. Cheap checks on the HTML come
 * first: its size, and the counts RichTextNesting takes. DocumentBounds then walks the document's
 * frames, table cells, blocks, fragments and lists. For each format it hands FormatBounds, the
 * format's lengths are clamped in place and added to one shared Extent, whose height estimate
 * decides whether the text fits. setHtml, fragment and fits all call mayRead before Qt reads the
 * text and bound after, with undo turned off while the document changes.
 */
#include "widgets/RichTextBounds.h"

#include "QmdVorma/ShownText.h"

#include "widgets/RichTextNesting.h"

#include <QPen>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QVector>
#include <QtMath>

namespace {

// Bounds by the kind of number a property holds.
constexpr double MaxPercent = 1000;
// The reader indents by 40 px a level.
constexpr double MaxIndentLevels = RichTextBounds::MaxLength / 40;
// Points are taken as 4/3 px each, as measure reads them, so 7,500 pt reaches the same 10,000 px
// as MaxLength.
constexpr double MaxPoints = RichTextBounds::MaxLength * 3 / 4;

// What the estimate of a text's height takes at least: Qt's own largest
// font (a first-level heading, or <font size=7>) and margins; a line's
// height to its font's; and how many vertical lengths one block may stack
// (a cell's padding, border and spacing, a frame's margin).
constexpr double LeastFontPixels = 36;
constexpr double LeastBlockSpacing = 12;
constexpr double LineSpacing = 1.5;
constexpr double StackedLengths = 6;

// A number taken to [-limit, limit]; nan becomes 0. Returns whether it
// changed.
bool bound(double *value, double limit)
{
    // NaN fails every comparison, so it is caught first; otherwise qAbs(NaN) <= limit would be
    // false and NaN > 0 false too, and it would become -limit.
    if (qIsNaN(*value)) {
        *value = 0;
        return true;
    }
    // Example with limit 10,000: 25,000 becomes 10,000, -25,000 becomes -10,000, and 500 stays as
    // it is and returns false.
    if (qAbs(*value) <= limit)
        return false;
    *value = *value > 0 ? limit : -limit;
    return true;
}

// Clamps the raw value to MaxPercent for a percentage and to MaxLength for a fixed length. A
// variable length carries no value and is returned as it is. `changed` is only ever set to true,
// so one flag can gather the result over many lengths.
QTextLength boundedLength(const QTextLength &length, bool *changed)
{
    double value = length.rawValue();
    if (length.type() == QTextLength::VariableLength
        || !bound(&value, length.type() == QTextLength::PercentageLength ? MaxPercent : RichTextBounds::MaxLength))
        return length;
    *changed = true;
    return QTextLength(length.type(), value);
}

// The height a text could reach, put together from the largest of each
// kind of length it holds; every block may take them all.
struct Extent
{
    // Largest font size in pixels that any format gave, with points turned into pixels.
    double fontPixels = 0;
    // Largest fixed or minimum line height, in pixels.
    double linePixels = 0;
    // Largest proportional line height, as a factor: 200 % gives 2.
    double lineFactor = 0;
    // Largest vertical spacing: margins, paddings, borders, line distance and fixed frame heights.
    double vertical = 0;
    // Blocks, plus the line breaks inside them, each taken as one line.
    double pieces = 0;
    // Image characters, each taken as MaxLength high.
    double images = 0;

    double height() const
    {
        const double font = qMax(LeastFontPixels, fontPixels);
        const double line = qMax(linePixels, font * LineSpacing * qMax(1.0, lineFactor));
        const double spacing = qMax(LeastBlockSpacing, vertical);
        return pieces * (line + StackedLengths * spacing) + images * RichTextBounds::MaxLength;
    }
};

// Only lengths that add height are listed here; the left and right ones widen a block and are not
// measured.
const int verticalProperties[] = {
    QTextFormat::BlockTopMargin,        QTextFormat::BlockBottomMargin,    QTextFormat::FrameBorder,
    QTextFormat::FrameMargin,           QTextFormat::FramePadding,         QTextFormat::FrameTopMargin,
    QTextFormat::FrameBottomMargin,     QTextFormat::TableCellSpacing,     QTextFormat::TableCellPadding,
    QTextFormat::TableCellTopPadding,   QTextFormat::TableCellBottomPadding, QTextFormat::TableCellTopBorder,
    QTextFormat::TableCellBottomBorder,
};

// Takes every length and size a format holds, as Qt read it, down to the
// bounds, and adds it to the estimate. Returns whether it changed.
class FormatBounds
{
public:
    // The Extent is owned elsewhere and shared by every apply call.
    explicit FormatBounds(Extent *extent)
        : m_extent(extent)
    {
    }

    // Clamps first and measures after, so the estimate sees bounded values. properties() returns a
    // copy, so set() during the loop does not disturb the iteration. m_changed is reset on each
    // call, so each format reports only its own change.
    bool apply(QTextFormat *format)
    {
        m_format = format;
        m_changed = false;
        const auto properties = format->properties();
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            property(it.key(), it.value());
        measure();
        return m_changed;
    }

private:
    void property(int id, const QVariant &value)
    {
        switch (id) {
        case QTextFormat::FontPointSize:
            number(id, value, MaxPoints);
            break;
        case QTextFormat::FontLetterSpacing:
            // Absolute letter spacing is in pixels; any other type is a percentage.
            number(id, value,
                   m_format->intProperty(QTextFormat::FontLetterSpacingType) == QFont::AbsoluteSpacing
                       ? double(RichTextBounds::MaxLength)
                       : MaxPercent);
            break;
        case QTextFormat::FontStretch:
            number(id, value, MaxPercent);
            break;
        case QTextFormat::BlockIndent:
        case QTextFormat::ListIndent:
            number(id, value, MaxIndentLevels);
            break;
        case QTextFormat::LineHeight:
            // A proportional line height is a percentage; every other type is a length in pixels.
            number(id, value,
                   m_format->intProperty(QTextFormat::LineHeightType) == QTextBlockFormat::ProportionalHeight
                       ? MaxPercent
                       : double(RichTextBounds::MaxLength));
            break;
        case QTextFormat::FontPixelSize:
        case QTextFormat::FontWordSpacing:
        case QTextFormat::BlockTopMargin:
        case QTextFormat::BlockBottomMargin:
        case QTextFormat::BlockLeftMargin:
        case QTextFormat::BlockRightMargin:
        case QTextFormat::TextIndent:
        case QTextFormat::FrameBorder:
        case QTextFormat::FrameMargin:
        case QTextFormat::FramePadding:
        case QTextFormat::FrameTopMargin:
        case QTextFormat::FrameBottomMargin:
        case QTextFormat::FrameLeftMargin:
        case QTextFormat::FrameRightMargin:
        case QTextFormat::TableCellSpacing:
        case QTextFormat::TableCellPadding:
        case QTextFormat::TableCellTopPadding:
        case QTextFormat::TableCellBottomPadding:
        case QTextFormat::TableCellLeftPadding:
        case QTextFormat::TableCellRightPadding:
        case QTextFormat::TableCellTopBorder:
        case QTextFormat::TableCellBottomBorder:
        case QTextFormat::TableCellLeftBorder:
        case QTextFormat::TableCellRightBorder:
        case QTextFormat::ImageWidth:
        case QTextFormat::ImageHeight:
            number(id, value, RichTextBounds::MaxLength);
            break;
        case QTextFormat::FrameWidth:
        case QTextFormat::FrameHeight:
        case QTextFormat::BlockTrailingHorizontalRulerWidth:
            // Only a QTextLength is bounded; a value of any other type is left as it is.
            if (value.userType() == qMetaTypeId<QTextLength>()) {
                bool changed = false;
                const QTextLength bounded = boundedLength(value.value<QTextLength>(), &changed);
                if (changed)
                    set(id, QVariant::fromValue(bounded));
            }
            break;
        // Read through lengthVectorProperty rather than `value`, and written back whole when any
        // entry changed.
        case QTextFormat::TableColumnWidthConstraints: {
            QVector<QTextLength> lengths = m_format->lengthVectorProperty(id);
            bool changed = false;
            for (QTextLength &length : lengths)
                length = boundedLength(length, &changed);
            if (changed) {
                m_format->setProperty(id, lengths);
                m_changed = true;
            }
            break;
        }
        case QTextFormat::OutlinePen:
        case QTextFormat::TextOutline:
            // Only the pen's width is a length; its colour and style are kept.
            if (value.userType() == QMetaType::QPen) {
                QPen pen = value.value<QPen>();
                double width = pen.widthF();
                if (bound(&width, RichTextBounds::MaxLength)) {
                    pen.setWidthF(width);
                    set(id, pen);
                }
            }
            break;
        default:
            break;
        }
    }

    // Numbers keep their type: Qt reads some as int, others as double.
    void number(int id, const QVariant &value, double limit)
    {
        // An int is clamped as an int, so its type never turns to double: 20,000 under a limit of
        // 10,000 becomes the int 10,000. Other types are left alone.
        if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float) {
            double v = value.toDouble();
            if (bound(&v, limit))
                set(id, v);
        } else if (value.userType() == QMetaType::Int) {
            const int v = value.toInt();
            if (qAbs(double(v)) > limit)
                set(id, int(v > 0 ? limit : -limit));
        }
    }

    void set(int id, const QVariant &value)
    {
        m_format->setProperty(id, value);
        m_changed = true;
    }

    // Reads the format after it has been bounded, and raises each Extent field to the largest
    // value seen. Because fields only ever grow, the order in which formats come does not matter.
    // A point size becomes pixels at 4/3, so 72 pt counts as 96 px.
    void measure()
    {
        const QTextFormat &f = *m_format;
        if (f.hasProperty(QTextFormat::FontPixelSize))
            m_extent->fontPixels = qMax(m_extent->fontPixels, qAbs(double(f.intProperty(QTextFormat::FontPixelSize))));
        if (f.hasProperty(QTextFormat::FontPointSize))
            m_extent->fontPixels = qMax(m_extent->fontPixels, qAbs(f.doubleProperty(QTextFormat::FontPointSize)) * 4 / 3);
        if (f.hasProperty(QTextFormat::LineHeight)) {
            const double height = qAbs(f.doubleProperty(QTextFormat::LineHeight));
            switch (f.intProperty(QTextFormat::LineHeightType)) {
            case QTextBlockFormat::ProportionalHeight:
                m_extent->lineFactor = qMax(m_extent->lineFactor, height / 100);
                break;
            case QTextBlockFormat::FixedHeight:
            case QTextBlockFormat::MinimumHeight:
                m_extent->linePixels = qMax(m_extent->linePixels, height);
                break;
            // A line distance adds space between lines, so it counts as vertical spacing, not as
            // line height.
            case QTextBlockFormat::LineDistanceHeight:
                m_extent->vertical = qMax(m_extent->vertical, height);
                break;
            default:
                break;
            }
        }
        for (int id : verticalProperties) {
            if (f.hasProperty(id))
                m_extent->vertical = qMax(m_extent->vertical, qAbs(f.doubleProperty(id)));
        }
        if (f.hasProperty(QTextFormat::FrameHeight)) {
            const QTextLength height = f.lengthProperty(QTextFormat::FrameHeight);
            // Only a fixed frame height is in pixels; a percentage height is not measured.
            if (height.type() == QTextLength::FixedLength)
                m_extent->vertical = qMax(m_extent->vertical, qAbs(height.rawValue()));
        }
    }

    Extent *m_extent;
    QTextFormat *m_format = nullptr;
    bool m_changed = false;
};

// Walks what Qt read: frames and tables with their cells, lists, blocks
// and the fragments of text and images in them.
class DocumentBounds
{
public:
    explicit DocumentBounds(QTextDocument *document)
        : m_document(document)
        , m_formats(&m_extent)
    {
    }

    // Frames and their cells come first, then every block in document order, then each list. Lists
    // are gathered into a set because many blocks share one list, so each list's format is bounded
    // and set only once.
    bool run()
    {
        frames();
        QSet<QTextList *> lists;
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
            if (QTextList *list = block.textList())
                lists.insert(list);
            this->block(block);
        }
        for (QTextList *list : qAsConst(lists)) {
            QTextFormat format = list->format();
            if (m_formats.apply(&format))
                list->setFormat(format.toListFormat());
        }
        // Only the estimate decides the result; the clamped values are written into the document
        // either way.
        return m_extent.height() <= RichTextBounds::MaxHeight;
    }

private:
    // A depth-first walk from the root frame, on an explicit stack. A table is a frame, so its
    // cells are bounded when its frame is reached.
    void frames()
    {
        QVector<QTextFrame *> pending{m_document->rootFrame()};
        while (!pending.isEmpty()) {
            QTextFrame *frame = pending.takeLast();
            pending += frame->childFrames().toVector();
            QTextFormat format = frame->frameFormat();
            if (m_formats.apply(&format))
                frame->setFrameFormat(format.toFrameFormat());
            if (auto *table = qobject_cast<QTextTable *>(frame))
                cells(table);
        }
    }

    void cells(QTextTable *table)
    {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                // A cell spanning several is bounded once, where it starts.
                if (cell.row() != row || cell.column() != column)
                    continue;
                QTextFormat format = cell.format();
                if (m_formats.apply(&format))
                    cell.setFormat(format.toCharFormat());
            }
        }
    }

    // Counts the block as one piece. Its block format and its block char format are each written
    // back through a cursor, and only when they changed.
    void block(const QTextBlock &block)
    {
        m_extent.pieces += 1;
        QTextFormat blockFormat = block.blockFormat();
        if (m_formats.apply(&blockFormat))
            QTextCursor(block).setBlockFormat(blockFormat.toBlockFormat());
        QTextFormat blockCharFormat = block.charFormat();
        if (m_formats.apply(&blockCharFormat))
            QTextCursor(block).setBlockCharFormat(blockCharFormat.toCharFormat());

        struct Change
        {
            int position;
            int length;
            QTextCharFormat format;
        };
        QVector<Change> changes;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text();
            // Each line separator or newline inside a block starts another line, counted as
            // another piece.
            for (QChar c : text) {
                if (c == QChar::LineSeparator || c == QLatin1Char('\n'))
                    m_extent.pieces += 1;
            }
            QTextFormat format = fragment.charFormat();
            // Qt holds each image as one object replacement character, so the text's length counts
            // the images in the fragment.
            if (format.isImageFormat())
                m_extent.images += text.size();
            if (m_formats.apply(&format))
                changes.append({fragment.position(), fragment.length(), format.toCharFormat()});
        }
        // Applied after the walk: a changed format may join fragments.
        for (const Change &change : qAsConst(changes)) {
            // Changing a char format moves no text, so each recorded position still covers the
            // same characters.
            QTextCursor cursor(m_document);
            cursor.setPosition(change.position);
            cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(change.format);
        }
    }

    QTextDocument *m_document;
    // Declared before m_formats, which is built with its address, so it is constructed first.
    Extent m_extent;
    FormatBounds m_formats;
};

// Lends no file: a text read only to be measured needs no style sheet.
class WithoutResources : public QTextDocument
{
protected:
    // Images are not loaded either; the estimate counts each image as MaxLength high, whatever its
    // file.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

} // namespace

bool RichTextBounds::mayRead(const QString &html)
{
    // work returns -1 only for a text that fails the checks; any other result is at least zero.
    return work(html) >= 0;
}

qint64 RichTextBounds::work(const QString &html)
{
    // Checked before the tree is built, so an oversized text is never scanned.
    if (html.size() > MaxCharacters)
        return -1;
    const RichTextNesting::Tree tree = RichTextNesting::tree(html);
    if (tree.depth > RichTextNesting::MaxDepth || tree.elements > MaxElements || tree.listItems > MaxListItems
        || tree.tableCells > MaxTableCells)
        return -1;
    // Example: 5,000 characters with 100 elements and 40 table cells cost 5,000 + 140 * 52 =
    // 12,280, since ElementWork is 1,048,576 / 20,000, which is 52 in integer division.
    return html.size() + (tree.elements + tree.tableCells) * ElementWork;
}

bool RichTextBounds::bound(QTextDocument *document)
{
    // The changes are no steps to undo: undone, they would bring back what
    // the layout can't reach.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    const bool fits = DocumentBounds(document).run();
    // Restores the caller's own undo setting, so later edits are recorded as before.
    document->setUndoRedoEnabled(undo);
    return fits;
}

bool RichTextBounds::setHtml(QTextDocument *document, const QString &html)
{
    if (!mayRead(html)) {
        document->clear();
        return false;
    }
    // Qt's layout lays out nothing while the page has no size.
    const QSizeF page = document->pageSize();
    document->setPageSize(QSizeF(0, 0));
    document->setHtml(html);
    const bool fits = bound(document);
    if (!fits) {
        // A text that may not be laid out is dropped whole, rather than left half bounded.
        document->clear();
    } else {
        // Shaping costs per mark: the spare ones go before the first
        // layout, and taking them is no step an editor could undo.
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        ShownText::boundMarks(document);
        document->setUndoRedoEnabled(undo);
    }
    // Restored in both branches, so the caller keeps its page size even when the text is rejected.
    document->setPageSize(page);
    return fits;
}

// Reads into a local document, so the bounding touches neither `resources` nor the caller's
// document. `bounded` is written only when the text fits.
bool RichTextBounds::fragment(const QString &html, QTextDocument *resources, QTextDocumentFragment *bounded)
{
    if (!mayRead(html))
        return false;
    // A document that was never asked for a layout has none.
    QTextDocument read;
    // fromHtml resolves linked style sheets through `resources`, as a paste into that document
    // would.
    QTextCursor(&read).insertFragment(QTextDocumentFragment::fromHtml(html, resources));
    if (!bound(&read))
        return false;
    *bounded = QTextDocumentFragment(&read);
    return true;
}

bool RichTextBounds::fits(const QString &html)
{
    if (!mayRead(html))
        return false;
    // WithoutResources fetches no linked file, and the document is thrown away once it has been
    // measured.
    WithoutResources read;
    read.setHtml(html);
    return bound(&read);
}
