/*
 * Tests VormaWindow as a whole: its title and clean state, where a new document's template comes
 * from, and tool and zoom state kept in step with the document. It also covers the close prompt,
 * load failures, tear-down while playing, the inspector's fit on small screens, and warnings about
 * playback limits. Documents are arranged through the window's controller, using noUndo where the
 * setup must not count as an edit. Files come from a temporary directory or from the template path
 * beside the program, which init and cleanup delete. ScaledFont and placedBy support the layout
 * tests, and MessageBoxAnswerer collects the texts of the message boxes a test raises.
 */
#include "Qmd/QmdMemModel.h"
#include "QmdVorma/ApplicationSettingsKeys.h"
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/QmdVormaController.h"
#include "QmdVorma/ScaleFactors.h"
#include "QmdVorma/playback/AbstractSync.h"
#include "app/VormaWindow.h"
#include "canvas/GraphicsTextBoxItem.h"
#include "canvas/NetworkScene.h"
#include "canvas/NetworkView.h"
#include "inspector/InspectDocForm.h"
#include "inspector/Inspector.h"
#include "widgets/QwpComboBox.h"

#include "GuiTestMain.h"
#include "Mvc/MvcTestSupport.h"
#include "Qmd/QmdTestSupport.h"
#include "app/AppTestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLayout>
#include <QAction>
#include <QButtonGroup>
#include <QDockWidget>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimeLine>
#include <QtTest>

#include <sys/stat.h>

namespace Keys = QmdVorma::Keys;

namespace {

// A document file whose title tells where a window's content came from.
QByteArray documentTitled(const QString &title)
{
    // The title is substituted as is through arg, so it must hold no XML markup. The damaged case
    // cuts this text to its first 60 bytes.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
<key>ContainerType</key><string>StrDict</string>
<key>Title</key><string>%1</string>
</dict>
</plist>
)")
        .arg(title)
        .toUtf8();
}

// Request options carrying Qmd::NoUndo, so setup writes leave canUndo false.
QmdRequestOptions noUndo()
{
    QmdRequestOptions options;
    options.flags = Qmd::NoUndo;
    return options;
}

// The application's font at `scale` times its size, for the widgets made
// meanwhile.
class ScaledFont
{
public:
    // Multiplies the point size by `scale`: 9 pt at 1.5 becomes 13.5 pt. The destructor puts the
    // original font back, so the scale lasts only for the object's scope.
    explicit ScaledFont(double scale)
        : m_original(QApplication::font())
    {
        QFont font = m_original;
        font.setPointSizeF(m_original.pointSizeF() * scale);
        QApplication::setFont(font);
    }
    ~ScaledFont() { QApplication::setFont(m_original); }

private:
    QFont m_original;
};

// Whether `layout` or a layout within it places `widget`.
bool placedBy(QLayout *layout, QWidget *widget)
{
    // Recurses into nested layouts. A null layout, as for a parent without one, ends the search
    // with false.
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || placedBy(item->layout(), widget))
            return true;
    }
    return false;
}

} // namespace

class TestVormaWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshWindowIsUntitledAndClean();
    void titleReplacesControlCharacters_data();
    void titleReplacesControlCharacters();
    void templateOrder_data();
    void templateOrder();
    void titleFollowsTheFileName();
    void toolWithoutActionIsRewrittenToSelection();
    void zoomLimitsAreAnnounced();
    void selectionAndPastePositionServeTheCanvas();
    void cleanWindowClosesWithoutAsking();
    void closePrompt_data();
    void closePrompt();
    void failedLoadReportsAndCloses();
    void closingAPlayingWindowJoinsItsThreadsFirst();
    void everyPageFitsALaptopScreen_data();
    void everyPageFitsALaptopScreen();
    void shortWindowScrollsBeforeCuttingAControl_data();
    void shortWindowScrollsBeforeCuttingAControl();
    void zoomBoxShowsItsWidestScale_data();
    void zoomBoxShowsItsWidestScale();
    void playbackBoundWarnings_data();
    void playbackBoundWarnings();
    void textBoxNoteFollowsTheCanvasReading();

private:
    // Path of template.vrm beside the test executable, the fallback template. It is removed before
    // and after each test because a file there would outlive the run.
    QString besideProgram() const { return QCoreApplication::applicationDirPath() + "/template.vrm"; }

    SettingsSandbox m_sandbox;
    QTemporaryDir m_dir;
};

