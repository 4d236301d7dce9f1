/*
 * Tests the window's edit, zoom, undo and print commands by driving a VormaWindow and its
 * QmdVormaController directly, then reading the document, the clipboard, the selection or a
 * written PDF back. Most tests build a window, add elements through the controller, call settle()
 * so queued changes reach the scene, and only then act and check. Message boxes that run their own
 * event loop are answered by a polling timer, which records what it saw while the box was open.
 * Printing is checked through PDF files written into the test's temporary folder, whose page size
 * is read back from the file.
 */
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/QmdVormaController.h"
#include "app/CanvasPrint.h"
#include "app/VormaWindow.h"
#include "canvas/GraphicsNodeItem.h"
#include "canvas/NetworkScene.h"
#include "canvas/NetworkView.h"

#include "GuiTestMain.h"
#include "Mvc/MvcTestSupport.h"
#include "Qmd/QmdTestSupport.h"
#include "app/AppTestSupport.h"
#include "canvas/CanvasTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QGraphicsItem>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace Keys = QmdVorma::Keys;
using QmdVorma::TickPoint;

namespace {

// Request options that keep a change out of the undo history, so that setting the tool, the
// divisions or the zoom leaves canUndo() false for the checks that follow.
QmdRequestOptions noUndo()
{
    return QmdRequestOptions{Qmd::NoUndo, QString(), 0};
}

// The new node's id comes back through the out-pointer; it stays 0 if the request writes none.
QmdItemId addNode(QmdVormaController *c, const TickPoint &pos)
{
    QmdItemId id = 0;
    c->requestAddNode(pos, {}, QmdRequestOptions(), &id);
    return id;
}

// Reads the node's stored tick position, the value that paste offsets and grid snapping act on.
TickPoint positionOf(QmdVormaController *c, QmdItemId id)
{
    return c->elementData(id, Keys::TickPos).value<TickPoint>();
}

// The elements that came after `before`, in id order.
QmdItemIdList newElements(QmdVormaController *c, const QmdItemIdList &before)
{
    QmdItemIdList added;
    for (QmdItemId id : c->elementIds())
        if (!before.contains(id))
            added << id;
    // Sorting puts the lowest id first, and the paste test reads index 0 as the first of the
    // pasted copies.
    std::sort(added.begin(), added.end());
    return added;
}

// The event's own button is always the left one, and `buttons` is the state after the event: a
// press passes LeftButton and a release passes NoButton, which together make one left click at
// `at`.
void sendToViewport(NetworkView *view, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

// The page size of the first page of a PDF file Qt wrote, in points.
QSizeF pdfPageSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSizeF();
    const QByteArray content = file.readAll();
    const QByteArray key("/MediaBox [");
    // Only the first MediaBox is read, which is the first page's.
    const int at = content.indexOf(key);
    if (at < 0)
        return QSizeF();
    const int start = at + key.size();
    // The text between "[" and "]" is split on spaces: "/MediaBox [0 0 600 400]" gives four
    // numbers, and the third and fourth become a size of 600 by 400. That is the page size when
    // the box starts at 0 0.
    const QList<QByteArray> numbers = content.mid(start, content.indexOf(']', start) - start).simplified().split(' ');
    return numbers.size() == 4 ? QSizeF(numbers.at(2).toDouble(), numbers.at(3).toDouble()) : QSizeF();
}

// Prints the window's canvas into a PDF file as an accepted print dialog
// does, and gives the page size written, invalid when no file came.
QSizeF printToPdf(VormaWindow &window, const QString &path)
{
    QPrinter *printer = window.printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(72); // the page's size is what counts, not its detail
    printer->setOutputFileName(path);
    // Runs the path an accepted print dialog takes, without showing a dialog, using the printer
    // set up above.
    window.onPrintAccepted();
    // A print that wrote no file leaves no MediaBox to read, so the size comes back invalid.
    return pdfPageSize(path);
}

// Counts the native windows made while it lives.
class NativeWindowCounter : public QObject
{
public:
    // Installed on the application, the filter sees the events of every object for as long as the
    // counter lives; the destructor removes it, so counting stops with the counter.
    NativeWindowCounter() { qApp->installEventFilter(this); }
    ~NativeWindowCounter() override { qApp->removeEventFilter(this); }

