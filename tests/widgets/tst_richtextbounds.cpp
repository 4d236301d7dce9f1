#include "widgets/RichTextBounds.h"

#include <QTextDocument>
#include <QtTest>

namespace {

QString table(const QString &attributes)
{
    return QStringLiteral("<table %1><tr><td>x</td></tr></table>").arg(attributes);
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

} // namespace

class tst_RichTextBounds : public QObject
{
    Q_OBJECT

private slots:
    void lengthsAboveTheBoundsAreTakenDown_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("bounded");

        // Attributes, as the reader reads them: toDouble of the whole value,
        // entities resolved except between single quotes.
        QTest::newRow("cell spacing") << table("cellspacing=\"100000000\"") << table("cellspacing=\"10000\"");
        QTest::newRow("cell padding, unquoted") << table("cellpadding=2147483647") << table("cellpadding=\"10000\"");
        QTest::newRow("negative") << table("cellspacing='-100000000'") << table("cellspacing=\"-10000\"");
        QTest::newRow("exponent") << table("border=\"1e8\"") << table("border=\"10000\"");
        QTest::newRow("infinity") << table("cellspacing=inf") << table("cellspacing=\"10000\"");
        QTest::newRow("not a number") << table("cellpadding=\"NaN\"") << table("cellpadding=\"0\"");
        QTest::newRow("digits as entities") << table("cellspacing=\"&#49;0000&#x30;000\"")
                                            << table("cellspacing=\"10000\"");
        QTest::newRow("after a no-break space") << table("height=\"&nbsp;1e8\"") << table("height=\"10000\"");
        QTest::newRow("entities between single quotes stay text")
            << table("cellspacing='&#49;00000000'") << table("cellspacing='&#49;00000000'");
        QTest::newRow("per cent width") << table("width=\"100000%\"") << table("width=\"1000%\"");
        QTest::newRow("image") << "<img src=a.png width=100000 height=\"100000\">"
                               << "<img src=a.png width=\"10000\" height=\"10000\">";
        QTest::newRow("at the bound") << table("cellspacing=\"10000\"") << table("cellspacing=\"10000\"");

        // CSS: units, and what the reader takes for a number.
        QTest::newRow("margin") << styled("margin-top:100000000px") << styled("margin-top:10000px");
        QTest::newRow("box shorthand") << styled("padding: 1e8px 5px") << styled("padding: 10000px 5px");
        QTest::newRow("ems") << styled("margin-left:1000000em") << styled("margin-left:625em");
        QTest::newRow("points") << styled("font-size:100000pt") << styled("font-size:7500pt");
        QTest::newRow("pixels of a font") << "<span style='font-size:100000px'>x</span>"
                                          << "<span style='font-size:10000px'>x</span>";
        QTest::newRow("line height per cent") << styled("line-height:100000000%") << styled("line-height:1000%");
        QTest::newRow("line height in lines") << styled("line-height:100000") << styled("line-height:10");
        QTest::newRow("indent levels") << styled("-qt-block-indent:100000000") << styled("-qt-block-indent:250");
        QTest::newRow("upper case") << styled("MARGIN-TOP:1E8PX") << styled("MARGIN-TOP:10000px");
        QTest::newRow("infinity as a name") << styled("margin-top:-infpx") << styled("margin-top:-10000px");
        QTest::newRow("escaped digit") << styled("padding:1\\00000000px") << styled("padding:10000px");
        QTest::newRow("entity in a style") << styled("text-indent:&#49;e8px") << styled("text-indent:10000px");
        QTest::newRow("style element") << "<style>td { padding: 100000000px }</style>"
                                       << "<style>td { padding: 10000px }</style>";
        // The reader leaves comments, and the spaces after them, out of the
        // sheet: the digits join.
        QTest::newRow("style element split by a comment") << "<style>td{padding:1<!-- --> 00000000px}</style>"
                                                          << "<style>td{padding:10000px}</style>";
        QTest::newRow("rule with a selector") << "<style>a:hover, p { margin : 1e9px !important }</style>"
                                              << "<style>a:hover, p { margin : 10000px !important }</style>";

        // Numbers that are not lengths.
        QTest::newRow("address") << styled("background-image:url(img/100000000.png)")
                                 << styled("background-image:url(img/100000000.png)");
        QTest::newRow("string") << styled("font-family:'Font 100000000'") << styled("font-family:'Font 100000000'");
        QTest::newRow("colour") << styled("color:#100000") << styled("color:#100000");
        QTest::newRow("text") << "<p>100000000px</p>" << "<p>100000000px</p>";
        QTest::newRow("other attribute") << "<a href='100000000'>x</a>" << "<a href='100000000'>x</a>";
        QTest::newRow("Qt's own HTML") << editorHtml() << editorHtml();
    }