// Scale factors are initialised once, from a one-pixel image whose resolution is set here.
void TestVormaWindow::initTestCase()
{
    QVERIFY(m_sandbox.isReady());
    QVERIFY(m_dir.isValid());
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    QmdVorma::initScaleFactors(&image);
}

void TestVormaWindow::init()
{
    // A fresh settings store drops any template setting left by an earlier row.
    m_sandbox.startFreshStore();
    QFile::remove(besideProgram());
}

void TestVormaWindow::cleanup()
{
    QFile::remove(besideProgram());
}

// [*] marks where Qt shows the modified flag. A fresh window is untitled and clean, with no file
// name, no undo step and no selection. Its undo limit is the window's UndoLimit and its zoom scale
// is 0.75.
void TestVormaWindow::freshWindowIsUntitledAndClean()
{
    VormaWindow window;
    settle();
    QCOMPARE(window.windowTitle(), QStringLiteral("Untitled[*] - Vorma"));
    QCOMPARE(window.displayName(), QStringLiteral("Untitled"));
    QVERIFY(!window.isWindowModified());
    QmdVormaController *controller = window.controller();
    QVERIFY(controller->fileName().isEmpty());
    QVERIFY(controller->isAtCleanState());
    QVERIFY(!controller->canUndo());
    QCOMPARE(controller->undoRedoLimit(), VormaWindow::UndoLimit);
    QCOMPARE(controller->data(Keys::ZoomScale).toDouble(), 0.75);
    QCOMPARE(window.scene()->selectedElementIds(), QmdItemIdSet());
    QVERIFY(!window.isBlockedByDialog());
}

// custom names the kind of file the template setting points to; an empty string sets no setting.
// beside says whether template.vrm sits beside the program. title is the Title expected in new
// windows, empty meaning the defaults. messages is how many error boxes two windows raise in all.
// A damaged, deep or pipe custom file falls back and is reported once; the deep row falls to the
// defaults because no beside file exists there.
void TestVormaWindow::templateOrder_data()
{
    QTest::addColumn<QString>("custom");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("messages");

    QTest::newRow("custom file first") << "document" << true << "custom" << 0;
    QTest::newRow("missing custom file: the one beside the program") << "missing" << true << "beside" << 0;
    QTest::newRow("no setting: the one beside the program") << "" << true << "beside" << 0;
    QTest::newRow("neither: the defaults") << "missing" << false << "" << 0;
    // Told once, however many windows start from it.
    QTest::newRow("damaged custom file: the one beside the program") << "damaged" << true << "beside" << 1;
    QTest::newRow("deep custom file: the defaults") << "deep" << false << "" << 1;
    QTest::newRow("custom pipe: the one beside the program") << "pipe" << true << "beside" << 1;
}

void TestVormaWindow::templateOrder()
{
    QFETCH(QString, custom);
    QFETCH(bool, beside);
    QFETCH(QString, title);
    QFETCH(int, messages);

    // A path of its own for each kind: a damaged one is reported once a run.
    const QString customPath = m_dir.filePath(custom + ".vrm");
    QFile::remove(customPath);
    if (custom == "document")
        QVERIFY(writeFile(customPath, documentTitled("custom")));
    if (custom == "damaged")
        QVERIFY(writeFile(customPath, documentTitled("custom").left(60)));
    // 100000 unclosed <string> elements nest the file far deeper than any real document.
    if (custom == "deep")
        QVERIFY(writeFile(customPath, "<plist>" + QByteArray("<string>").repeated(100000) + "</plist>"));
    // A named pipe takes the custom file's place; the row expects one report and the beside file
    // to be used.
    if (custom == "pipe")
        QVERIFY(::mkfifo(QFile::encodeName(customPath).constData(), 0600) == 0);
    // The setting is written only for a named kind, so the empty row keeps no template setting at
    // all.
    if (!custom.isEmpty())
        QSettings().setValue(templateFileKey(), customPath);
    if (beside)
        QVERIFY(writeFile(besideProgram(), documentTitled("beside")));

    MessageBoxAnswerer answerer;
    // Two windows per row: a count of 1 for a bad file shows it is reported once, not once per
    // window. Every window must also start untitled and clean at the default zoom.
    for (int i = 0; i < 2; ++i) {
        VormaWindow window;
        settle();
        QCOMPARE(window.controller()->data(Keys::Title).toString(), title);
        QVERIFY(window.controller()->fileName().isEmpty());
        QVERIFY(window.controller()->isAtCleanState());
        QVERIFY(!window.isWindowModified());
        QCOMPARE(window.controller()->data(Keys::ZoomScale).toDouble(), 0.75);
    }
    // Lets any queued report arrive before the texts are counted.
    QTest::qWait(50);
    QCOMPARE(answerer.texts.size(), messages);
    for (const QString &text : qAsConst(answerer.texts))
        QVERIFY2(text.startsWith(QStringLiteral("The network \u201c%1.vrm\u201d is not a valid Vorma document: ")
                                     .arg(custom)),
                 qPrintable(text));
    QFile::remove(customPath);
}