    int created = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Counts only surfaces being created, and only on window objects.
        if (event->type() == QEvent::PlatformSurface && object->isWindowType()
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceCreated)
            ++created;
        // Returning false passes the event on, so counting changes nothing in the program under
        // test.
        return false;
    }
};

// Answers the undo warning whenever one opens, and keeps what it saw.
class UndoWarningAnswerer : public QObject
{
public:
    // "escape", or the text of the button to click.
    UndoWarningAnswerer(const VormaWindow *window, const QString &answer)
        : m_window(window)
        , m_answer(answer)
    {
        // A timer keeps firing inside the box's own event loop, so polling every 10 ms reaches a
        // box even while the call that opened it has not returned.
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }

    int boxes = 0;
    QString text;
    QString informativeText;
    int textLines = 0;
    bool textCut = false;
    QString defaultButton;
    bool windowBlocked = false;

private:
    // Each visible message box not yet seen is recorded once and answered; the fields keep the
    // values of the last box found.
    void poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            // The QPointer list remembers boxes already answered, so a box still fading out is not
            // answered or counted twice.
            if (!box || !box->isVisible() || m_answered.contains(box))
                continue;
            m_answered << box;
            ++boxes;
            text = box->text();
            informativeText = box->informativeText();
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                // Lines shown are the label's height divided by its font's line spacing: a label
                // 34 pixels high with a spacing of 17 counts as 2 lines.
                textLines = label->height() / QFontMetrics(label->font()).lineSpacing();
                // Text counts as cut when the label does not wrap and is narrower than the width
                // its text asks for.
                textCut = !label->wordWrap() && label->width() < label->sizeHint().width();
            }
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // Read while the box is still open, as the window is expected to be free again once it
            // closes.
            windowBlocked = m_window->isBlockedByDialog();
            // "escape" presses Escape, which takes the box's escape button; any other answer
            // clicks the button whose text, mnemonic ampersand included, matches it.
            if (m_answer == QLatin1String("escape")) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                for (QAbstractButton *button : box->buttons())
                    if (button->text() == m_answer)
                        button->click();
            }
        }
    }

    const VormaWindow *m_window;
    QString m_answer;
    QTimer m_timer;
    // Guarded pointers, so a box deleted after it closes turns null here instead of dangling.
    QList<QPointer<QMessageBox>> m_answered;
};

} // namespace

// QtTest runs each private slot as a test, with init() before each one and the _data slots giving
// rows to the slots of the same name.
class TestEditCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void repeatedPasteStepsOneDivisionAndAClickRecentres_data();
    void repeatedPasteStepsOneDivisionAndAClickRecentres();
    void pasteWithoutElementsOnTheClipboardDoesNothing();
    void pasteMakesNoNativeWindow();
    void selectionCommands_data();
    void selectionCommands();
    void selectAllTakesEverythingTouchingTheContents();
    void canvasMenuReachesTheWindow();
    void zoomIsLimited_data();
    void zoomIsLimited();
    void zoomStepsStopAtTheLimits();
    void zoomStepsStartFromTheShownScale_data();
    void zoomStepsStartFromTheShownScale();
    void undoPastTheSavedStateAsksFirst_data();
    void undoPastTheSavedStateAsksFirst();
    void redoFollowsTheHistory();
    void toolChoiceIsNoUndoStep();
    void printKeepsThePageOrientation();
    void printLeavesOutSelectionAndGhosts();
    void printFailuresLeaveTheWindowUsable();
    void pageSetupBlocksTheWindowUntilClosed();

private:
    // Holds the application settings in a store of the test's own, which init() starts fresh
    // before each test.
    SettingsSandbox m_sandbox;
    QTemporaryDir m_dir;
};

