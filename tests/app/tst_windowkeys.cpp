// Keys typed into a whole document window, with its menu bar, its tool bar
// and its inspector: the window's shortcuts see a key before the focused
// widget does, so only here does it show who gets it. The mouse wheel too:
// the window's focus decides whether a value or its page takes it.

#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/QmdVormaController.h"
#include "QmdVorma/playback/AbstractSync.h"
#include "app/VormaWindow.h"
#include "canvas/ElementItem.h"
#include "canvas/GraphicsTextBoxEdit.h"
#include "canvas/GraphicsTextBoxItem.h"
#include "canvas/NetworkScene.h"
#include "canvas/NetworkView.h"
#include "inspector/CCItemEdit.h"
#include "inspector/CCListEdit.h"
#include "inspector/EdgeUsageListEditor.h"
#include "inspector/EdgeUsageTile.h"
#include "inspector/HoverPoints.h"
#include "inspector/Inspector.h"
#include "inspector/InstrumentsView.h"
#include "inspector/NotesEdit.h"
#include "inspector/VerticalGraphicsListView.h"
#include "widgets/ApplicationServices.h"
#include "widgets/WheellessQwpComboBox.h"

#include "GuiTestMain.h"
#include "Mvc/MvcTestSupport.h"
#include "QuietServicesProvider.h"
#include "Qmd/QmdTestSupport.h"
#include "canvas/CanvasTestSupport.h"
#include "WheelTestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGraphicsProxyWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

namespace Keys = QmdVorma::Keys;
using QmdVorma::TickPoint;

namespace {

// Offset in ticks between the nodes the tests add, so the second and third nodes sit one step
// right of or below the first.
constexpr qint64 Principal = QmdVorma::TicksPerPrincipal;

// The controller writes the new node's id through the last argument; if the request fills nothing
// in, 0 comes back.
QmdItemId addNode(QmdVormaController *c, qint64 x, qint64 y)
{
    QmdItemId id = 0;
    c->requestAddNode(TickPoint(x, y), {}, QmdRequestOptions(), &id);
    return id;
}

// The request takes element indexes, not ids, so both ends are looked up first; the new edge's id
// comes back the same way as in addNode, 0 if nothing was written.
QmdItemId addEdge(QmdVormaController *c, QmdItemId from, QmdItemId to)
{
    QmdItemId id = 0;
    c->requestAddEdge(c->elementIndex(from), c->elementIndex(to), QmdVorma::EdgePath(0), {}, QmdRequestOptions(),
                      &id);
    return id;
}

// A MIDI port each way, listed on the document page for synchronisation.
class SyncPorts : public QuietServicesProvider
{
public:
    // One name per direction gives each port list on the document page exactly one row, which the
    // sync rows of the Space test check before clicking row 0.
    QSet<QString> availableMidiInputPorts() const override { return {QStringLiteral("Clock In")}; }
    QSet<QString> availableMidiOutputPorts() const override { return {QStringLiteral("Clock Out")}; }
};

// Counts the presses of one key that reach a widget.
class KeyCounter : public QObject
{
public:
    // The filter is installed on the widget itself, so it counts keys sent straight to it or
    // passed on to it by a parent, such as a list view forwarding to a box in its scene.
    KeyCounter(QWidget *widget, int key)
        : m_key(key)
    {
        widget->installEventFilter(this);
    }

    // Only press events are counted and modifiers are ignored, so one QTest::keyClick adds exactly
    // 1.
    int presses = 0;

protected:
    // Returning false leaves the event to go on to the widget: the counter only observes and never
    // takes a key.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++presses;
        return false;
    }

private:
    int m_key;
};

// A shown window that is the active one, as the user types into it.
struct ActiveWindow
{
    // Built before the constructor body runs, so the window exists, with its controller and
    // inspector, when it is resized and shown.
    VormaWindow window;