// My.Net.vrm titles the window My.Net, so only the last suffix is dropped. Adding a node marks the
// window modified, and undoing back to the loaded state clears the mark.
void TestVormaWindow::titleFollowsTheFileName()
{
    const QString path = m_dir.filePath("My.Net.vrm");
    QVERIFY(writeFile(path, documentTitled("file")));
    VormaWindow window;
    window.controller()->requestLoad(path);
    settle();
    QCOMPARE(window.windowTitle(), QStringLiteral("My.Net[*] - Vorma"));
    QCOMPARE(window.windowFilePath(), path);

    window.controller()->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();
    QVERIFY(window.isWindowModified());
    window.controller()->requestUndo();
    settle();
    QVERIFY(!window.isWindowModified());
}

// As the file dialogs show such a name: a line break or an escape in the
// title bar would break it or pass to the terminal of a title reader.
void TestVormaWindow::titleReplacesControlCharacters_data()
{
    // Each control character is replaced by U+FFFD in the title while the rest of the name is
    // kept: C0 escape and bell, line feed, DEL, and the C1 character U+0085.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("escape and bell") << QStringLiteral("a\x1b[31mb\x07") << QStringLiteral("a\uFFFD[31mb\uFFFD[*] - Vorma");
    QTest::newRow("line break") << QStringLiteral("two\nlines") << QStringLiteral("two\uFFFDlines[*] - Vorma");
    QTest::newRow("delete and a C1 control") << QStringLiteral("x\x7fy\u0085z")
                                             << QStringLiteral("x\uFFFDy\uFFFDz[*] - Vorma");
}

void TestVormaWindow::titleReplacesControlCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    const QString path = m_dir.filePath(name + ".vrm");
    QVERIFY(writeFile(path, documentTitled("file")));
    VormaWindow window;
    window.controller()->requestLoad(path);
    settle();
    QCOMPARE(window.windowTitle(), title);
    QFile::remove(path);
}

// Tool 1 checks the single zoom tool action. Tool 7 has no action, so the window rewrites the
// document's tool to 0 and checks the selection tool, and that rewrite leaves no undo step.
void TestVormaWindow::toolWithoutActionIsRewrittenToSelection()
{
    VormaWindow window;
    settle();
    QmdVormaController *controller = window.controller();
    const auto actions = window.findChildren<QAction *>(QStringLiteral("actionZoomTool"));
    QCOMPARE(actions.size(), 1);

    controller->requestSetData(Keys::Tool, 1, QmdIndex(), noUndo());
    settle();
    QVERIFY(actions.first()->isChecked());

    controller->requestSetData(Keys::Tool, 7, QmdIndex(), noUndo());
    QTRY_COMPARE(controller->data(Keys::Tool).toInt(), 0);
    QTRY_VERIFY(window.findChild<QAction *>(QStringLiteral("actionSelectionTool"))->isChecked());
    QVERIFY(!controller->canUndo());
}

// Setting zoom 8.0 must emit canZoomInChanged(false) and canZoomOutChanged(true) exactly once
// each.
void TestVormaWindow::zoomLimitsAreAnnounced()
{
    VormaWindow window;
    settle();
    QSignalSpy zoomIn(&window, &VormaWindow::canZoomInChanged);
    QSignalSpy zoomOut(&window, &VormaWindow::canZoomOutChanged);
    window.controller()->requestSetData(Keys::ZoomScale, 8.0, QmdIndex(), noUndo());
    QTRY_COMPARE(zoomIn.size(), 1);
    QCOMPARE(zoomIn.first().first().toBool(), false);
    QCOMPARE(zoomOut.size(), 1);
    QCOMPARE(zoomOut.first().first().toBool(), true);
}

