#include "widgets/RichTextBounds.h"

#include "GuiTestMain.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

namespace {

QString table(const QString &attributes)
{
    return QStringLiteral("<table %1><tr><td>x</td></tr></table>").arg(attributes);
}

QString cell(const QString &css)
{
    return QStringLiteral("<table><tr><td style='%1'>x</td></tr></table>").arg(css);
}

QString styled(const QString &css)
{
    return QStringLiteral("<p style=\"%1\">x</p>").arg(css);
}

// Qt's own HTML of what a user makes in a text box: big fonts, margins, a
// line height, lists, a table, a picture.
QString editorHtml()
{
    QTextDocument document;
    document.setHtml(QStringLiteral(
        "<p><span style='font-size:288pt'>Big</span> <span style='font-size:96px'>and</span></p>"
        "<p style='line-height:150%; margin-left:40px; text-indent:20px'>spaced</p>"
        "<ul><li>one</li><li>two<ol><li>nested</li></ol></li></ul>"
        "<table border=2 cellspacing=4 cellpadding=6 width=80%><tr><td width=200>a</td><td>b</td></tr></table>"
        "<p><img src='picture.png' width=640 height=480></p>"));
    return document.toHtml();
}

// A document lending the style sheet "a.css" to the text it reads.
struct Document : QTextDocument
{
    explicit Document(const QString &sheet = QString())
    {
        addResource(StyleSheetResource, QUrl(QStringLiteral("a.css")), sheet);
    }
};

const QString linked = QStringLiteral("<head><link rel=stylesheet type=text/css href=a.css></head>");

// The value of a property farthest from zero, wherever the document holds
// it: frames, cells, lists, blocks and fragments.
double extreme(QTextDocument *document, int property)
{
    double found = 0;
    const auto look = [&](const QTextFormat &format) {
        const QVariant value = format.property(property);
        double v = value.toDouble();
        if (value.userType() == qMetaTypeId<QTextLength>())
            v = value.value<QTextLength>().rawValue();
        if (qIsNaN(v) || qAbs(v) > qAbs(found))
            found = v;
    };
    QList<QTextFrame *> frames{document->rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeLast();
        frames += frame->childFrames();
        look(frame->frameFormat());
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column)
                    look(table->cellAt(row, column).format());
            }
        }
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        look(block.blockFormat());
        look(block.charFormat());
        if (block.textList())
            look(block.textList()->format());
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            look(it.fragment().charFormat());
    }
    return found;
}

} // namespace

class tst_RichTextBounds : public QObject
{
    Q_OBJECT

private slots:
    void lengthsQtReadAreBounded_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("property");
        QTest::addColumn<double>("bounded");
        const QString none;

        QTest::newRow("cell spacing") << table("cellspacing=\"100000000\"") << none
                                      << int(QTextFormat::TableCellSpacing) << 10000.0;
        QTest::newRow("cell padding, unquoted") << table("cellpadding=2147483647") << none
                                                << int(QTextFormat::TableCellPadding) << 10000.0;
        QTest::newRow("negative") << table("cellspacing='-100000000'") << none << int(QTextFormat::TableCellSpacing)
                                  << -10000.0;
        QTest::newRow("exponent") << table("border=\"1e8\"") << none << int(QTextFormat::FrameBorder) << 10000.0;
        QTest::newRow("infinity") << table("cellspacing=inf") << none << int(QTextFormat::TableCellSpacing)
                                  << 10000.0;
        QTest::newRow("not a number") << table("cellpadding=\"NaN\"") << none << int(QTextFormat::TableCellPadding)
                                      << 0.0;
        QTest::newRow("digits as entities") << table("cellspacing=\"&#49;0000&#x30;000\"") << none
                                            << int(QTextFormat::TableCellSpacing) << 10000.0;
        QTest::newRow("table height") << table("height=\"&nbsp;1e8\"") << none << int(QTextFormat::FrameHeight)
                                      << 10000.0;
        QTest::newRow("per cent width") << table("width=\"100000%\"") << none << int(QTextFormat::FrameWidth)
                                        << 1000.0;
        QTest::newRow("image") << "<img src=a.png width=100000 height=\"100000\">" << none
                               << int(QTextFormat::ImageHeight) << 10000.0;
        QTest::newRow("at the bound") << table("cellspacing=\"10000\"") << none << int(QTextFormat::TableCellSpacing)
                                      << 10000.0;