    // The result of the activation wait is dropped: construction goes on even if the window does
    // not report itself active in time, and a test's later focus checks fail instead.
    ActiveWindow()
    {
        window.resize(1200, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        Q_UNUSED(QTest::qWaitForWindowActive(&window));
        settle();
    }

    QmdVormaController *controller() { return window.controller(); }
    Inspector *inspector() { return window.inspector(); }

    // A node with edges a and b going out of it.
    QmdItemId node = 0;
    // Ids of the two edges, both 0 until addNodeWithTwoEdges runs.
    QmdItemId a = 0;
    QmdItemId b = 0;
    // Adds three nodes, at (0,0), (Principal,0) and (0,Principal), and one edge from the first to
    // each of the others; a is the edge to the right, b the edge downwards.
    void addNodeWithTwoEdges()
    {
        QmdVormaController *c = controller();
        node = addNode(c, 0, 0);
        a = addEdge(c, node, addNode(c, Principal, 0));
        b = addEdge(c, node, addNode(c, 0, Principal));
        settle();
    }

    // The inspector follows a change of the canvas selection from the
    // event loop, once a burst of changes is over.
    void select(const QmdItemIdList &ids)
    {
        // Clearing first makes the given ids the whole selection; an empty list leaves nothing
        // selected, which puts the inspector on its document page in the tests below. Each id must
        // have an item in the scene.
        window.scene()->clearSelection();
        for (QmdItemId id : ids)
            window.scene()->elementItem(id)->graphicsItem()->setSelected(true);
        settle();
        // Settling on both sides of processEvents lets the queued inspector update run and then
        // whatever it posts run too, before the caller reads the inspector.
        QCoreApplication::processEvents();
        settle();
    }

    // Returns whether the focus arrived within 1000 ms, so callers wrap it in QVERIFY; a hidden
    // widget or an inactive window makes it false.
    bool focus(QWidget *widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; }, 1000);
    }

    bool playing() { return controller()->sync()->isPlaying(); }

    // Keys as the user types them: to whatever has the focus, the window's
    // shortcuts first.
    static void type(const QString &text)
    {
        // The focus widget is read once, so if a key moves the focus the rest of the text still
        // goes to the widget that had it at the start.
        QTest::keyClicks(QApplication::focusWidget(), text);
        settle();
    }
    // Control is always added to whatever extra modifiers are passed, so typeControl(Qt::Key_Z,
    // Qt::ShiftModifier) sends Ctrl+Shift+Z.
    static void typeControl(Qt::Key key, Qt::KeyboardModifiers more = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier | more);
        settle();
    }

    // A name the window saves under from now on, without asking.
    QTemporaryDir dir;
    QString path;
    // After this the controller's file name is path, so a later Ctrl+S writes there. A failed
    // QCOMPARE here returns only from this helper: the failure is recorded, but the calling test
    // carries on.
    void saveUnderAName()
    {
        path = dir.filePath(QStringLiteral("keys.vrm"));
        controller()->requestSave(path);
        settle();
        QCOMPARE(controller()->fileName(), path);
    }

    // Null whenever the scene's focus item is not a text box editor, for example when no text box
    // is being edited.
    GraphicsTextBoxEdit *textBoxEditor() const
    {
        return dynamic_cast<GraphicsTextBoxEdit *>(window.scene()->focusItem());
    }
};

// What a value widget shows, as the wheel would change it.
int shownValue(const QWidget *widget)
{
    // Spin boxes, combo boxes and tab bars are checked first; any other widget passed in must be a
    // QAbstractSlider for the last cast to be usable.
    if (auto *spin = qobject_cast<const QSpinBox *>(widget))
        return spin->value();
    if (auto *box = qobject_cast<const QComboBox *>(widget))
        return box->currentIndex();
    if (auto *tabs = qobject_cast<const QTabBar *>(widget))
        return tabs->currentIndex();
    return qobject_cast<const QAbstractSlider *>(widget)->value();
}

// The scroll areas that hold `widget`, innermost first.
QList<QAbstractScrollArea *> scrollAreasAround(QWidget *widget)
{
    // The walk starts at the parent, so the widget itself is never listed even if it is a scroll
    // area; the last entry is the outermost area.
    QList<QAbstractScrollArea *> areas;
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            areas << area;
    }
    return areas;
}

// Scroll positions are never negative, so once every area is set to 0, a sum above 0 shows that at
// least one of them moved down.
int scrolledDown(const QList<QAbstractScrollArea *> &areas)
{
    int sum = 0;
    for (QAbstractScrollArea *area : areas)
        sum += area->verticalScrollBar()->value();
    return sum;
}

} // namespace

class TestWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void escapeOutOfAMenuGivesTheKeyboardBack_data();
    void escapeOutOfAMenuGivesTheKeyboardBack();
    void editKeysWithTheMenuBarFocusedReachTheWindow_data();
    void editKeysWithTheMenuBarFocusedReachTheWindow();
    void deleteKeysStayWithTheFocusedEditor_data();
    void deleteKeysStayWithTheFocusedEditor();
    void spaceGoesToTheWidgetThatUsesIt_data();
    void spaceGoesToTheWidgetThatUsesIt();
    void wheelTakesAValueOnlyWhenFocused_data();
    void wheelTakesAValueOnlyWhenFocused();
    void typingAfterASaveStaysInTheTextBox();
    void undoInAFieldStopsAtWhatTheDocumentHolds_data();
    void undoInAFieldStopsAtWhatTheDocumentHolds();

private:
    // Both members live for the whole run: the provider has to stay alive while it is registered
    // with ApplicationServices.
    SettingsSandbox m_sandbox;
    SyncPorts m_ports;
};

// Registering the port provider here, once, makes the sync port lists of every document page in
// this run show the two ports.
void TestWindowKeys::initTestCase()
{
    QVERIFY(m_sandbox.isReady());
    initTestScaleFactors();
    ApplicationServices::registerProvider(&m_ports);
}