void TestEditCommands::initTestCase()
{
    QVERIFY(m_sandbox.isReady());
    QVERIFY(m_dir.isValid());
    initTestScaleFactors();
    // Widget dialogs instead of native ones, so the page setup dialog can be found with findChild
    // and closed by the test.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestEditCommands::init()
{
    // A fresh settings store and an empty clipboard keep an earlier test's copy from making
    // canPaste() true or changing a paste.
    m_sandbox.startFreshStore();
    QGuiApplication::clipboard()->clear();
}

void TestEditCommands::repeatedPasteStepsOneDivisionAndAClickRecentres_data()
{
    QTest::addColumn<QVariant>("divsPerPrincipal");
    QTest::addColumn<qint64>("division");

    // With 4 divisions each repeated paste moves 166320 ticks on each axis; 665280, the step used
    // when no division can be drawn, is 4 times that, one whole principal.
    QTest::newRow("4 divisions") << QVariant(4u) << qint64(166320);
    // Counts the grid cannot draw step as it does, by whole principals.
    QTest::newRow("no divisions") << QVariant(0u) << qint64(665280);
    // A negative count arrives as a signed int, unlike the unsigned rows above, and must step as
    // no divisions do.
    QTest::newRow("negative") << QVariant(-3) << qint64(665280);
}

void TestEditCommands::repeatedPasteStepsOneDivisionAndAClickRecentres()
{
    QFETCH(QVariant, divsPerPrincipal);
    QFETCH(qint64, division);

    VormaWindow window;
    window.resize(800, 600);
    window.show();
    QmdVormaController *c = window.controller();
    c->requestSetData(Keys::DivsPerPrincipal, divsPerPrincipal, QmdIndex(), noUndo());
    c->requestSetData(Keys::Tool, int(NetworkView::SelectionTool), QmdIndex(), noUndo());
    const QmdItemId node = addNode(c, TickPoint(0, 0));
    // The new node is selected through the event loop, so the check retries until the selection
    // arrives.
    QTRY_COMPARE(window.selectedElementIds(), QmdItemIdSet{node});
    window.copy();
    QVERIFY(QmdVormaController::canPaste());

    // The ids present before pasting, so newElements() returns just the three copies.
    QmdItemIdList before = c->elementIds();
    for (int i = 0; i < 3; ++i)
        window.paste();
    settle();
    const QmdItemIdList pasted = newElements(c, before);
    QCOMPARE(pasted.size(), 3);
    const TickPoint first = positionOf(c, pasted.at(0));
    for (int i = 1; i < 3; ++i)
        QCOMPARE(positionOf(c, pasted.at(i)), TickPoint(first.x + i * division, first.y + i * division));
    // The first lands on the grid point nearest the view's centre, where the
    // paste position started two divisions ago.
    const TickPoint centre(window.pastePos().x - 2 * division, window.pastePos().y - 2 * division);
    // Snapping to the grid moves a point by at most half a division on each axis, 83160 ticks with
    // 4 divisions.
    QVERIFY(qAbs(first.x - centre.x) <= division / 2 && qAbs(first.y - centre.y) <= division / 2);

    // A click on empty canvas, away from the pasted node, moves the next
    // paste there, and the repeat counts from it.
    const QRect viewport = window.view()->viewport()->rect();
    QPoint click;
    // Three corners, each 10 pixels in, as candidates; the first with no item under it is clicked,
    // so the click lands on empty canvas.
    for (const QPoint &candidate : {viewport.topLeft() + QPoint(10, 10), viewport.bottomLeft() + QPoint(10, -10),
                                    viewport.topRight() + QPoint(-10, 10)}) {
        if (!window.view()->itemAt(candidate)) {
            click = candidate;
            break;
        }
    }
    // A null point means no candidate was free; none of the candidates can be (0, 0) itself.
    QVERIFY(!click.isNull());
    const TickPoint stale = window.pastePos();
    sendToViewport(window.view(), QEvent::MouseButtonPress, click, Qt::LeftButton);
    sendToViewport(window.view(), QEvent::MouseButtonRelease, click, Qt::NoButton);
    QVERIFY(window.isPastePosSet());
    const TickPoint clicked = window.pastePos();
    // The click must have moved the paste position, or the recentring below would prove nothing.
    QVERIFY(!(clicked == stale));
    before = c->elementIds();
    window.paste();
    window.paste();
    settle();
    const QmdItemIdList atClick = newElements(c, before);
    QCOMPARE(atClick.size(), 2);
    const TickPoint recentred = positionOf(c, atClick.at(0));
    // The first paste after the click snaps to the grid point nearest the click.
    QVERIFY(qAbs(recentred.x - clicked.x) <= division / 2 && qAbs(recentred.y - clicked.y) <= division / 2);
    // The repeat counts from the recentred copy: one division on along both axes.
    QCOMPARE(positionOf(c, atClick.at(1)), TickPoint(recentred.x + division, recentred.y + division));
}

void TestEditCommands::pasteWithoutElementsOnTheClipboardDoesNothing()
{
    VormaWindow window;
    settle();
    QmdVormaController *c = window.controller();
    QGuiApplication::clipboard()->setText(QStringLiteral("no elements"));
    // Set on the clipboard in round 0, which then owns it, so the test never deletes it.
    auto *damaged = new QMimeData;
    damaged->setData(QStringLiteral("text/vorma-elements"), QByteArray("\x01\x02 not a document"));
    // Another program's text is no paste; a text of the type that cannot be
    // read is refused, and the user is told.
    MessageBoxAnswerer answerer;
    // Round 0 pastes the plain text and must show no box; round 1 pastes the unreadable data and
    // must show exactly one. Neither adds an element or an undo step.
    for (int round = 0; round < 2; ++round) {
        window.paste();
        settle();
        QVERIFY(c->elementIds().isEmpty());
        QVERIFY(!c->canUndo());
        QTRY_COMPARE(answerer.texts.size(), round);
        QGuiApplication::clipboard()->setMimeData(damaged);
    }
    // The refusal quotes the reader's position and message after a fixed start.
    QVERIFY2(answerer.texts.first().startsWith(QStringLiteral("The elements on the clipboard could not be pasted: "
                                                              "line 1, column 1: ")),
             qPrintable(answerer.texts.first()));
}

// Every native window made sends the display a burst of events: a paste,
// a selection, an undo or a redo makes none, text boxes among the elements
// or not (an editor of one would be a window).
void TestEditCommands::pasteMakesNoNativeWindow()
{
    VormaWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QmdVormaController *c = window.controller();
    c->requestSetData(Keys::Tool, int(NetworkView::SelectionTool), QmdIndex(), noUndo());
    // Each of the 25 rounds adds two nodes, an edge, a voice group and a text box: five elements,
    // 125 in all.
    const QmdVorma::Ticks principal = QmdVorma::TicksPerPrincipal;
    for (int i = 0; i < 25; ++i) {
        const QmdItemId from = addNode(c, TickPoint(i * principal, 0));
        const QmdItemId to = addNode(c, TickPoint(i * principal, principal));
        c->requestAddEdge(c->elementIndex(from), c->elementIndex(to));
        c->requestAddVoiceGroup(c->elementIndex(from));
        c->requestAddTextBox(TickPoint(i * principal, 2 * principal));
    }
    settle();
    QCOMPARE(c->elementIds().size(), 125);
    window.selectAll();
    window.copy();
    settle();
    // Taken before the counter starts, so windows made while building the document are not
    // counted.
    const int windows = QGuiApplication::allWindows().size();

    NativeWindowCounter counter;
    window.paste();
    settle();
    // A paste of everything doubles the document to 250 elements.
    QCOMPARE(c->elementIds().size(), 250);
    window.selectAll();
    window.undo();
    settle();
    window.redo();
    settle();
    // Undo and redo run through the pasted elements and leave the count at 250.
    QCOMPARE(c->elementIds().size(), 250);
    // Nor does a paste of a single text box: only a box just drawn is
    // edited at once.
    window.scene()->clearSelection();
    // Selects the first element whose Type value is 3, clearing the rest, so a single element is
    // copied and pasted.
    for (QmdItemId id : c->elementIds()) {
        if (c->elementData(id, Keys::Type).toInt() == 3) {
            window.scene()->elementItem(id)->graphicsItem()->setSelected(true);
            break;
        }
    }
    window.copy();
    window.paste();
    settle();
    QCOMPARE(c->elementIds().size(), 251);
    // Both checks: no surface was created, and no window object was added and left alive.
    QCOMPARE(counter.created, 0);
    QCOMPARE(QGuiApplication::allWindows().size(), windows);
}

void TestEditCommands::selectionCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("onClipboard");

    // Columns: the slot to call, how many of the three nodes are selected, how many elements
    // should remain, and whether the clipboard should then hold elements.
    QTest::newRow("delete three") << "del" << 3 << 0 << false;
    QTest::newRow("cut two") << "cut" << 2 << 1 << true;
    QTest::newRow("copy two") << "copy" << 2 << 3 << true;
    QTest::newRow("delete nothing selected") << "del" << 0 << 3 << false;
    QTest::newRow("cut nothing selected") << "cut" << 0 << 3 << false;
    QTest::newRow("copy nothing selected") << "copy" << 0 << 3 << false;
}

