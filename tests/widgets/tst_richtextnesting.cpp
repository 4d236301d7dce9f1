#include "widgets/RichTextNesting.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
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

// The cells Qt makes of a text: every table's rows times its columns.
qint64 cellsQtMakes(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    qint64 cells = 0;
    QList<QTextFrame *> frames{document.rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeLast();
        frames += frame->childFrames();
        if (auto *table = qobject_cast<QTextTable *>(frame))
            cells += qint64(table->rows()) * table->columns();
    }
    return cells;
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

    // The cells counted are those Qt makes, whatever closes a table; where
    // spans leave the count unsure, it takes the larger.
    void tableCells_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("exact");
        const auto times = [](const char *part, int n) { return QString::fromLatin1(part).repeated(n); };
        const int n = 50;

        // The end of the cell or row an inner table stands in closes it;
        // the rows after it go to the table around it, each as wide as the
        // widest.
        QTest::newRow("a table left open in a cell")
            << "<table><tr>" + times("<td>c</td>", n) + "</tr><tr><td><table><tr><td>i</td></tr></td></tr>"
                   + times("<tr><td>r</td></tr>", n) + "</table>"
            << true;
        QTest::newRow("a table left open in a row")
            << "<table><tr>" + times("<td>c</td>", n) + "</tr><tr><td>x</td><table><tr><td>i</td></tr></tr>"
                   + times("<tr><td>r</td></tr>", n) + "</table>"
            << true;
        // A closing tag of a line break right after it takes the reader back
        // into the cell of a table already closed, and the rows after go to
        // that table.
        QTest::newRow("a table taken up again")
            << "<table><tr>" + times("<td>c</td>", n) + "</tr><tr><td>x<br></table></br>"
                   + times("<tr><td>r</td></tr>", n) + "</table>"
            << true;
        QTest::newRow("rows in sections") << QStringLiteral("<table><thead><tr><td>a<td>b</thead><tbody><tr><td>c"
                                                            "</tbody></table>")
                                          << true;
        QTest::newRow("cells without a table") << times("<td>x", n) << true;
        QTest::newRow("rows without a table") << times("<tr><td>a<td>b", n) << true;
        QTest::newRow("header cells without a row") << times("<th>x", n) << true;
        QTest::newRow("rows and cells closed in their tags") << "<table><tr><td>a<td/><td/></tr>" + times("<tr/>", n)
                                                             << true;
        QTest::newRow("a cell spanning columns") << QStringLiteral("<table><tr><td colspan=30>a<tr><td>b</table>")
                                                 << true;
        QTest::newRow("a span that is no number keeps the one before")
            << QStringLiteral("<table><tr><td colspan=300 colspan=x>a</table>") << true;
        QTest::newRow("a span Qt takes no wider") << QStringLiteral("<table><tr><td colspan=99999>a</table>") << true;
        QTest::newRow("a cell spanning rows") << QStringLiteral("<table><tr><td rowspan=2>a<td>b<tr><td>c</table>")
                                              << false;
        QTest::newRow("a span written with entities")
            << QStringLiteral("<table><tr><td colspan=\"&nbsp;&#51;00\">a</table>") << false;
        QTest::newRow("a span named with an entity")
            << QStringLiteral("<table><tr><td col&#115;pan=300>a</table>") << false;
        QTest::newRow("the editor's own HTML") << editorHtml() << true;
    }

    void tableCells()
    {
        QFETCH(QString, html);
        QFETCH(bool, exact);
        const qint64 counted = RichTextNesting::tree(html).tableCells;
        const qint64 made = cellsQtMakes(html);
        if (exact)
            QCOMPARE(counted, made);
        else
            QVERIFY2(counted >= made, qPrintable(QStringLiteral("%1 < %2").arg(counted).arg(made)));
    }
};

QTEST_GUILESS_MAIN(tst_RichTextNesting)
#include "tst_richtextnesting.moc"