void TestWindowKeys::cleanupTestCase()
{
    // Unregisters before m_ports is destroyed with the test object.
    ApplicationServices::registerProvider(nullptr);
}

void TestWindowKeys::init()
{
    // Each test starts from a fresh settings store, and the clipboard is cleared so the
    // onClipboard column is decided only by what the test itself copies or cuts.
    m_sandbox.startFreshStore();
    QGuiApplication::clipboard()->clear();
}

void TestWindowKeys::cleanup()
{
    // A popup a key opened would take the next test's keys.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

void TestWindowKeys::editKeysWithTheMenuBarFocusedReachTheWindow_data()
{
    // The columns hold the key and modifiers, whether the first node is copied before the key,
    // then the element count, selection size and paste state expected afterwards. For "paste" the
    // node copied beforehand is pasted as a fourth element and the pasted node is the one left
    // selected; for "cut" and "delete" one of the three nodes goes and nothing stays selected.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("copiedBefore");
    QTest::addColumn<int>("elementsAfter");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<bool>("onClipboard");

    // Three nodes, the first selected.
    QTest::newRow("copy") << int(Qt::Key_C) << int(Qt::ControlModifier) << false << 3 << 1 << true;
    QTest::newRow("cut") << int(Qt::Key_X) << int(Qt::ControlModifier) << false << 2 << 0 << true;
    QTest::newRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier) << true << 4 << 1 << true;
    QTest::newRow("select all") << int(Qt::Key_A) << int(Qt::ControlModifier) << false << 3 << 3 << false;
    QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << false << 2 << 0 << false;
}

// Alt pressed and released alone hands the keyboard to the menu bar, which
// has edit slots of its own: they must not call themselves.
void TestWindowKeys::editKeysWithTheMenuBarFocusedReachTheWindow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, copiedBefore);
    QFETCH(int, elementsAfter);
    QFETCH(int, selectedAfter);
    QFETCH(bool, onClipboard);

    ActiveWindow w;
    QmdVormaController *c = w.controller();
    // Three nodes at distinct points, only the first of which is selected below.
    const QmdItemId first = addNode(c, 0, 0);
    addNode(c, Principal, 0);
    addNode(c, 2 * Principal, Principal);
    settle();
    w.select({first});
    // The copy goes through the window while the canvas has the keyboard, before the menu bar
    // takes it.
    if (copiedBefore)
        w.window.copy();
    QVERIFY(w.focus(w.window.view()));

    // Alt pressed and released with no other key in between; the comparison after it requires that
    // this left the focus on the menu bar.
    QTest::keyPress(&w.window, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(&w.window, Qt::Key_Alt, Qt::NoModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.window.menuBar()));

    // Sent to the menu bar, which is the focus widget now; the checks after it show whether the
    // window carried out the edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    settle();
    QCOMPARE(c->elementIds().size(), elementsAfter);
    QCOMPARE(w.window.selectedElementIds().size(), selectedAfter);
    QCOMPARE(QmdVormaController::canPaste(), onClipboard);
}

void TestWindowKeys::escapeOutOfAMenuGivesTheKeyboardBack_data()
{
    QTest::addColumn<bool>("byMouse");
    // The Edit menu is opened either by its Alt+E key from the notes field or by a click on its
    // title in the menu bar.
    QTest::newRow("opened by its key") << false;
    QTest::newRow("opened by a click") << true;
}

// Closed with Escape, a menu left the keyboard with the menu bar, which
// showed nothing of it: letters typed next opened menus or were lost, and
// Space played.
void TestWindowKeys::escapeOutOfAMenuGivesTheKeyboardBack()
{
    QFETCH(bool, byMouse);
    ActiveWindow w;
    const QmdItemId node = addNode(w.controller(), 0, 0);
    settle();
    w.select({node});
    // The note field of the node page, shown because the single node is selected.
    NotesEdit *notes = w.inspector()->nodeForm.noteListEdit;
    QVERIFY(w.focus(notes));

    QMenuBar *bar = w.window.menuBar();
    // The menu is found by its object name, so this row depends on the Edit menu being called
    // "editMenu".
    QMenu *edit = bar->findChild<QMenu *>(QStringLiteral("editMenu"));
    if (byMouse)
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit->menuAction()).center());
    else
        QTest::keyClick(notes, Qt::Key_E, Qt::AltModifier);
    // Whichever way it was opened, the Edit menu has to be the active popup before Escape is sent
    // to it.
    QCOMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(edit));
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!edit->isVisible());
    // Escape must return the keyboard to the notes field, not leave it with the menu bar.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(notes));

    // The cursor goes to the end so the three keys append to the existing text, which makes the
    // expected value before plus " E4".
    notes->moveCursor(QTextCursor::End);
    const QString before = notes->fieldText();
    // Space, a letter and a digit, each typed to whatever holds the focus at that moment, so a key
    // that moved the focus would send the rest elsewhere.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_E, Qt::Key_4}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        settle();
    }
    QCOMPARE(notes->fieldText(), before + QStringLiteral(" E4"));
    QVERIFY(!QApplication::activePopupWidget());
    // Space, typed into a text field, must not have started playback.
    QVERIFY(!w.playing());
}