void TestEditCommands::selectionCommands()
{
    QFETCH(QString, command);
    QFETCH(int, selected);
    QFETCH(int, left);
    QFETCH(bool, onClipboard);

    VormaWindow window;
    QmdVormaController *c = window.controller();
    QmdItemIdList nodes;
    for (int i = 0; i < 3; ++i)
        nodes << addNode(c, TickPoint(i * QmdVorma::TicksPerPrincipal, 0));
    settle();
    // Marking the clean state here lets the end of the test check that an undo returns to it.
    c->requestMarkAsCleanState();
    // Kept to show that a command acting on nothing adds no undo step.
    const QString undoTextBefore = c->undoText();
    window.scene()->clearSelection();
    for (int i = 0; i < selected; ++i)
        window.scene()->elementItem(nodes.at(i))->graphicsItem()->setSelected(true);

    // Calls the window's slot by its name, "del", "cut" or "copy"; the call fails if no such
    // invokable member exists.
    QVERIFY(QMetaObject::invokeMethod(&window, command.toLatin1().constData()));
    settle();
    QCOMPARE(c->elementIds().size(), left);
    QCOMPARE(QmdVormaController::canPaste(), onClipboard);
    // Nothing was removed: a copy, or a command with an empty selection, must leave the history as
    // it was.
    if (left == 3) {
        QCOMPARE(c->undoText(), undoTextBefore);
        return;
    }
    // Every removal is one step, named as the menu names it.
    QCOMPARE(c->undoText(), QStringLiteral("Delete"));
    window.undo(); // no question: the removal left the saved state
    settle();
    QCOMPARE(c->elementIds().size(), 3);
    // The removal was the only step after the clean mark, so one undo lands back on it.
    QVERIFY(c->isAtCleanState());
}