// An added node ends up selected, and the window announces the change.
void TestVormaWindow::selectionAndPastePositionServeTheCanvas()
{
    VormaWindow window;
    settle();
    QSignalSpy selection(&window, &VormaWindow::elementSelectionChanged);
    QmdItemId node = 0;
    window.controller()->requestAddNode(QmdVorma::TickPoint(0, 0), {}, QmdRequestOptions(), &node);
    QTRY_COMPARE(window.selectedElementIds(), QmdItemIdSet{node});
    QVERIFY(!selection.isEmpty());

    // The view knows the window only as its edit target.
    QVERIFY(!window.isPastePosSet());
    // Called through the meta-object by name, so setPastePos must stay invokable and TickPoint
    // must stay usable with Q_ARG.
    QVERIFY(QMetaObject::invokeMethod(&window, "setPastePos",
                                      Q_ARG(QmdVorma::TickPoint, QmdVorma::TickPoint(665280, -3))));
    QVERIFY(window.isPastePosSet());
    QCOMPARE(window.pastePos(), QmdVorma::TickPoint(665280, -3));
}

// The answerer would cancel any prompt, keeping the window open. close succeeding with no text
// recorded shows that a clean window never asks.
void TestVormaWindow::cleanWindowClosesWithoutAsking()
{
    VormaWindow window;
    window.show();
    settle();
    MessageBoxAnswerer answerer(QMessageBox::Cancel);
    QVERIFY(window.close());
    QVERIFY(answerer.texts.isEmpty());
}

void TestVormaWindow::closePrompt_data()
{
    // The answer given to the save prompt, and whether the window closes after it.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");

    QTest::newRow("discard") << int(QMessageBox::Discard) << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    // Save keeps the window until the save has succeeded.
    QTest::newRow("save") << int(QMessageBox::Save) << false;
}

// Every answer leaves the document modified. blockedByDialogChanged goes true and then false
// around the prompt, and a second time around the Save As dialog when Save is chosen, giving 4
// signals instead of 2. The window is visible exactly when it did not close.
void TestVormaWindow::closePrompt()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);

    VormaWindow window;
    window.show();
    window.controller()->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();
    QVERIFY(window.isWindowModified());

    QSignalSpy blocked(&window, &VormaWindow::blockedByDialogChanged);
    MessageBoxAnswerer answerer{QMessageBox::StandardButton(answer)};
    // Saving the untitled document asks for a name; cancelled, the window stays.
    SaveAsAnswerer cancelSaveAs;
    QCOMPARE(window.close(), closes);
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("Do you want to save the changes you made to the network \u201cUntitled\u201d?")});
    // Save blocks once more for its Save As dialog.
    QCOMPARE(blocked.size(), answer == QMessageBox::Save ? 4 : 2);
    QCOMPARE(blocked.at(0).first().toBool(), true);
    QCOMPARE(blocked.at(1).first().toBool(), false);
    QVERIFY(!window.isBlockedByDialog());
    QCOMPARE(window.isVisible(), !closes);
    QVERIFY(window.isWindowModified());
}

// WA_DeleteOnClose and the QPointer let the test watch the window delete itself. The answer count
// is checked right after requestLoad, so the report must appear and be answered within that call,
// naming the file.
void TestVormaWindow::failedLoadReportsAndCloses()
{
    const QString path = m_dir.filePath("broken.vrm");
    QVERIFY(writeFile(path, "this is no document"));
    QPointer<VormaWindow> window = new VormaWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    settle();

    MessageBoxAnswerer answerer;
    window->controller()->requestLoad(path);
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(QStringLiteral("\u201cbroken.vrm\u201d")), qPrintable(answerer.texts.first()));
    QTRY_VERIFY(window.isNull());
}