void TestWindowKeys::deleteKeysStayWithTheFocusedEditor_data()
{
    QTest::addColumn<bool>("curve");
    QTest::addColumn<int>("key");

    // Each key is tried on a usage tile in the node page and on a curve point in the edge page.
    QTest::newRow("usage tile, Delete") << false << int(Qt::Key_Delete);
    QTest::newRow("usage tile, Backspace") << false << int(Qt::Key_Backspace);
    QTest::newRow("curve point, Delete") << true << int(Qt::Key_Delete);
    QTest::newRow("curve point, Backspace") << true << int(Qt::Key_Backspace);
}

// The window's Edit > Delete deletes the canvas selection; a selected
// usage tile or curve point in the inspector is what the user means.
void TestWindowKeys::deleteKeysStayWithTheFocusedEditor()
{
    QFETCH(bool, curve);
    QFETCH(int, key);

    ActiveWindow w;
    QmdVormaController *c = w.controller();
    w.addNodeWithTwoEdges();
    const QmdItemId node = w.node;
    const QmdItemId a = w.a;
    const QmdItemId b = w.b;
    // Counted before the key so the last check can show that no canvas element was deleted.
    const int elements = c->elementIds().size();

    if (!curve) {
        // Stores "id=number" pairs joined by commas, one per outgoing edge: with a as 5 and b as 7
        // the value is "5=1,7=2", which gives two tiles, and deleting the tile for a leaves "7=2".
        c->requestSetData(Keys::ArcUsageList, QStringLiteral("%1=1,%2=2").arg(a).arg(b), c->elementIndex(node),
                          QmdRequestOptions{0, QStringLiteral("Edge Usage"), 0});
        settle();
        w.select({node});
        EdgeUsageListEditor *editor = w.inspector()->nodeForm.edgeUsageList;
        QCOMPARE(editor->tiles().size(), 2);
        QVERIFY(w.focus(editor));
        // Focus and selection are both put on the first tile, the one the check below expects to
        // disappear.
        editor->scene()->setFocusItem(editor->tiles().first());
        editor->tiles().first()->setSelected(true);

        QTest::keyClick(editor, Qt::Key(key));
        settle();
        QCOMPARE(c->elementData(node, Keys::ArcUsageList).toString(), QStringLiteral("%1=2").arg(b));
    } else {
        // Gives edge a a controller entry with a linear curve, whose points are then set.
        c->requestAddControllerToEdge(c->elementIndex(a), QmdVorma::LinearCurve, 1, -1,
                                      QmdRequestOptions{0, QStringLiteral("Controller"), 0});
        settle();
        // The entry is reached through the edge's controller list: the list index, the first item
        // id in it, then that item's index.
        const QmdIndex controllers = c->index(Keys::ContinuousControllers, c->elementIndex(a));
        const QmdItemId entry = c->itemIds(controllers).value(0);
        const QmdIndex entryIndex = c->index(entry, controllers);
        // Three points; the middle one, at index 1, is the one the key should remove, leaving the
        // two ends.
        const QPolygonF points(QVector<QPointF>{{0, 0}, {0.5, 8192}, {1, 16383}});
        c->requestSetData(Keys::CurvePoints, QVariant::fromValue(points), entryIndex,
                          QmdRequestOptions{0, QStringLiteral("Curve Points"), 0});
        settle();
        w.select({a});
        CCItemEdit *row = w.inspector()->edgeForm.ccListEdit->rows().value(entry);
        QVERIFY(row);
        // Makes the middle point the current one in the curve editor before the focus goes to it.
        row->hoverPoints()->setCurrentIndex(1);
        QVERIFY(w.focus(row->curveEdit));

        QTest::keyClick(row->curveEdit, Qt::Key(key));
        settle();
        const QPolygonF left(QVector<QPointF>{{0, 0}, {1, 16383}});
        QCOMPARE(c->data(Keys::CurvePoints, entryIndex).value<QPolygonF>(), left);
    }
    // Neither key may have reached the window's Delete, so every element is still there.
    QCOMPARE(c->elementIds().size(), elements);
}

void TestWindowKeys::spaceGoesToTheWidgetThatUsesIt_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("plays");

    // Rows marked true are widgets with no use for Space, where it must start playback; the rest
    // must keep the key for themselves.
    QTest::newRow("canvas") << "canvas" << true;
    QTest::newRow("tool bar button") << "tool bar" << true;
    QTest::newRow("usage tiles") << "usage tiles" << true;
    QTest::newRow("push button") << "push button" << false;
    QTest::newRow("check box") << "check box" << false;
    QTest::newRow("radio button") << "radio button" << false;
    QTest::newRow("combo box") << "combo box" << false;
    QTest::newRow("list") << "list" << false;
    QTest::newRow("table") << "table" << false;
    QTest::newRow("text field") << "text field" << false;
    QTest::newRow("check box, floating inspector") << "floating check box" << false;
    QTest::newRow("check box in a dialog") << "dialog check box" << false;
    QTest::newRow("sync output port") << "sync output" << false;
    QTest::newRow("sync input port") << "sync input" << false;
}

