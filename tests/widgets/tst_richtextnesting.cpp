#include "widgets/RichTextNesting.h"

#include <QTextDocument>
#include <QtTest>

namespace {

QString repeated(const QString &part, int times)
{
    return part.repeated(times);
}

QString nested(const QString &open, const QString &close, int levels)
{
    return open.repeated(levels) + QStringLiteral("x") + close.repeated(levels);
}

// Qt's own HTML of a text box with a table in a table, as the in-place
// editor writes it.
QString editorHtml()
{
    QTextDocument document;
    document.setHtml(QStringLiteral("<p><b>bold</b> <i>italic</i></p><ul><li>one</li><li>two</li></ul>"
                                    "<table border=1><tr><td>a</td><td><table><tr><td><span style='color:red'>b"
                                    "</span></td></tr></table></td></tr></table>"));
    return document.toHtml();
}

} // namespace

class tst_RichTextNesting : public QObject
{
    Q_OBJECT

private slots:
    void depth_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("depth");
        const int over = RichTextNesting::MaxDepth + 1;

        QTest::newRow("plain text") << QStringLiteral("no markup at all") << 0;
        QTest::newRow("a new box") << QStringLiteral("<html><body>Text</body></html>") << 2;
        QTest::newRow("16 divs") << nested("<div>", "</div>", 16) << 16;
        QTest::newRow("17 divs") << nested("<div>", "</div>", 17) << over;
        QTest::newRow("tables 5 deep") << nested("<table><tr><td>", "</td></tr></table>", 5) << 15;
        QTest::newRow("tables 20 deep") << nested("<table><tr><td>", "</td></tr></table>", 20) << over;
        QTest::newRow("tables 10,000 deep") << nested("<table><tr><td>", "</td></tr></table>", 10000) << over;
        QTest::newRow("100,000 divs") << nested("<div>", "</div>", 100000) << over;
        QTest::newRow("100,000 bold") << nested("<b>", "</b>", 100000) << over;
        QTest::newRow("100,000 lists") << nested("<ul>", "</ul>", 100000) << over;
        QTest::newRow("never closed") << repeated("<span>", 100000) << over;
        QTest::newRow("upper case") << repeated("<DIV>", 17) << over;

        // What the reader closes without a closing tag.
        QTest::newRow("siblings") << repeated("<b>x</B>", 1000) << 1;
        QTest::newRow("paragraphs left open") << repeated("<p>x", 1000) << 1;
        QTest::newRow("inline closed by a paragraph") << repeated("<p><b>x", 1000) << 2;
        QTest::newRow("list items left open") << "<ul>" + repeated("<li>x", 1000) << 2;
        QTest::newRow("cells without a table") << repeated("<td>x", 1000) << 3;
        QTest::newRow("rows and cells left open") << "<table>" + repeated("<tr><td>x", 1000) << 3;
        QTest::newRow("childless elements") << repeated("<br><img src=a><hr><meta>", 1000) << 1;
        QTest::newRow("closed in their tags") << repeated("<b/><div x='1'/>", 1000) << 1;
        QTest::newRow("unmatched closing tags ignored") << repeated("</div>", 100) + repeated("<b>", 17) << over;
        // A closing tag of a childless element right after it takes the
        // reader back into the element it stood in.
        QTest::newRow("childless element closed after") << repeated("<b><br></b></br>", 40) << over;
        QTest::newRow("childless element closed after text") << repeated("<b><br> </b></br>", 40) << 2;
        QTest::newRow("block closed after a space") << repeated("<p><b>x<hr> <p></hr>", 40) << 3;

        // Markup the reader does not take for elements.
        QTest::newRow("in a comment") << "<!--" + repeated("<b>", 100) + "-->" << 0;
        QTest::newRow("in a quoted value") << "<span title=\"" + repeated("<b>", 100) + "\">x</span>" << 1;
        QTest::newRow("in a single-quoted value") << "<a href='" + repeated("<b>", 100) + "'>x</a>" << 1;
        QTest::newRow("a comparison") << repeated("1 < 2 > 0 ", 17) << over;

        // html, body, table, row, cell, table, row, cell, paragraph, span.
        QTest::newRow("the editor's own HTML") << editorHtml() << 10;
    }

    void depth()
    {
        QFETCH(QString, html);
        QFETCH(int, depth);
        QCOMPARE(RichTextNesting::depth(html), depth);
        QCOMPARE(RichTextNesting::isTooDeep(html), depth > RichTextNesting::MaxDepth);
    }
};

QTEST_GUILESS_MAIN(tst_RichTextNesting)
#include "tst_richtextnesting.moc"