    void lengthsAboveTheBoundsAreTakenDown()
    {
        QFETCH(QString, html);
        QFETCH(QString, bounded);
        const RichTextBounds::Text text = RichTextBounds::bounded(html);
        QVERIFY(text.fits);
        QCOMPARE(text.html, bounded);
    }

    void textsLargerThanTextBoxesGetDoNotFit_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("fits");
        const auto times = [](const char *part, int n) { return QString::fromLatin1(part).repeated(n); };

        QTest::newRow("a line and a million breaks") << "x" + times("<br>", 1000000) << false;
        QTest::newRow("20,000 breaks") << "x" + times("<br>", 19999) << true;
        QTest::newRow("more characters than 1 MB") << QString(RichTextBounds::MaxCharacters + 1, QLatin1Char('x'))
                                                 << false;
        QTest::newRow("1 MB of characters") << QString(RichTextBounds::MaxCharacters, QLatin1Char('x')) << true;
        QTest::newRow("more elements") << times("<b>x</b>", RichTextBounds::MaxElements + 1) << false;
        QTest::newRow("too deep") << times("<div>", 17) << false;
        // Qt's time grows with the square of a list's items.
        QTest::newRow("list items") << "<ul>" + times("<li>x", RichTextBounds::MaxListItems + 1) << false;
        QTest::newRow("a list") << "<ul>" + times("<li>x", RichTextBounds::MaxListItems) << true;
        // Every row takes as many cells as the widest: 300 by 300.
        QTest::newRow("one wide row") << "<table><tr>" + times("<td>x", 300) + times("<tr><td>y", 299) << false;
        QTest::newRow("a wide row alone") << "<table><tr>" + times("<td>x", 300) << true;
        QTest::newRow("cells spanning") << "<table>" + times("<tr><td colspan=10000>x", 3) << false;
        QTest::newRow("cells without a table") << times("<td>x", 300) + times("<tr><td>y", 299) << false;
        // Heights that reach Qt's layout limit, each length within bounds.
        QTest::newRow("margins") << times("<p style='margin-bottom:10000px'>x</p>", 1000) << false;
        QTest::newRow("margins from a style element")
            << "<style>p { margin-top: 10000px }</style>" + times("<p>x</p>", 1000) << false;
        QTest::newRow("line heights") << "<p style='line-height:10000px'>" + times("x<br>", 1000) << false;
        QTest::newRow("preformatted lines") << "<pre style='font-size:500px'>" + times("x\n", 20000) << false;
        QTest::newRow("lines as entities") << "<pre style='font-size:500px'>" + times("x&#10;", 20000) << false;
        QTest::newRow("big fonts") << times("<p style='font-size:1000px'>x</p>", 10000) << false;
        QTest::newRow("pictures") << times("<img src=a.png>", 500) << false;
        QTest::newRow("a style sheet from a file, many paragraphs")
            << "<link rel=stylesheet type=text/css href=a.css>" + times("<p>x</p>", 100) << false;
        QTest::newRow("a style sheet from a file") << "<link rel=stylesheet type=text/css href=a.css><p>x</p>" << true;
        QTest::newRow("a style sheet imported")
            << "<style>@import url(a.css);</style>" + times("<p>x</p>", 100) << false;

        QTest::newRow("one huge cell spacing") << table("cellspacing=\"100000000\"") << true;
        QTest::newRow("5,000 paragraphs") << times("<p>x</p>", 5000) << true;
        QTest::newRow("Qt's own HTML") << editorHtml() << true;
    }

    void textsLargerThanTextBoxesGetDoNotFit()
    {
        QFETCH(QString, html);
        QFETCH(bool, fits);
        QCOMPARE(RichTextBounds::fits(html), fits);
    }

    void styleSheetsFromFilesAreBounded()
    {
        QCOMPARE(RichTextBounds::boundedStyleSheet(QStringLiteral("td { padding: 1e8px }\np { margin: 12px }")),
                 QStringLiteral("td { padding: 10000px }\np { margin: 12px }"));
    }
};

QTEST_GUILESS_MAIN(tst_RichTextBounds)
#include "tst_richtextbounds.moc"