// Space plays and pauses from anywhere that has no use for it; a focused
// button, box, list or text field keeps its own Space.
void TestWindowKeys::spaceGoesToTheWidgetThatUsesIt()
{
    QFETCH(QString, where);
    QFETCH(bool, plays);

    ActiveWindow w;
    QmdVormaController *c = w.controller();
    w.addNodeWithTwoEdges();
    const QmdItemId node = w.node;
    // Two instruments, so the instrument list has rows to select and the add button's effect shows
    // as a count of 3.
    c->requestAddInstrument();
    c->requestAddInstrument();
    settle();
    w.select({node});
    Inspector *inspector = w.inspector();
    // Widgets the program has nowhere yet, on a page of the inspector.
    QWidget *nodePage = inspector->stack()->widget(Inspector::NodePage);
    // The radio button and table are parented to the node page, which stays current unless a row
    // switches pages.
    auto *radio = new QRadioButton(QStringLiteral("Radio"), nodePage);
    auto *table = new QTableWidget(2, 2, nodePage);
    // The table gets a current cell so Space has a cell to act on.
    table->setCurrentCell(0, 0);
    radio->show();
    table->show();
    // The dialog is only opened in its own row; its check box is the dialog's only widget.
    QDialog dialog(&w.window);
    auto *dialogCheckBox = new QCheckBox(QStringLiteral("Option"), &dialog);
    (new QVBoxLayout(&dialog))->addWidget(dialogCheckBox);

    QWidget *target = nullptr;
    // Where Space is typed: the target, or the widget that took the focus
    // when the user clicked the target.
    QWidget *typedInto = nullptr;
    // Left as true for the rows with no visible effect to check; for the rows that play it is
    // never called.
    std::function<bool()> acted = [] { return true; };
    if (where == "canvas") {
        target = w.window.view();
    } else if (where == "tool bar") {
        target = w.window.toolChooserForm().zoomTool;
    } else if (where == "usage tiles") {
        target = inspector->nodeForm.edgeUsageList;
    } else if (where == "push button") {
        inspector->transformToPage(Inspector::InstrumentPage, true, false);
        settle();
        target = inspector->instrumentForm.listAddButton;
        // Space on the focused add button clicks it and adds a third instrument.
        acted = [c] { return c->instrumentIds().size() == 3; };
    } else if (where == "check box") {
        QCheckBox *box = inspector->nodeForm.muteCheckBox;
        target = box;
        // Space toggles the mute box, which the check reads back from the node's data.
        acted = [c, node] { return c->elementData(node, Keys::DontPlayNote).toBool(); };
    } else if (where == "radio button") {
        target = radio;
        acted = [radio] { return radio->isChecked(); };
    } else if (where == "combo box") {
        inspector->transformToPage(Inspector::DocumentPage, true, false);
        settle();
        QComboBox *box = inspector->documentForm.keyComboBox;
        target = box;
        // A combo box opens its popup on Space, so a visible popup shows the key arrived.
        acted = [box] { return box->view()->isVisible(); };
    } else if (where == "list") {
        inspector->transformToPage(Inspector::InstrumentPage, true, false);
        settle();
        QAbstractItemView *list = inspector->instrumentForm.listView;
        // The first row is made current without being selected, so only a Space handled by the
        // list selects it.
        list->selectionModel()->clear();
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        target = list;
        acted = [list] { return list->selectionModel()->isSelected(list->model()->index(0, 0)); };
    } else if (where == "table") {
        target = table;
    } else if (where == "text field") {
        NotesEdit *edit = inspector->nodeForm.noteListEdit;
        target = edit;
        // A space character in the note text shows the key was typed there.
        acted = [edit] { return edit->toPlainText().contains(QLatin1Char(' ')); };
    } else if (where == "floating check box") {
        // Floating, the dock is a window of its own, which is made the active one before the focus
        // is set.
        w.window.inspectorDock()->setFloating(true);
        QApplication::setActiveWindow(w.window.inspectorDock());
        QVERIFY(QTest::qWaitForWindowActive(w.window.inspectorDock()));
        QCheckBox *box = inspector->nodeForm.muteCheckBox;
        target = box;
        acted = [c, node] { return c->elementData(node, Keys::DontPlayNote).toBool(); };
    } else if (where == "dialog check box") {
        // Opened without blocking, then activated, so its check box can take the focus.
        dialog.open();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        target = dialogCheckBox;
        acted = [dialogCheckBox] { return dialogCheckBox->isChecked(); };
    } else if (where == "sync output" || where == "sync input") {
        // A port's box is a widget in a list's scene: the user clicks it,
        // which marks the port, and types Space to take the mark off again.
        inspector->transformToPage(Inspector::DocumentPage, true, false);
        settle();
        VerticalGraphicsListView *list = where == "sync output" ? inspector->documentForm.midiOutputsBox
                                                                : inspector->documentForm.midiInputsBox;
        QCOMPARE(list->rowCount(), 1);
        auto *box = qobject_cast<QCheckBox *>(list->row(0));
        QVERIFY(box && !box->isChecked());
        QGraphicsProxyWidget *proxy = box->window()->graphicsProxyWidget();
        QVERIFY(proxy);
        // The box's rectangle is taken from the proxy widget into scene coordinates, then the
        // click lands 8 pixels in from its left edge at its vertical centre.
        const QRectF boxRect = proxy->mapRectToScene(proxy->subWidgetRect(box));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->mapFromScene(QPointF(boxRect.left() + 8, boxRect.center().y())));
        settle();
        QVERIFY(box->isChecked());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        target = box;
        // The list, not the box, took the focus with the click, so Space is typed into the list
        // and must be passed on to the box.
        typedInto = list;
        acted = [box] { return !box->isChecked(); };
    }
    QVERIFY(target);
    // For every row but the sync ports the target takes the focus itself and receives the key
    // directly.
    if (!typedInto) {
        QVERIFY(w.focus(target));
        typedInto = target;
    }
    // Installed on the target, so for the sync rows it counts whether the list passed Space on to
    // the box.
    KeyCounter reached(target, Qt::Key_Space);

    QVERIFY(!w.playing());
    QTest::keyClick(typedInto, Qt::Key_Space);
    settle();
    if (plays) {
        // Playback is switched off again so it does not run on into the next row.
        QTRY_VERIFY(w.playing());
        c->requestTogglePlayback();
        QTRY_VERIFY(!w.playing());
    } else {
        // Exactly one press must reach the target and its effect must show; the 50 ms wait gives a
        // playback start that comes from the event loop time to show.
        QCOMPARE(reached.presses, 1);
        QVERIFY(acted());
        QTest::qWait(50);
        QVERIFY(!w.playing());
    }
}