void TestEditCommands::selectAllTakesEverythingTouchingTheContents()
{
    VormaWindow window;
    QmdVormaController *c = window.controller();
    const QmdItemId a = addNode(c, TickPoint(0, 0));
    const QmdItemId b = addNode(c, TickPoint(2 * QmdVorma::TicksPerPrincipal, QmdVorma::TicksPerPrincipal));
    QmdItemId edge = 0;
    c->requestAddEdge(c->elementIndex(a), c->elementIndex(b), QmdVorma::EdgePath(0), {}, QmdRequestOptions(),
                      &edge);
    c->requestAddVoiceGroup(c->elementIndex(a));
    // Its loop stands out of the document's corner.
    QmdItemId loop = 0;
    c->requestAddEdge(c->elementIndex(a), c->elementIndex(a), QmdVorma::EdgePath(0), {}, QmdRequestOptions(),
                      &loop);
    settle();
    // Two nodes, the edge between them, a voice group on a, and the loop from a to itself: five
    // elements.
    QCOMPARE(c->elementIds().size(), 5);
    const QRectF loopBounds = window.scene()->elementItem(loop)->graphicsItem()->sceneBoundingRect();
    // Makes sure the loop really pokes out of the contents rectangle, so the select-all check
    // below covers an element only partly inside.
    QVERIFY(!window.scene()->sceneContentsRect().contains(loopBounds));
    window.scene()->clearSelection();

    window.selectAll();
    const QmdItemIdList all = c->elementIds();
    // Every element is selected, the loop among them.
    QCOMPARE(window.selectedElementIds(), QmdItemIdSet(all.cbegin(), all.cend()));
    QVERIFY(window.selectedElementIds().contains(edge));
}

// The canvas knows the window only as its edit target.
void TestEditCommands::canvasMenuReachesTheWindow()
{
    VormaWindow window;
    window.resize(800, 600);
    window.show();
    QmdVormaController *c = window.controller();
    addNode(c, TickPoint(0, 0));
    addNode(c, TickPoint(QmdVorma::TicksPerPrincipal, 0));
    settle();
    window.scene()->clearSelection();
    NetworkView *view = window.view();
    // Finds an enabled entry with exactly this text, mnemonic included, and triggers it; false
    // means no such entry was enabled.
    const auto choose = [view](const QString &text) {
        // Opening the menu brings its entries up to date with the selection.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view->viewport(), &event);
        // Hidden at once, since only the refreshed enabled state of its actions is wanted.
        view->contextMenu()->hide();
        for (QAction *action : view->contextMenu()->actions())
            if (action->text() == text && action->isEnabled())
                return action->trigger(), true;
        return false;
    };

    QVERIFY(choose(QStringLiteral("Select A&ll")));
    QCOMPARE(window.selectedElementIds().size(), 2);
    QVERIFY(choose(QStringLiteral("&Copy")));
    QVERIFY(QmdVormaController::canPaste());

    QVERIFY(choose(QStringLiteral("&Delete")));
    settle();
    QVERIFY(c->elementIds().isEmpty());
    // A deletion from the canvas menu is one undo step named "Delete", as the window's own command
    // names it.
    QCOMPARE(c->undoText(), QStringLiteral("Delete"));

    QVERIFY(choose(QStringLiteral("&Paste")));
    settle();
    QCOMPARE(c->elementIds().size(), 2);
}