void TestVormaWindow::closingAPlayingWindowJoinsItsThreadsFirst()
{
    // A voice group on a node with an edge back to itself keeps a voice
    // travelling while the window goes.
    auto *window = new VormaWindow;
    QmdVormaController *controller = window->controller();
    QmdItemId node = 0;
    controller->requestAddNode(QmdVorma::TickPoint(0, 0), {}, QmdRequestOptions(), &node);
    QmdItemId other = 0;
    // The second node sits an eighth of a principal after the first.
    controller->requestAddNode(QmdVorma::TickPoint(665280 / 8, 0), {}, QmdRequestOptions(), &other);
    settle();
    controller->requestAddEdge(controller->elementIndex(node), controller->elementIndex(other));
    controller->requestAddEdge(controller->elementIndex(other), controller->elementIndex(node));
    controller->requestAddVoiceGroup(controller->elementIndex(node));
    settle();
    // Playback starts once the edges and the voice group are in place; the 50 ms wait lets the
    // voice get under way.
    controller->requestSetPlayback(true);
    QTRY_VERIFY(controller->sync()->isPlaying());
    QTest::qWait(50);

    QStringList order;
    // The destroyed signals record the order of tear-down, which must destroy the controller
    // before the model.
    connect(controller, &QObject::destroyed, [&order] { order << "controller"; });
    connect(window->findChild<QmdMemModel *>(), &QObject::destroyed, [&order] { order << "model"; });
    delete window;
    QCOMPARE(order, (QStringList{"controller", "model"}));
}

// One row per inspector page at the default font and at 1.5 times it, with a height limit of 600
// or 700 pixels. The names are indexed by page value, so this loop expects DocumentPage to be 0
// and the pages to run in this order up to VoiceGroupPage.
void TestVormaWindow::everyPageFitsALaptopScreen_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("limit");
    const char *pages[] = {"document", "instrument", "edge", "node", "voice group"};
    for (int page = Inspector::DocumentPage; page <= Inspector::VoiceGroupPage; ++page) {
        QTest::addRow("%s page, default font", pages[page]) << 1.0 << page << 600;
        QTest::addRow("%s page, 1.5 times the font", pages[page]) << 1.5 << page << 700;
    }
}

// A 1366 by 768 screen leaves about 700 pixels to a window, a 1920 by 1080
// one at 150 % about 680: the pages scroll rather than make the window taller.
void TestVormaWindow::everyPageFitsALaptopScreen()
{
    QFETCH(double, scale);
    QFETCH(int, page);
    QFETCH(int, limit);
    const ScaledFont font(scale);
    VormaWindow window;
    window.show();
    settle();
    auto *inspector = window.findChild<Inspector *>();
    QVERIFY(inspector);
    // The page is chosen while the dock floats, taking the page's height;
    // docked again, the inspector gives that height back.
    auto *dock = window.findChild<QDockWidget *>(QStringLiteral("inspectorDock"));
    dock->setFloating(true);
    settle();
    inspector->buttonGroup()->button(page)->click();
    QTRY_COMPARE(inspector->timeLine()->state(), QTimeLine::NotRunning);
    dock->setFloating(false);
    settle();
    // The window's least height is the larger of its set minimum height and its minimum size hint.
    const int least = qMax(window.minimumHeight(), window.minimumSizeHint().height());
    QVERIFY2(least <= limit, qPrintable(QString::number(least)));

    // At that height the page scrolls, laid out at no less than its least size.
    window.resize(window.width(), least);
    settle();
    // Each page sits in a QScrollArea. At the least height, the page content keeps at least its
    // minimum size hint and the inspector's bottom edge stays inside the window. When the content
    // is taller than the viewport, the scroll range equals the difference, for example 900 pixels
    // in a 600-pixel viewport gives a maximum of 300.
    auto *area = qobject_cast<QScrollArea *>(inspector->stack()->currentWidget());
    QVERIFY(area);
    QWidget *shown = area->widget();
    QVERIFY(shown->height() >= shown->minimumSizeHint().height());
    QVERIFY(inspector->mapTo(&window, QPoint(0, inspector->height())).y() <= window.height());
    if (shown->height() > area->viewport()->height())
        QCOMPARE(area->verticalScrollBar()->maximum(), shown->height() - area->viewport()->height());
}