void TestWindowKeys::wheelTakesAValueOnlyWhenFocused_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("focusedTakesWheel");

    // Each row names a value widget on some inspector page; the column says whether it takes the
    // wheel once it has the focus.
    QTest::newRow("document page, spin box") << "tempo" << true;
    QTest::newRow("document page, combo box") << "presets" << true;
    QTest::newRow("instrument page, spin box") << "program" << true;
    QTest::newRow("edge page, chooser") << "path" << true;
    QTest::newRow("edge page, controller slider") << "controller slider" << true;
    QTest::newRow("edge page, controller code box") << "controller code" << false;
    QTest::newRow("node page, chooser") << "signalling" << true;
    QTest::newRow("voice group page, keyed combo box") << "scale key" << true;
}

// In a page that scrolls, the wheel passes values under the pointer: it
// scrolls on and changes nothing until the user has clicked or tabbed into
// one. The controller rows' code boxes leave the wheel to their list always.
void TestWindowKeys::wheelTakesAValueOnlyWhenFocused()
{
    QFETCH(QString, where);
    QFETCH(bool, focusedTakesWheel);

    ActiveWindow w;
    QmdVormaController *c = w.controller();
    Inspector *inspector = w.inspector();
    w.addNodeWithTwoEdges();
    // A named, undoable request, so the undo text read before the wheel is known and any change
    // the wheel makes shows as a new undo step.
    const QmdRequestOptions undoable{0, QStringLiteral("Set Up"), 0};
    QWidget *target = nullptr;
    if (where == "tempo" || where == "presets") {
        w.select({});
        inspector->transformToPage(Inspector::DocumentPage, true, false);
        InspectDocForm &form = inspector->documentForm;
        // The tab holding the target is made current so the target is visible.
        form.tabWidget->setCurrentWidget(where == "tempo" ? form.networkTab : form.styleTab);
        target = where == "tempo" ? static_cast<QWidget *>(form.tempoSpinBox) : form.presetsComboBox;
    } else if (where == "program") {
        c->requestAddInstrument();
        settle();
        // Program change is switched on with program 5 for the first instrument, which is then
        // selected in the list so the instrument page shows it.
        const QmdIndex instrument = c->instrumentIndex(c->instrumentIds().value(0));
        c->requestSetData(Keys::MidiDoProgramChange, true, instrument, undoable);
        c->requestSetData(Keys::MidiProgram, 5, instrument, undoable);
        settle();
        InstrumentsView *list = inspector->instrumentForm.listView;
        list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        inspector->transformToPage(Inspector::InstrumentPage, true, false);
        target = inspector->instrumentForm.midiProgramSpinBox;
    } else if (where == "path") {
        w.select({w.a});
        target = inspector->edgeForm.pathChooser;
    } else if (where.startsWith("controller")) {
        // A single-value controller with one point, on edge a, whose row then offers the slider
        // and the code box.
        c->requestAddControllerToEdge(c->elementIndex(w.a), QmdVorma::SingleValue, 1, -1, undoable);
        const QmdIndex controllers = c->index(Keys::ContinuousControllers, c->elementIndex(w.a));
        const QmdIndex entry = c->index(c->itemIds(controllers).value(0), controllers);
        c->requestSetData(Keys::CurvePoints, QVariant::fromValue(QPolygonF({QPointF(0, 8192)})), entry, undoable);
        settle();
        w.select({w.a});
        CCItemEdit *row = inspector->edgeForm.ccListEdit->rows().value(entry.itemId());
        QVERIFY(row);
        target = where == "controller slider" ? static_cast<QWidget *>(row->singleValueCombinedSlider)
                                              : row->msbComboBox;
    } else if (where == "signalling") {
        w.select({w.node});
        target = inspector->nodeForm.sigMethodChooser;
    } else if (where == "scale key") {
        // The new voice group's id is found as the element id missing from the list taken before;
        // if none is new, group stays 0.
        const QmdItemIdList before = c->elementIds();
        c->requestAddVoiceGroup(c->elementIndex(w.node), {}, undoable);
        QmdItemId group = 0;
        for (QmdItemId id : c->elementIds()) {
            if (!before.contains(id))
                group = id;
        }
        // Scale use is switched on for the group before it is selected, so its page shows the key
        // combo box in use.
        c->requestSetData(Keys::UseScale, true, c->elementIndex(group), undoable);
        settle();
        w.select({group});
        target = inspector->voiceGroupForm.keyComboBox;
    }
    QVERIFY(target);
    // As short as the window may be: the page scrolls, from its top.
    w.window.resize(w.window.width(), 0);
    settle();
    const QList<QAbstractScrollArea *> areas = scrollAreasAround(target);
    // The outermost scroll area must be a page of the inspector's stack and must have room to
    // scroll.
    QVERIFY(inspector->stack()->indexOf(areas.last()) >= 0);
    QVERIFY(areas.last()->verticalScrollBar()->maximum() > 0);
    // Every area starts at the top, so scrolledDown measures only what the wheel does.
    for (QAbstractScrollArea *area : areas)
        area->verticalScrollBar()->setValue(0);
    QVERIFY(target->isVisible() && target->isEnabled());
    // The canvas takes the focus, so the target is unfocused for the first turn of the wheel.
    QVERIFY(w.focus(w.window.view()));

    const int shown = shownValue(target);
    const QString lastStep = c->undoText();
    // Unfocused, the value and the undo step must stay as they were and the page must scroll
    // instead.
    turnWheel(target);
    settle();
    QCOMPARE(shownValue(target), shown);
    QCOMPARE(c->undoText(), lastStep);
    QVERIFY(scrolledDown(areas) > 0);
    QVERIFY(!target->hasFocus());

    // Focused, the value and the undo text change exactly when the row says the widget takes the
    // wheel; for the code box both stay put.
    QVERIFY(w.focus(target));
    turnWheel(target);
    settle();
    QCOMPARE(shownValue(target) != shown, focusedTakesWheel);
    QCOMPARE(c->undoText() != lastStep, focusedTakesWheel);
}

