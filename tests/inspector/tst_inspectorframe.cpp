/*
 * Tests the inspector dock through a fixture that owns a document, its window and the inspector.
 * Each test selects elements or clicks page buttons, then checks which stack page is current,
 * whether pages are enabled, the dock's title, and the counts on the document page. init builds a
 * fresh fixture with nodes a and b before every test and cleanup destroys it, so no selection,
 * page or font carries over. The font test rebuilds the fixture under a scaled application font
 * and walks each page. The helpers above the class decide which widgets may reach past an edge and
 * what least size a layout owes each widget.
 */
#include "GuiTestMain.h"
#include "ShownTextSupport.h"
#include "InspectorTestSupport.h"

#include "inspector/CCItemEdit.h"
#include "inspector/CCListEdit.h"
#include "inspector/CCListEditScrollArea.h"
#include "inspector/CurvePlot.h"
#include "widgets/ChannelsBox.h"
#include "widgets/WheellessQwpComboBox.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QButtonGroup>
#include <QComboBox>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimeLine>
#include <QToolTip>

namespace Keys = QmdVorma::Keys;

namespace {

// A widget inside a list that scrolls its content, where a widget reaching
// past the edge is meant to: the edge usage tiles, the MIDI port lists. The
// controller rows are kept to the width of theirs, the pages (which scroll
// down only) to the inspector's.
bool scrollsItsContent(QWidget *w)
{
    // Every ancestor is checked, not only the nearest scroll area, so a widget nested a few levels
    // inside a scrolling list is still found.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p);
        // A scroll area whose parent is a QStackedWidget is one of the inspector's pages; pages
        // must fit across without scrolling, so they never exempt a widget.
        const bool page = area && qobject_cast<QStackedWidget *>(area->parentWidget());
        // Only content inside the viewport counts, because an area's own scroll bars and frame are
        // its children too. CCListEditScrollArea is left out since its rows are held to its width.
        if (area && !page && !qobject_cast<CCListEditScrollArea *>(area) && area->viewport()->isAncestorOf(w))
            return true;
    }
    return false;
}

// The least size a layout gives the widget, as Qt's layouts reckon it.
QSize leastSize(const QWidget *w)
{
    // Picks a layout's minimum in one direction. Ignored gives 0, a policy with ShrinkFlag may
    // shrink to the minimum size hint, any other takes the larger of the two hints, and an
    // explicit minimum above 0 overrides all. Example: hint 80 and minimum hint 40 give 40 under
    // Preferred, 80 under Fixed, and 100 if minimumWidth is 100.
    const auto least = [](QSizePolicy::Policy policy, int hint, int minimumHint, int minimum) {
        int size = 0;
        if (policy != QSizePolicy::Ignored)
            size = policy & QSizePolicy::ShrinkFlag ? minimumHint : qMax(hint, minimumHint);
        return minimum > 0 ? minimum : size;
    };
    const QSizePolicy policy = w->sizePolicy();
    const QSize size(least(policy.horizontalPolicy(), w->sizeHint().width(), w->minimumSizeHint().width(),
                           w->minimumWidth()),
                     least(policy.verticalPolicy(), w->sizeHint().height(), w->minimumSizeHint().height(),
                           w->minimumHeight()));
    // A layout never gives more than the maximum size, so the least is capped there.
    QSize bounded = size.boundedTo(w->maximumSize());
    // Word-wrapped text needs the height of its lines at the width it has.
    if (w->hasHeightForWidth())
        bounded.setHeight(qMax(bounded.height(), w->heightForWidth(w->width())));
    return bounded;
}

// The channel grid sizes its own buttons to their texts (tested with it),
// narrower than the style's least push button.
bool inChannelGrid(const QWidget *w)
{
    // Only direct children of a ChannelsBox are exempt from the size check; the other checks still
    // apply to them.
    return qobject_cast<const ChannelsBox *>(w->parentWidget());
}

} // namespace