void TestEditCommands::zoomIsLimited_data()
{
    QTest::addColumn<qreal>("wanted");
    QTest::addColumn<double>("written");

    // Rows: the scale asked for and the scale the document should then hold, kept between 0.25 and
    // 8.
    QTest::newRow("above the top") << qreal(10) << 8.0;
    QTest::newRow("the top") << qreal(8) << 8.0;
    QTest::newRow("between") << qreal(1.5) << 1.5;
    QTest::newRow("the bottom") << qreal(0.25) << 0.25;
    QTest::newRow("below the bottom") << qreal(0.1) << 0.25;
    QTest::newRow("negative") << qreal(-2) << 0.25;
    // Values with no usable scale, even positive infinity, fall to the bottom of the range, not
    // the top.
    QTest::newRow("not a number") << std::numeric_limits<qreal>::quiet_NaN() << 0.25;
    QTest::newRow("infinite") << std::numeric_limits<qreal>::infinity() << 0.25;
    QTest::newRow("minus infinite") << -std::numeric_limits<qreal>::infinity() << 0.25;
}

void TestEditCommands::zoomIsLimited()
{
    QFETCH(qreal, wanted);
    QFETCH(double, written);

    VormaWindow window;
    settle();
    QmdVormaController *c = window.controller();
    window.zoom(wanted);
    QCOMPARE(c->data(Keys::ZoomScale).toDouble(), written);
    // Zooming adds no undo step and leaves the document at its clean state.
    QVERIFY(!c->canUndo());
    QVERIFY(c->isAtCleanState());
}

void TestEditCommands::zoomStepsStopAtTheLimits()
{
    VormaWindow window;
    settle();
    QmdVormaController *c = window.controller();
    const auto scale = [c] { return c->data(Keys::ZoomScale).toDouble(); };

    // Zooming in from 4 reaches 8; a further step stays at 8 and disables zooming in, while
    // zooming out stays enabled.
    window.zoom(4);
    window.zoomIn();
    QCOMPARE(scale(), 8.0);
    QVERIFY(!window.canZoomIn());
    QVERIFY(window.canZoomOut());
    window.zoomIn();
    QCOMPARE(scale(), 8.0);

    // From actual size, 1.0, two steps out go 0.5 and then 0.25, the bottom, where zooming out is
    // disabled.
    window.zoomActualSize();
    QCOMPARE(scale(), 1.0);
    window.zoomOut();
    window.zoomOut();
    QCOMPARE(scale(), 0.25);
    QVERIFY(!window.canZoomOut());
    QVERIFY(window.canZoomIn());
    window.zoomOut();
    QCOMPARE(scale(), 0.25);
    QVERIFY(!c->canUndo());
}

void TestEditCommands::zoomStepsStartFromTheShownScale_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");

    // The view shows a scale it cannot use at actual size, or at the limit.
    QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 2.0 << 0.5;
    QTest::newRow("negative") << QVariant(-1.0) << 2.0 << 0.5;
    QTest::newRow("text") << QVariant(QStringLiteral("big")) << 2.0 << 0.5;
    QTest::newRow("beyond the top") << QVariant(20.0) << 8.0 << 4.0;
    QTest::newRow("below the bottom") << QVariant(0.1) << 0.5 << 0.25;
}

void TestEditCommands::zoomStepsStartFromTheShownScale()
{
    QFETCH(QVariant, stored);
    QFETCH(double, in);
    QFETCH(double, out);

    VormaWindow window;
    QmdVormaController *c = window.controller();
    // Zooms in on the first pass and out on the second, each from the same stored value.
    for (const bool zoomIn : {true, false}) {
        // Stored again before each step, since the step before has replaced it.
        c->requestSetData(Keys::ZoomScale, stored, QmdIndex(), noUndo());
        settle();
        if (zoomIn)
            window.zoomIn();
        else
            window.zoomOut();
        QCOMPARE(c->data(Keys::ZoomScale).toDouble(), zoomIn ? in : out);
    }
}