// Saving wrote the text box's text and closed its editor: the next Space
// played and the letters after it went nowhere.
void TestWindowKeys::typingAfterASaveStaysInTheTextBox()
{
    ActiveWindow w;
    // Once the document has a file name, Ctrl+S below saves without asking.
    w.saveUnderAName();
    QVERIFY(w.focus(w.window.view()));
    // Ctrl+5 with the canvas focused; the click that follows must then open a text box editor,
    // which the next checks require.
    w.typeControl(Qt::Key_5);
    QWidget *canvas = w.window.view()->viewport();
    // The click goes to the window's native handle at the canvas centre, mapped into window
    // coordinates.
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      canvas->mapTo(&w.window, canvas->rect().center()));
    settle();
    GraphicsTextBoxEdit *editor = w.textBoxEditor();
    QVERIFY(editor);
    w.type(QStringLiteral("Hello"));
    // Saving must leave the document clean and the editor open with the focus.
    w.typeControl(Qt::Key_S);
    QVERIFY(w.controller()->isAtCleanState());
    w.type(QStringLiteral(" more"));

    // The same editor stays open after the save and takes the later typing.
    QCOMPARE(w.textBoxEditor(), editor);
    QCOMPARE(editor->textEdit()->toPlainText(), QStringLiteral("Hello more"));
    QTest::qWait(50);
    QVERIFY(!w.playing());
    // The file must hold only the text present when it was saved: "Hello", not " more".
    QFile saved(w.path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    QVERIFY(content.contains("Hello"));
    QVERIFY(!content.contains("more"));
}

