#include "widgets/PlainText.h"

#include "GuiTestMain.h"
#include "ShownTextSupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QtTest>

class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    void toolTipShowsTheTextAsItStands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "C3:96:100%";
        QTest::newRow("markup") << "<b>loud</b> C3";
        // Shown as rich text, the picture of a device is read forever.
        QTest::newRow("picture of a device") << "<img src=\"/dev/zero\">";
        QTest::newRow("nested tables") << QStringLiteral("<table><tr><td>").repeated(40);
        QTest::newRow("entity") << "C3 &amp; E3 &lt;";
        QTest::newRow("lines") << "C3,E3,\nG3,\nC4";
        QTest::newRow("spaces kept") << "  C3   E3";
    }

    void toolTipShowsTheTextAsItStands()
    {
        QFETCH(QString, text);
        QCOMPARE(shownText(PlainText::toolTip(text)), text);
    }

    void emptyToolTipStaysEmpty()
    {
        // An empty tool tip shows nothing; markup around nothing would show a box.
        QVERIFY(PlainText::toolTip(QString()).isEmpty());
    }

    void messageBoxShowsFileNamesAsTheyStand()
    {
        QMessageBox box;
        box.setText(QStringLiteral("The document \u201c<b>x</b>.vrm\u201d could not be opened."));
        box.setInformativeText(QStringLiteral("<img src=\"/dev/zero\">"));
        PlainText::applyTo(&box);
        const auto labels = box.findChildren<QLabel *>();
        int withText = 0;
        for (const QLabel *label : labels) {
            if (label->text().isEmpty())
                continue;
            ++withText;
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(withText, 2);
    }
};

VORMA_GUI_TEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