void TestVormaWindow::shortWindowScrollsBeforeCuttingAControl_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("page");
    const char *pages[] = {"document", "instrument", "edge", "node", "voice group"};
    for (int page = Inspector::DocumentPage; page <= Inspector::VoiceGroupPage; ++page) {
        QTest::addRow("%s page, default font", pages[page]) << 1.0 << page;
        QTest::addRow("%s page, 1.5 times the font", pages[page]) << 1.5 << page;
    }
}

// A window made shorter than its page scrolls the page: every control the
// page lays out keeps at least the height it needs to show whole (the node
// page's signalling chooser showed its top half under the edge tiles).
void TestVormaWindow::shortWindowScrollsBeforeCuttingAControl()
{
    QFETCH(double, scale);
    QFETCH(int, page);
    const ScaledFont font(scale);
    VormaWindow window;
    window.show();
    settle();
    Inspector *inspector = window.inspector();
    inspector->transformToPage(page, true, false);
    QTRY_COMPARE(inspector->timeLine()->state(), QTimeLine::NotRunning);
    // The window is made 580 pixels tall before every control the page lays out is measured.
    window.resize(window.width(), 580);
    settle();
    auto *area = qobject_cast<QScrollArea *>(inspector->stack()->currentWidget());
    QVERIFY(area);
    QWidget *shown = area->widget();
    // Only visible controls placed by their parent's layout are measured. Controls inside a nested
    // scroll area, or with equal minimum and maximum height, are skipped, and every other control
    // must be at least its minimum size hint high.
    for (QWidget *control : shown->findChildren<QWidget *>()) {
        if (!control->isVisibleTo(shown) || !placedBy(control->parentWidget()->layout(), control))
            continue;
        // A list's rows and a field's parts are its own to lay out; a
        // height fixed on purpose is not a cut.
        bool inScrollArea = false;
        // Walks from the control's parent up to the page widget, which findChildren guarantees is
        // an ancestor.
        for (QWidget *w = control->parentWidget(); w != shown; w = w->parentWidget())
            inScrollArea = inScrollArea || qobject_cast<QAbstractScrollArea *>(w);
        if (inScrollArea || control->minimumHeight() == control->maximumHeight())
            continue;
        QVERIFY2(control->height() >= control->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1: %2 of %3 px")
                                .arg(control->objectName())
                                .arg(control->height())
                                .arg(control->minimumSizeHint().height())));
    }
}

void TestVormaWindow::zoomBoxShowsItsWidestScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("default font") << 1.0;
    QTest::newRow("1.5 times the font") << 1.5;
}

void TestVormaWindow::zoomBoxShowsItsWidestScale()
{
    QFETCH(double, scale);
    const ScaledFont font(scale);
    VormaWindow window;
    NetworkView *view = window.view();
    // The horizontal scroll bar is forced on before showing, because the zoom box sits in it. The
    // widest advance and the tallest ink among all the item texts must both fit textRoom.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    window.show();
    settle();
    QwpComboBox *box = view->zoomComboBox();
    QTRY_VERIFY(box->isVisible());
    // Across, the whole text; up and down, its ink (the scroll bar it sits
    // in is the style's height or what the box needs).
    QSize largest;
    for (int i = 0; i < box->count(); ++i) {
        const QString text = box->itemText(i);
        largest = largest.expandedTo(QSize(box->fontMetrics().horizontalAdvance(text),
                                           box->fontMetrics().tightBoundingRect(text).height()));
    }
    const QSize room = box->textRoom();
    QVERIFY2(largest.width() <= room.width() && largest.height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(largest.width())
                            .arg(largest.height())
                            .arg(room.width())
                            .arg(room.height())));
}