void TestWindowKeys::undoInAFieldStopsAtWhatTheDocumentHolds_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("bySaving");

    // Four fields, each tried once by leaving it and once by saving while typing, giving eight
    // rows such as "notes, saved while typing".
    for (const char *field : {"comments", "title", "notes", "text box"}) {
        QTest::addRow("%s, left", field) << field << false;
        QTest::addRow("%s, saved while typing", field) << field << true;
    }
}

// What the user typed and the document took (the field left, or the
// document saved while typing) is the document's: the field's own Ctrl+Z
// took it back with what was typed after, and leaving the field then wrote
// that into the document. Beyond the field's own typing, Ctrl+Z is the
// window's Undo.
void TestWindowKeys::undoInAFieldStopsAtWhatTheDocumentHolds()
{
    QFETCH(QString, field);
    QFETCH(bool, bySaving);

    ActiveWindow w;
    QmdVormaController *c = w.controller();
    Inspector *inspector = w.inspector();
    w.saveUnderAName();
    // Plain words for the document fields; the notes field uses note names instead.
    QString first = QStringLiteral("alpha");
    QString second = QStringLiteral(" beta");
    QWidget *widget = nullptr;
    std::function<QString()> shown;
    std::function<QString()> stored;
    if (field == "comments" || field == "title") {
        w.select({});
        inspector->transformToPage(Inspector::DocumentPage, true, false);
        InspectDocForm &form = inspector->documentForm;
        form.tabWidget->setCurrentWidget(form.infoTab);
        const bool comments = field == "comments";
        widget = comments ? static_cast<QWidget *>(form.commentsEdit) : form.titleEdit;
        shown = [&form, comments] {
            // Calls QLineEdit's own text(), not any override the title field's class may declare.
            return comments ? form.commentsEdit->fieldText() : form.titleEdit->QLineEdit::text();
        };
        stored = [c, comments] { return c->data(comments ? Keys::Comment : Keys::Title).toString(); };
    } else if (field == "notes") {
        const QmdItemId node = addNode(c, 0, 0);
        settle();
        w.select({node});
        NotesEdit *notes = inspector->nodeForm.noteListEdit;
        widget = notes;
        first = QStringLiteral("C4");
        second = QStringLiteral(" D4");
        shown = [notes] { return notes->fieldText(); };
        stored = [c, node] { return c->elementData(node, Keys::Notes).toString(); };
    } else {
        c->requestAddTextBox(TickPoint(0, 0), QStringLiteral("<html><body>Text</body></html>"));
        settle();
        // The new text box is taken to be the last element id.
        const QmdItemId box = c->elementIds().last();
        auto *item = dynamic_cast<GraphicsTextBoxItem *>(w.window.scene()->elementItem(box));
        QVERIFY(item);
        widget = w.window.view();
        shown = [item] { return item->toPlainText(); };
        stored = [c, box] {
            return QTextDocumentFragment::fromHtml(c->elementData(box, Keys::Text).toString()).toPlainText();
        };
    }
    // For the text box the editor is opened at the item's centre if none is open; Ctrl+End then
    // puts the cursor at the end of the field.
    const auto enter = [&] {
        if (field == "text box" && !w.textBoxEditor()) {
            auto *item = dynamic_cast<GraphicsTextBoxItem *>(w.window.scene()->elementItem(c->elementIds().last()));
            item->openEditor(item->boundingRect().center());
        }
        QVERIFY(w.focus(widget));
        w.typeControl(Qt::Key_End);
    };
    const auto leave = [&] {
        // A click at (5,5) in the canvas closes the text box editor; other fields are left by
        // moving the focus to the canvas.
        if (field == "text box")
            QTest::mouseClick(w.window.view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        else
            QVERIFY(w.focus(w.window.view()));
        settle();
    };

    enter();
    // Ctrl+A selects the field's text so the typed word replaces it, making the field read just
    // first.
    w.typeControl(Qt::Key_A);
    w.type(first);
    if (bySaving)
        w.typeControl(Qt::Key_S);
    else
        leave();
    // Either way the document now holds first; only the save leaves it in a clean state.
    QCOMPARE(stored(), first);
    QVERIFY(c->isAtCleanState() == bySaving);
    // Saved, the field has kept the keyboard.
    if (!bySaving)
        enter();
    w.type(second);
    QCOMPARE(shown(), first + second);

    // The field's own undo takes back only second, typed after the document took first.
    w.typeControl(Qt::Key_Z);
    QCOMPARE(shown(), first);
    if (bySaving) {
        // Leaving now must write first, not first plus second, into the document.
        leave();
        QCOMPARE(stored(), first);
    } else {
        // With nothing undone yet in the document, a second Ctrl+Z reaches the window's Undo,
        // which takes back the stored text and so makes redo possible.
        QVERIFY(!c->canRedo());
        w.typeControl(Qt::Key_Z);
        QVERIFY(c->canRedo());
    }
}

VORMA_GUI_TEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