        QTest::newRow("margin") << styled("margin-top:100000000px") << none << int(QTextFormat::BlockTopMargin)
                                << 10000.0;
        QTest::newRow("ems") << styled("margin-left:1000000em") << none << int(QTextFormat::BlockLeftMargin)
                             << 10000.0;
        QTest::newRow("points") << styled("font-size:100000pt") << none << int(QTextFormat::FontPointSize)
                                << 7500.0;
        QTest::newRow("pixels of a font") << "<span style='font-size:100000px'>x</span>" << none
                                          << int(QTextFormat::FontPixelSize) << 10000.0;
        QTest::newRow("line height per cent") << styled("line-height:100000000%") << none
                                              << int(QTextFormat::LineHeight) << 1000.0;
        QTest::newRow("line height in pixels") << styled("line-height:100000000px") << none
                                               << int(QTextFormat::LineHeight) << 10000.0;
        QTest::newRow("indent levels") << styled("-qt-block-indent:100000000") << none
                                       << int(QTextFormat::BlockIndent) << 250.0;
        QTest::newRow("letter spacing") << styled("letter-spacing:100000000px") << none
                                        << int(QTextFormat::FontLetterSpacing) << 10000.0;
        QTest::newRow("upper case") << styled("MARGIN-TOP:1E8PX") << none << int(QTextFormat::BlockTopMargin)
                                    << 10000.0;
        QTest::newRow("entity in a style") << styled("text-indent:&#49;e8px") << none << int(QTextFormat::TextIndent)
                                           << 10000.0;
        QTest::newRow("style element") << "<style>td { padding: 100000000px }</style>" + table({}) << none
                                       << int(QTextFormat::TableCellTopPadding) << 10000.0;
        QTest::newRow("style element split by a comment")
            << "<style>td{padding:1<!-- --> 00000000px}</style>" + table({}) << none
            << int(QTextFormat::TableCellBottomPadding) << 10000.0;
        QTest::newRow("rule with a selector") << "<style>a:hover, p { margin : 1e9px !important }</style><p>x</p>"
                                              << none << int(QTextFormat::BlockBottomMargin) << 10000.0;
        // Where a scanner of the text found no number, Qt reads one.
        QTest::newRow("length in a string") << cell("padding:\"100000000px\"") << none
                                            << int(QTextFormat::TableCellLeftPadding) << 10000.0;
        QTest::newRow("length in an address") << styled("line-height:url(100000000)") << none
                                              << int(QTextFormat::LineHeight) << 1000.0;
        QTest::newRow("style after a close tag that closes nothing")
            << "<style></x>td{padding:1e8px}</style>" + table({}) << none << int(QTextFormat::TableCellRightPadding)
            << 10000.0;
        QTest::newRow("linked style sheet") << linked + table({}) << "td { padding: 1e8px }"
                                            << int(QTextFormat::TableCellTopPadding) << 10000.0;
        QTest::newRow("imported style sheet") << "<style>@import url(a.css);</style><p>x</p>"
                                              << "p { margin-bottom: 1e8px }" << int(QTextFormat::BlockBottomMargin)
                                              << 10000.0;
    }

    void lengthsQtReadAreBounded()
    {
        QFETCH(QString, html);
        QFETCH(QString, sheet);
        QFETCH(int, property);
        QFETCH(double, bounded);
        Document document(sheet);
        QVERIFY(RichTextBounds::setHtml(&document, html));
        // Qt reads some numbers beyond an int as the most negative one.
        QCOMPARE(qAbs(extreme(&document, property)), qAbs(bounded));
        // Undone, a bound would bring back what the layout can't reach.
        QVERIFY(!document.isUndoAvailable());

        QTextDocumentFragment fragment;
        QVERIFY(RichTextBounds::fragment(html, &document, &fragment));
        QTextDocument pasted;
        QTextCursor(&pasted).insertFragment(fragment);
        QVERIFY(qAbs(extreme(&pasted, property)) <= qAbs(bounded));
    }

    // What is within the bounds reads as Qt reads it.
    void textWithinTheBoundsIsLeftAsItIs()
    {
        QTextDocument bounded;
        QVERIFY(RichTextBounds::setHtml(&bounded, editorHtml()));
        QTextDocument read;
        read.setHtml(editorHtml());
        QCOMPARE(bounded.toHtml(), read.toHtml());
    }

    void textsLargerThanTextBoxesGetDoNotFit_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("fits");
        const auto times = [](const char *part, int n) { return QString::fromLatin1(part).repeated(n); };
        const QString none;

        QTest::newRow("a line and a million breaks") << "x" + times("<br>", 1000000) << none << false;
        QTest::newRow("20,000 breaks") << "x" + times("<br>", 19999) << none << true;
        QTest::newRow("more characters than 1 MB") << QString(RichTextBounds::MaxCharacters + 1, QLatin1Char('x'))
                                                 << none << false;
        QTest::newRow("1 MB of characters") << QString(RichTextBounds::MaxCharacters, QLatin1Char('x')) << none
                                            << true;
        QTest::newRow("more elements") << times("<b>x</b>", RichTextBounds::MaxElements + 1) << none << false;
        QTest::newRow("too deep") << times("<div>", 17) << none << false;
        // Qt's time grows with the square of a list's items.
        QTest::newRow("list items") << "<ul>" + times("<li>x", RichTextBounds::MaxListItems + 1) << none << false;
        QTest::newRow("a list") << "<ul>" + times("<li>x", RichTextBounds::MaxListItems) << none << true;
        // Every row takes as many cells as the widest: 300 by 300.
        QTest::newRow("one wide row") << "<table><tr>" + times("<td>x", 300) + times("<tr><td>y", 299) << none
                                      << false;
        QTest::newRow("a wide row alone") << "<table><tr>" + times("<td>x", 300) << none << true;
        QTest::newRow("cells spanning") << "<table>" + times("<tr><td colspan=10000>x", 3) << none << false;
        QTest::newRow("cells without a table") << times("<td>x", 300) + times("<tr><td>y", 299) << none << false;
        // The end of the cell an inner table stands in closes it, and the
        // rows after it go to the outer table, 150 cells wide.
        QTest::newRow("a table left open in a cell")
            << "<table><tr>" + times("<td>c</td>", 150) + "</tr><tr><td><table><tr><td>i</td></tr></td></tr>"
                   + times("<tr><td>r</td></tr>", 150) + "</table>"
            << none << false;
        // Heights that reach Qt's layout limit, each length within bounds.
        QTest::newRow("margins") << times("<p style='margin-bottom:10000px'>x</p>", 1000) << none << false;
        QTest::newRow("margins from a style element")
            << "<style>p { margin-top: 10000px }</style>" + times("<p>x</p>", 1000) << none << false;
        QTest::newRow("line heights") << "<p style='line-height:10000px'>" + times("x<br>", 1000) << none << false;
        QTest::newRow("preformatted lines") << "<pre style='font-size:500px'>" + times("x\n", 20000) << none
                                            << false;
        QTest::newRow("lines as entities") << "<pre style='font-size:500px'>" + times("x&#10;", 20000) << none
                                           << false;
        QTest::newRow("big fonts") << times("<p style='font-size:1000px'>x</p>", 10000) << none << false;
        QTest::newRow("pictures") << times("<img src=a.png>", 500) << none << false;
        QTest::newRow("a style sheet from a file, many paragraphs")
            << linked + times("<p>x</p>", 1000) << "p { margin-top: 10000px }" << false;
        QTest::newRow("a style sheet from a file") << linked + "<p>x</p>" << "p { margin-top: 10000px }" << true;
        QTest::newRow("a style sheet imported") << "<style>@import url(a.css);</style>" + times("<p>x</p>", 1000)
                                                << "p { margin-top: 10000px }" << false;
        // A scanner of the text took minutes over it; Qt's reader, 10 ms.
        QTest::newRow("a style of 1 MB of comments") << styled(times("/* ", 333333)) << none << true;

        QTest::newRow("one huge cell spacing") << table("cellspacing=\"100000000\"") << none << true;
        QTest::newRow("5,000 paragraphs") << times("<p>x</p>", 5000) << none << true;
        QTest::newRow("Qt's own HTML") << editorHtml() << none << true;
    }

    void textsLargerThanTextBoxesGetDoNotFit()
    {
        QFETCH(QString, html);
        QFETCH(QString, sheet);
        QFETCH(bool, fits);
        Document document(sheet);
        QCOMPARE(RichTextBounds::setHtml(&document, html), fits);
        // What does not fit is not left for a layout to find.
        QCOMPARE(document.isEmpty(), !fits);
        if (sheet.isEmpty())
            QCOMPARE(RichTextBounds::fits(html), fits);
    }
};

VORMA_GUI_TEST_MAIN(tst_RichTextBounds)
#include "tst_richtextbounds.moc"