void TestVormaWindow::playbackBoundWarnings_data()
{
    QTest::addColumn<bool>("instruments");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("opening");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("informative");
    // Counts are formatted with the default locale, so 9500 gets the locale's grouping in the
    // expected text.
    const QString groups = QLocale().toString(QmdVormaController::MaxVoiceGroupThreads);
    const QString instruments = QLocale().toString(QmdVormaController::MaxInstrumentThreads);
    const QString groupsOpened = QStringLiteral("A document plays at most %1 voice groups; this one holds more. "
                                                "Remove those it does not need, then open it again.")
                                     .arg(groups);
    // One voice group reads "A voice group" and more read the number. Opening and adding get
    // different informative texts, each naming the limit from MaxVoiceGroupThreads or
    // MaxInstrumentThreads.
    QTest::newRow("a voice group, opening") << false << 1 << true << "A voice group cannot play." << groupsOpened;
    QTest::newRow("voice groups, opening") << false << 2 << true << "2 voice groups cannot play." << groupsOpened;
    QTest::newRow("a voice group added")
        << false << 1 << false << "A voice group cannot play."
        << QStringLiteral("A document plays at most %1 voice groups, and this one already holds that many: the "
                          "voice group added stays silent. To hear it, remove voice groups the document does not "
                          "need, then save it and open it again.")
               .arg(groups);
    QTest::newRow("instruments, opening")
        << true << 9500 << true << QStringLiteral("%1 instruments cannot play.").arg(QLocale().toString(9500))
        << QStringLiteral("A document plays at most %1 instruments; this one holds more, and what is played on the "
                          "others is not heard. Remove those it does not need, then open it again.")
               .arg(instruments);
    QTest::newRow("instruments added")
        << true << 3 << false << "3 instruments cannot play."
        << QStringLiteral("A document plays at most %1 instruments, and this one already holds that many: what is "
                          "played on the instruments added is not heard. To hear them, remove instruments the "
                          "document does not need, then save it and open it again.")
               .arg(instruments);
}

// Voice groups and instruments beyond what a document plays are named over
// the window, in words that fit how they came: opened, or added since.
void TestVormaWindow::playbackBoundWarnings()
{
    QFETCH(bool, instruments);
    QFETCH(int, count);
    QFETCH(bool, opening);
    QFETCH(QString, text);
    QFETCH(QString, informative);
    VormaWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The warnings are raised by emitting the controller's signals directly with ids 1 to count,
    // with no real document behind them.
    QmdItemIdList ids;
    for (int i = 0; i < count; ++i)
        ids << QmdItemId(i + 1);
    if (instruments)
        emit window.controller()->tooManyInstruments(ids, opening);
    else
        emit window.controller()->tooManyVoiceGroups(ids, opening);
    QMessageBox *box = nullptr;
    // The box is found as a child of the window once it is visible, checked, and closed with its
    // Ok button.
    QTRY_VERIFY((box = window.findChild<QMessageBox *>()) && box->isVisible());
    QCOMPARE(box->text(), text);
    QCOMPARE(box->informativeText(), informative);
    box->button(QMessageBox::Ok)->click();
}

// The canvas reads a box once, with the style sheets it links to, and the
// inspector notes the box as that reading found it.
void TestVormaWindow::textBoxNoteFollowsTheCanvasReading()
{
    // A linked style sheet with a 10000-pixel top margin, plus 1000 paragraphs, make up the box's
    // text. The test expects the canvas to show this box as plain text and the document page to
    // note one such box.
    const QString sheet = m_dir.filePath(QStringLiteral("tall.css"));
    QFile file(sheet);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("p { margin-top: 10000px }");
    file.close();

    VormaWindow window;
    settle();
    QmdVormaController *c = window.controller();
    const QmdItemIdList before = c->elementIds();
    c->requestAddTextBox(QmdVorma::TickPoint(0, 0));
    settle();
    QmdItemId box = 0;
    // The new text box is the one id missing from the list taken before the add.
    for (QmdItemId id : c->elementIds()) {
        if (!before.contains(id))
            box = id;
    }
    QVERIFY(box);
    const QString html = "<head><link rel=stylesheet type=text/css href=\"" + sheet + "\"></head>"
                         + QStringLiteral("<p>x</p>").repeated(1000);
    c->requestSetData(Keys::Text, html, c->elementIndex(box), noUndo());
    settle();
    // The static_cast relies on a text box's element item holding a GraphicsTextBoxItem.
    auto *item = static_cast<GraphicsTextBoxItem *>(window.scene()->elementItem(box)->graphicsItem());
    QVERIFY(item->isShownAsPlainText());
    QLabel *note = window.inspector()->documentForm.plainTextBoxesLabel;
    QVERIFY(!note->isHidden());
    QVERIFY2(note->text().startsWith(QStringLiteral("1 text box ")), qPrintable(note->text()));
}

VORMA_GUI_TEST_MAIN(TestVormaWindow)
#include "tst_vormawindow.moc"