// The inspector as its window shows it: pages that follow the selection,
// counts and page changes.
class TestInspectorFrame : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Rebuilt for every test, so state from one test never reaches the next.
        m = std::make_unique<InspectorFixture>();
        a = addNode(m->doc, 0, 0);
        b = addNode(m->doc, 665280, 0);
    }
    void cleanup() { m.reset(); }

    void startsOnTheDocumentPageWithItsTitle()
    {
        QCOMPARE(m->currentPage(), int(Inspector::DocumentPage));
        QCOMPARE(m->dock->windowTitle(), QStringLiteral("Document"));
        QVERIFY(m->inspector->stack()->isEnabled());
        // The same 290 lower bound is checked again under other fonts in the font test.
        QVERIFY(m->inspector->width() >= 290);
    }

    void selectingANodeBringsItsPageEnabledAndBound()
    {
        // Stored before any selection, so the page must read it from the document when it binds
        // node a.
        setElementKey(m->doc, a, Keys::DontPlayNote, true);
        m->select({a});
        QCOMPARE(m->currentPage(), int(Inspector::NodePage));
        QVERIFY(m->page(Inspector::NodePage)->isEnabled());
        QVERIFY(m->inspector->nodeForm.muteCheckBox->isChecked());
        QCOMPARE(m->dock->windowTitle(), QStringLiteral("Node"));
        QVERIFY(m->inspector->nodeForm.edgeUsageList->isEnabled());

        // A second node keeps the page and binds both: mixed shows unticked.
        m->select({a, b});
        QCOMPARE(m->currentPage(), int(Inspector::NodePage));
        QVERIFY(!m->inspector->nodeForm.muteCheckBox->isChecked());
        // The edge usage editors take a single node, so a second selected node disables them even
        // though the page stays enabled.
        QVERIFY(!m->inspector->nodeForm.edgeUsageList->isEnabled());
        QVERIFY(!m->inspector->nodeForm.addEdgeUsageButton->isEnabled());
    }

    void addingAnEdgeEnablesBothPages()
    {
        const QmdItemId edge = addEdge(m->doc, a, b);
        m->select({a});
        // With an edge and a node both selected, the edge page wins. selectedIds(1) holds the
        // edges and selectedIds(2) the nodes, as these checks and the text box test show.
        m->select({a, edge});
        QCOMPARE(m->currentPage(), int(Inspector::EdgePage));
        QVERIFY(m->page(Inspector::EdgePage)->isEnabled());
        QVERIFY(m->page(Inspector::NodePage)->isEnabled());
        QCOMPARE(m->inspector->selectedIds(1), QmdItemIdSet({edge}));
        QCOMPARE(m->inspector->selectedIds(2), QmdItemIdSet({a}));
    }

    void clearingTheSelectionLeavesThePageDisabledAtItsDefaults()
    {
        setElementKey(m->doc, a, Keys::DontPlayNote, true);
        m->select({a});
        // An empty selection leaves the last page current rather than going back to the document
        // page; it is disabled and shows its defaults.
        m->select({});
        QCOMPARE(m->currentPage(), int(Inspector::NodePage));
        QVERIFY(!m->page(Inspector::NodePage)->isEnabled());
        QVERIFY(!m->inspector->nodeForm.muteCheckBox->isChecked());
        QCOMPARE(m->inspector->nodeForm.sigMethodChooser->currentIndex(), 0);
    }

    void aTextBoxAloneSwitchesNothingButCounts()
    {
        const QmdItemId box = addTextBox(m->doc);
        // The count follows the addition at once, before anything is selected.
        QCOMPARE(m->inspector->documentForm.totalTextBoxesLabel->text(), QStringLiteral("1"));
        m->select({box});
        QCOMPARE(m->currentPage(), int(Inspector::DocumentPage));
        for (int page : {Inspector::EdgePage, Inspector::NodePage, Inspector::VoiceGroupPage})
            QVERIFY(!m->page(page)->isEnabled());
        QCOMPARE(m->inspector->selectedIds(3), QmdItemIdSet({box}));
    }

    void removingASelectedElementLowersItsCountAtOnce()
    {
        m->select({a, b});
        QCOMPARE(m->inspector->documentForm.totalNodesLabel->text(), QStringLiteral("2"));
        // Checked without settle: the count must drop synchronously with the removal, even while b
        // is still in the selection.
        removeElements(m->doc, {b});
        QCOMPARE(m->inspector->documentForm.totalNodesLabel->text(), QStringLiteral("1"));
        m->select({a});
        QCOMPARE(m->inspector->selectedIds(2), QmdItemIdSet({a}));
    }

    void clickingTheShownPageButtonChangesNothing()
    {
        // Clicking the button of the page already shown must neither resize the inspector nor
        // start the page animation.
        QAbstractButton *documentButton = m->inspector->buttonGroup()->button(Inspector::DocumentPage);
        const int height = m->inspector->height();
        documentButton->click();
        QCOMPARE(m->currentPage(), int(Inspector::DocumentPage));
        QCOMPARE(m->inspector->height(), height);
        QVERIFY(m->inspector->timeLine()->state() == QTimeLine::NotRunning);
    }

    void dockedPageChangesAreImmediate()
    {
        // Docked, no animation runs: the page shows at once and the height is the button row plus
        // the page's size hint.
        m->inspector->buttonGroup()->button(Inspector::InstrumentPage)->click();
        QCOMPARE(m->currentPage(), int(Inspector::InstrumentPage));
        QVERIFY(m->inspector->stack()->isVisible());
        QCOMPARE(m->dock->windowTitle(), QStringLiteral("Instrument"));
        // The page buttons are 24 high.
        QCOMPARE(m->inspector->height(), 24 + m->page(Inspector::InstrumentPage)->sizeHint().height());
    }

    void floatingPageChangesAnimateWithThePagesHidden()
    {
        // Floating changes the dock's behaviour, so the layout is settled before timing starts.
        m->dock->setFloating(true);
        settle();
        QElapsedTimer clock;
        clock.start();
        m->inspector->buttonGroup()->button(Inspector::VoiceGroupPage)->click();
        // While the time line runs, the stack is hidden; it returns only when the animation ends,
        // which takes at least 200 ms and is given up to 2000 ms.
        QVERIFY(!m->inspector->stack()->isVisible());
        QCOMPARE(m->inspector->timeLine()->state(), QTimeLine::Running);
        QTRY_VERIFY_WITH_TIMEOUT(m->inspector->stack()->isVisible(), 2000);
        QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m->currentPage(), int(Inspector::VoiceGroupPage));
        QCOMPARE(m->dock->windowTitle(), QStringLiteral("Voice Group"));
    }

    void aWindowLeftBehindNoLongerDrivesTheInspector()
    {
        // A second document with its own controller and a fake window takes over the inspector;
        // selecting there moves the page to the node page.
        VormaDocument other;
        other.attach();
        const QmdItemId node = addNode(other, 0, 0);
        FakeInspectedWindow next(&other.controller);
        m->inspector->setVormaWindow(&next);
        next.select({node});
        QTRY_COMPARE(m->currentPage(), int(Inspector::NodePage));

        // A pass over the selection would bring the node's page back.
        m->inspector->buttonGroup()->button(Inspector::DocumentPage)->click();
        // The fixture's own window is no longer followed, so selecting node a there must leave the
        // document page shown.
        m->select({a});
        QCOMPARE(m->currentPage(), int(Inspector::DocumentPage));
        // Pointed back at the fixture's window before cleanup destroys the local window and
        // document.
        m->inspector->setVormaWindow(m->window.get());
    }

    void nothingIsClippedAtTheRunningFont_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("default font") << 1.0;
        // Each row is applied to the application font's point size before the fixture is rebuilt.
        QTest::newRow("1.5 times") << 1.5;
        // The instruments' colour swatches stand taller than the text in
        // the instrument boxes: a page grows as an instrument comes.
        QTest::newRow("half size") << 0.5;
    }

    void nothingIsClippedAtTheRunningFont()
    {
        QFETCH(double, scale);
        const QFont original = QApplication::font();
        // The guard restores the font even when a failed check returns early.
        const auto restore = qScopeGuard([original] { QApplication::setFont(original); });
        QFont font = original;
        font.setPointSizeF(original.pointSizeF() * scale);
        // The fixture is destroyed before the font changes and rebuilt after it, so every widget
        // is created at the new font.
        m.reset();
        QApplication::setFont(font);
        m = std::make_unique<InspectorFixture>();
        // Pages not yet shown change with the document.
        m->controller().requestAddInstrument();
        settle();
        const QmdItemId edge = addEdge(m->doc, addNode(m->doc, 0, 0), addNode(m->doc, 665280, 0));
        for (int curveType : {2, 3}) // linear and cubic, each with MSB and LSB
            m->controller().requestAddControllerToEdge(m->controller().elementIndex(edge),
                                                       QmdVorma::ControllerCurveType(curveType), 7, 39,
                                                       QmdRequestOptions{0, QStringLiteral("Controller"), 0});
        m->select({edge});
        Inspector *inspector = m->inspector;
        QVERIFY(inspector->width() >= 290);
        // Each requested controller makes one row, so the two requests give two rows.
        QCOMPARE(inspector->edgeForm.ccListEdit->rows().size(), 2);

        // Relies on the page enumerators running without gaps from DocumentPage to VoiceGroupPage;
        // each page is clicked and settled before it is measured.
        for (int page = Inspector::DocumentPage; page <= Inspector::VoiceGroupPage; ++page) {
            inspector->buttonGroup()->button(page)->click();
            settle();
            // Shown at its font, the page fits beside the scroll bar of a
            // dock too short for it: it never scrolls sideways.
            auto *area = qobject_cast<QAbstractScrollArea *>(inspector->stack()->widget(page));
            QVERIFY(area);
            // The room across is the inspector's width less a vertical scroll bar, as if the dock
            // were too short for the page.
            const int room = inspector->width() - area->verticalScrollBar()->sizeHint().width();
            QVERIFY2(m->page(page)->minimumSizeHint().width() <= room,
                     qPrintable(QStringLiteral("page %1 needs %2, has %3")
                                    .arg(page)
                                    .arg(m->page(page)->minimumSizeHint().width())
                                    .arg(room)));
            const QList<QWidget *> widgets = m->page(page)->findChildren<QWidget *>();
            for (QWidget *w : widgets) {
                // Hidden widgets are not laid out, and widgets in sideways-scrolling lists may
                // reach past the edge, so both are skipped.
                if (!w->isVisible() || scrollsItsContent(w))
                    continue;
                const QString what = QStringLiteral("%1 %2 on page %3, %4 by %5")
                                         .arg(QLatin1String(w->metaObject()->className()), w->objectName())
                                         .arg(page)
                                         .arg(w->width())
                                         .arg(w->height());
                const QSize least = leastSize(w);
                // Channel grid buttons skip only the least-size check; they must still stay within
                // their parent and beside the scroll bar.
                QVERIFY2(inChannelGrid(w) || (w->width() >= least.width() && w->height() >= least.height()),
                         qPrintable(what));
                // Within its parent across (the controller list scrolls down).
                QVERIFY2(w->x() >= 0 && w->geometry().right() < w->parentWidget()->width(), qPrintable(what));
                // Beside the scroll bar, not under it.
                QVERIFY2(w->mapTo(area->viewport(), QPoint(w->width(), 0)).x() <= area->viewport()->width(),
                         qPrintable(what));
            }
        }
        // The code boxes show a long controller name partly rather than
        // widen the inspector to the longest: without its middle, whole in
        // the tool tip.
        CCItemEdit *row = inspector->edgeForm.ccListEdit->rows().values().first();
        // The MSB chooser of the first controller row carries the controller names being elided.
        QwpComboBox *codes = row->msbComboBox;
        int longest = 0;
        int longestIndex = 0;
        // Finds the widest item by font metrics; the strict comparison keeps the first of equal
        // widths.
        for (int i = 0; i < codes->count(); ++i) {
            const int width = codes->fontMetrics().horizontalAdvance(codes->itemText(i));
            if (width > longest) {
                longest = width;
                longestIndex = i;
            }
        }
        // The box's own minimum is narrower than its widest item, so showing that item forces it
        // to be shortened.
        QVERIFY(codes->minimumSizeHint().width() < longest);
        {
            // Signals are blocked so choosing the index writes nothing back to the document.
            const QSignalBlocker quiet(codes);
            codes->setCurrentIndex(longestIndex);
        }
        const QString name = codes->currentText();
        const QString shown = codes->shownText();
        QVERIFY(codes->fontMetrics().horizontalAdvance(shown) <= codes->textRoom().width());
        // The middle is dropped, so at least the first and last three characters of the name
        // remain.
        QVERIFY2(shown.startsWith(name.left(3)) && shown.endsWith(name.right(3)), qPrintable(shown));
        const QPoint middle = codes->rect().center();
        // A tool tip help event at the box's centre; QTRY waits because the tip may appear after a
        // delay.
        QHelpEvent help(QEvent::ToolTip, middle, codes->mapToGlobal(middle));
        QApplication::sendEvent(codes, &help);
        QTRY_COMPARE(shownText(QToolTip::text()), name);
        // Hidden so the tip does not reach the next data row or test.
        QToolTip::hideText();

        // The curve's labels take the frame's font and the room they need.
        CurvePlot *plot = row->curveEdit;
        const QFontMetrics metrics(plot->font());
        const QVector<QPair<QRect, QString>> labels = plot->labels();
        for (int i = 0; i < labels.size(); ++i) {
            const QRect at = labels.at(i).first;
            const QString what = labels.at(i).second;
            QVERIFY2(at.width() >= metrics.horizontalAdvance(what) && at.height() >= metrics.height(),
                     qPrintable(what));
            QVERIFY2(plot->rect().contains(at), qPrintable(what));
            // The plot rectangle is shrunk by one pixel on each side, so a label that only touches
            // its border does not count as an overlap.
            QVERIFY2(!at.intersects(plot->plotRect().toRect().adjusted(1, 1, -1, -1)), qPrintable(what));
            // Each pair of labels is checked once, against the labels before it.
            for (int j = 0; j < i; ++j)
                QVERIFY2(!at.intersects(labels.at(j).first), qPrintable(what + " " + labels.at(j).second));
        }
    }

    void loadingADocumentRecountsFromZero()
    {
        // The directory and the saved file are removed when it goes out of scope.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("three.vrm"));
        addNode(m->doc, 0, 665280);
        m->controller().requestSave(path);
        settle();
        // After saving three nodes, removing a and b leaves one; the load must show the file's 3,
        // not add the loaded nodes to the old count.
        removeElements(m->doc, {a, b});
        QCOMPARE(m->inspector->documentForm.totalNodesLabel->text(), QStringLiteral("1"));
        m->controller().requestLoad(path);
        QTRY_COMPARE(m->inspector->documentForm.totalNodesLabel->text(), QStringLiteral("3"));
        QCOMPARE(m->inspector->documentForm.totalEdgesLabel->text(), QStringLiteral("0"));
    }

private:
    // Owns the fixture; a and b are the two nodes init adds to it.
    std::unique_ptr<InspectorFixture> m;
    QmdItemId a = 0;
    QmdItemId b = 0;
};

VORMA_GUI_TEST_MAIN(TestInspectorFrame)
#include "tst_inspectorframe.moc"