void TestEditCommands::undoPastTheSavedStateAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("undone");

    // Rows: the answer to the warning and whether the node added before the save should be gone
    // afterwards.
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("don't undo") << "&Don't Undo" << false;
    QTest::newRow("undo") << "&Undo" << true;
}

void TestEditCommands::undoPastTheSavedStateAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, undone);

    VormaWindow window;
    window.show();
    QmdVormaController *c = window.controller();
    const QmdItemId saved = addNode(c, TickPoint(0, 0));
    const QString path = m_dir.filePath(QStringLiteral("undo.vrm"));
    c->requestSave(path);
    // The save is checked by waiting until the document reports its clean state.
    QTRY_VERIFY(c->isAtCleanState());

    // Answers every warning box from now on, recording each one as it opens.
    UndoWarningAnswerer answerer(&window, answer);
    window.undo();
    settle();
    QCOMPARE(answerer.boxes, 1);
    QVERIFY(answerer.windowBlocked);
    // The window is blocked while the box is open and free again once it is answered.
    QVERIFY(!window.isBlockedByDialog());
    // Its words are its text, not "Warning" over them in a box as narrow
    // as its buttons, four lines or more.
    QCOMPARE(answerer.text, QStringLiteral("You are about to undo past the last point that this file was saved. Do "
                                           "you want to do this?"));
    QCOMPARE(answerer.informativeText, QString());
    // One or two lines of text shows the box is wide enough for its sentence.
    QVERIFY2(answerer.textLines >= 1 && answerer.textLines <= 2, qPrintable(QString::number(answerer.textLines)));
    QVERIFY(!answerer.textCut);
    // Pressing Return would undo.
    QCOMPARE(answerer.defaultButton, QStringLiteral("&Undo"));
    // Escape and "Don't Undo" keep the node and the clean state; "Undo" removes the node, leaving
    // the document no longer at the saved state.
    QCOMPARE(c->elementIds().contains(saved), !undone);
    QCOMPARE(c->isAtCleanState(), !undone);
    if (undone)
        return;

    // Once the document has moved on, undoing back towards it asks nothing.
    const QmdItemId later = addNode(c, TickPoint(QmdVorma::TicksPerPrincipal, 0));
    settle();
    // Undoing the later node moves back to the saved state, not past it, so no warning should
    // appear.
    window.undo();
    // Gives the answerer's 10 ms timer time to find a box, had one opened.
    QTest::qWait(50);
    QCOMPARE(answerer.boxes, 1);
    QVERIFY(!c->elementIds().contains(later));
    QVERIFY(c->elementIds().contains(saved));
    QVERIFY(c->isAtCleanState());
}

void TestEditCommands::redoFollowsTheHistory()
{
    VormaWindow window;
    QmdVormaController *c = window.controller();
    // Redo and undo with an empty history must do nothing and must not fail.
    window.redo(); // nothing to redo: nothing happens
    window.undo();
    const QmdItemId node = addNode(c, TickPoint(0, 0));
    settle();
    window.undo();
    settle();
    QVERIFY(!c->elementIds().contains(node));
    window.redo();
    settle();
    QVERIFY(c->elementIds().contains(node));
    // The redone step was the last in the history, so nothing is left to redo.
    QVERIFY(!c->canRedo());
}

void TestEditCommands::toolChoiceIsNoUndoStep()
{
    VormaWindow window;
    settle();
    QmdVormaController *c = window.controller();
    QAction action;
    // The action's data is the tool number onTriggered passes to the document.
    action.setData(3);
    window.onToolTriggered(&action);
    settle();
    QCOMPARE(c->data(Keys::Tool).toInt(), 3);
    // Choosing a tool does not enter the undo history.
    QVERIFY(!c->canUndo());
}

void TestEditCommands::printKeepsThePageOrientation()
{
    VormaWindow window;
    window.resize(800, 600);
    window.show();
    addNode(window.controller(), TickPoint(0, 0));
    settle();
    const QSizeF first = printToPdf(window, m_dir.filePath(QStringLiteral("landscape.pdf")));
    QVERIFY(first.isValid());
    // The window's printer starts out giving a landscape page.
    QVERIFY(first.width() > first.height());

    // What page setup chose stays with the window's printer.
    window.printer()->setPageOrientation(QPageLayout::Portrait);
    const QSizeF second = printToPdf(window, m_dir.filePath(QStringLiteral("portrait.pdf")));
    QVERIFY(second.isValid());
    QVERIFY(second.width() < second.height());
    // A print with no dialog shown leaves the window unblocked.
    QVERIFY(!window.isBlockedByDialog());
}

void TestEditCommands::printLeavesOutSelectionAndGhosts()
{
    VormaWindow window;
    window.resize(800, 600);
    window.show();
    QmdVormaController *c = window.controller();
    const QmdItemId a = addNode(c, TickPoint(0, 0));
    const QmdItemId b = addNode(c, TickPoint(QmdVorma::TicksPerPrincipal, 0));
    c->requestAddEdge(c->elementIndex(a), c->elementIndex(b));
    settle();
    NetworkScene *scene = window.scene();
    // A fixed scene rectangle makes both renderings map the same area onto the 400 by 400 image,
    // so their pixels can be compared.
    scene->setSceneRect(-300, -300, 600, 600);
    scene->clearSelection();
    QCoreApplication::processEvents();

    // Draws the scene into a white image through printCanvas, or through plain scene rendering
    // when asPrinted is false.
    const auto printed = [scene](bool asPrinted = true) {
        QImage page(400, 400, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        QPainter painter(&page);
        if (asPrinted)
            printCanvas(scene, &painter);
        else
            scene->render(&painter);
        return page;
    };
    const QImage plain = printed();

    // The ghost of a node being drawn, and a lone selected node.
    c->requestSetData(Keys::Tool, int(NetworkView::NodeAndEdgeTool), QmdIndex(), noUndo());
    settle();
    // A press on empty canvas with the node-and-edge tool shows a ghost node; no release follows,
    // so the ghost stays visible.
    const QPoint empty = window.view()->mapFromScene(QPointF(60, 120));
    sendToViewport(window.view(), QEvent::MouseButtonPress, empty, Qt::LeftButton);
    QVERIFY(window.view()->ghostNode());
    QVERIFY(window.view()->ghostNode()->isVisible());
    scene->elementItem(a)->graphicsItem()->setSelected(true);
    // Plain rendering shows the ghost and the selection, so it must differ from the page printed
    // before them.
    QVERIFY(printed(false) != plain);

    // Printing leaves both out, matching the page printed before they existed, and afterwards the
    // selection and the ghost are as they were.
    QCOMPARE(printed(), plain);
    QCOMPARE(window.selectedElementIds(), QmdItemIdSet{a});
    QVERIFY(scene->elementItem(a)->graphicsItem()->isSelected());
    QVERIFY(window.view()->ghostNode()->isVisible());
    // Removes the ghost left by the press that was never released.
    window.view()->cancelGhostItems();
}

void TestEditCommands::printFailuresLeaveTheWindowUsable()
{
    VormaWindow window;
    settle();
    // Nothing drawn yet: an empty page, not a failure.
    QVERIFY(printToPdf(window, m_dir.filePath(QStringLiteral("empty.pdf"))).isValid());

    addNode(window.controller(), TickPoint(0, 0));
    settle();
    const QString nowhere = m_dir.filePath(QStringLiteral("missing/folder/page.pdf"));
    // Marks the window blocked, as the print dialog would before being accepted; a failed print
    // must still end that block.
    window.beginBlockByDialog();
    // The folder does not exist, so no file is written and the read-back size is invalid.
    QVERIFY(!printToPdf(window, nowhere).isValid());
    QVERIFY(!QFile::exists(nowhere));
    QVERIFY(!window.isBlockedByDialog());
    QCOMPARE(window.controller()->elementIds().size(), 1);
}

void TestEditCommands::pageSetupBlocksTheWindowUntilClosed()
{
    VormaWindow window;
    window.show();
    settle();
    // Counts changes of the blocked state: one when the dialog opens, one when it closes.
    QSignalSpy blocked(&window, &VormaWindow::blockedByDialogChanged);
    window.pageSetup();
    QVERIFY(window.isBlockedByDialog());
    QPageSetupDialog *dialog = window.findChild<QPageSetupDialog *>();
    QVERIFY(dialog);
    dialog->reject();
    QVERIFY(!window.isBlockedByDialog());
    QCOMPARE(blocked.size(), 2);
    // The dialog leaves the window's children some time after closing, so the check retries.
    QTRY_VERIFY(!window.findChild<QPageSetupDialog *>());
}

VORMA_GUI_TEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
