// The window's menu bar: which entries a window enables, the texts that say
// what an entry will do, the tool entries, and the recent-file and example
// submenus. Runs from a folder of its own, whose Examples folder and manual
// it makes.

#include "QmdVorma/ApplicationSettingsKeys.h"
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/QmdVormaController.h"
#include "QmdVorma/playback/AbstractSync.h"
#include "app/VormaMenuBar.h"
#include "app/VormaWindow.h"
#include "canvas/ElementItem.h"
#include "canvas/GraphicsTextBoxEdit.h"
#include "canvas/GraphicsTextBoxItem.h"
#include "canvas/NetworkScene.h"
#include "canvas/NetworkView.h"
#include "inspector/InspectDocForm.h"
#include "inspector/InspectNodeForm.h"
#include "inspector/Inspector.h"
#include "inspector/NotesEdit.h"

#include "GuiTestMain.h"
#include "Mvc/MvcTestSupport.h"
#include "Qmd/QmdTestSupport.h"
#include "app/AppTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QDir>
#include <QDockWidget>
#include <QGraphicsItem>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QtTest>

#include <functional>
#include <memory>

namespace Keys = QmdVorma::Keys;

namespace {

// Looks the entry up by object name among every descendant of the menu bar, submenus included,
// because findChild searches recursively; a name that matches no QAction gives nullptr, and most
// callers dereference the result at once.
QAction *action(QObject *menuBar, const char *name)
{
    return menuBar->findChild<QAction *>(QLatin1String(name));
}

// Same lookup as action() for a submenu, by its object name, searched recursively through every
// descendant of the menu bar.
QMenu *menu(QObject *menuBar, const char *name)
{
    return menuBar->findChild<QMenu *>(QLatin1String(name));
}

// Chooses the entry as a user does: its menu opens, taking the focus, and
// closes before the entry acts; from the keyboard, Alt first gives the menu
// bar the focus.
void chooseEntry(QMenuBar *bar, const char *menuName, const char *name, bool altFirst)
{
    if (altFirst) {
        QTest::keyPress(bar->window(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(bar->window(), Qt::Key_Alt, Qt::NoModifier);
        // QTRY_COMPARE keeps retrying until the menu bar holds the focus, because the focus can
        // move only after the key events are processed; the test fails if it never arrives.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar));
    }
    QMenu *opened = menu(bar, menuName);
    // popup takes screen coordinates, so the point just under the bar's bottom-left corner is
    // mapped to global coordinates first.
    opened->popup(bar->mapToGlobal(QPoint(0, bar->height())));
    QTRY_VERIFY(opened->isVisible());
    // Highlighting the entry and pressing Return, instead of calling trigger(), lets the menu take
    // the focus and give it back as it would for a user.
    opened->setActiveAction(action(bar, name));
    QTest::keyClick(opened, Qt::Key_Return);
    // Returning only once the menu has hidden means the next step runs after the focus has gone
    // back to where it was.
    QTRY_VERIFY(!opened->isVisible());
}

void chooseEditEntry(QMenuBar *bar, const char *name, bool altFirst)
{
    chooseEntry(bar, "editMenu", name, altFirst);
}

// What a submenu shows: its entries' texts, "-" for a separator, a
// disabled entry in parentheses.
QStringList entries(QMenu *menu)
{
    // A disabled entry is wrapped in parentheses around its own text, so a disabled "&Clear Menu"
    // reads "(&Clear Menu)" and a disabled "(Empty)" reads "((Empty))"; ampersands are kept as
    // written.
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            texts << QStringLiteral("-");
        else
            texts << (action->isEnabled() ? action->text() : QLatin1Char('(') + action->text() + QLatin1Char(')'));
    }
    return texts;
}

// The most recent first, as the window keeps them.
void writeRecentFiles(const QStringList &paths)
{
    // Adds from the last path to the first, so the first path in the list is the last one added;
    // for {A, B, C} the calls run C, B, A.
    for (auto path = paths.crbegin(); path != paths.crend(); ++path)
        VormaWindow::addRecentFile(*path);
}

// Request options carrying Qmd::NoUndo, used to set up document state; the tests that later check
// canUndo() is false depend on set-up requests not counting as undo steps.
const QmdRequestOptions NoUndo{Qmd::NoUndo, QString(), 0};

// Where the build puts the manual: beside the program.
QString manualPath()
{
    // initTestCase and cleanupTestCase both remove this file, so manualEntryFollowsTheFile starts
    // without it and the run leaves none behind.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Vorma Manual.pdf");
}

// A line or a text editor, read and selected alike.
struct TextField
{
    // Expected to be a QLineEdit, a QTextEdit or a QPlainTextEdit; any other type falls through to
    // the QPlainTextEdit cast in each method.
    QWidget *widget;

    // Tries QLineEdit first, then QTextEdit, and otherwise reads the widget as a QPlainTextEdit.
    QString text() const
    {
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            return line->text();
        if (auto *rich = qobject_cast<QTextEdit *>(widget))
            return rich->toPlainText();
        return qobject_cast<QPlainTextEdit *>(widget)->toPlainText();
    }
    // For the two text editors the selection comes from the text cursor; QTextCursor::selectedText
    // writes a paragraph break as U+2029, and the texts used here are single lines.
    QString selectedText() const
    {
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            return line->selectedText();
        if (auto *rich = qobject_cast<QTextEdit *>(widget))
            return rich->textCursor().selectedText();
        return qobject_cast<QPlainTextEdit *>(widget)->textCursor().selectedText();
    }
    // Selects `length` characters from `start`; none puts the cursor there.
    void select(int start, int length) const
    {
        // The cursor is placed at start before the selection is set, so that a length of 0 leaves
        // the cursor at start.
        if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            line->setCursorPosition(start);
            line->setSelection(start, length);
            return;
        }
        // One generic lambda serves both editor types, since QTextEdit and QPlainTextEdit both
        // have textCursor and setTextCursor; select(6, 3) on "tempo 120" anchors at 6 and moves to
        // 9, selecting "120".
        const auto selectIn = [&](auto *edit) {
            QTextCursor cursor = edit->textCursor();
            cursor.setPosition(start);
            // KeepAnchor leaves the anchor at start, so the text between start and start + length
            // becomes the selection.
            cursor.setPosition(start + length, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
        };
        if (auto *rich = qobject_cast<QTextEdit *>(widget))
            selectIn(rich);
        else
            selectIn(qobject_cast<QPlainTextEdit *>(widget));
    }
};

// Shows the window with one node, selected: what the Edit entries would
// delete if they went to the canvas.
QmdItemId showWithSelectedNode(VormaWindow &window)
{
    // Receives the new node's id through the last argument of requestAddNode.
    QmdItemId node = 0;
    window.controller()->requestAddNode(QmdVorma::TickPoint(0, 0), {}, QmdRequestOptions(), &node);
    // Settling first lets the scene create the node's item before elementItem looks it up.
    settle();
    // Clearing the selection leaves this node as the only item selected.
    window.scene()->clearSelection();
    window.scene()->elementItem(node)->graphicsItem()->setSelected(true);
    // Showing and activating the window lets widgets in it take the focus and receive key events,
    // which the Edit tests need.
    window.show();
    window.activateWindow();
    settle();
    return node;
}

// Adds a text box below the origin, its editor open as a new box's is.
GraphicsTextBoxItem *addTextBox(VormaWindow &window, const QString &html = QString())
{
    QmdVormaController *c = window.controller();
    // The ids held before the request let the loop below find the box that the request added.
    const QmdItemIdList before = c->elementIds();
    const QmdVorma::TickPoint pos(0, 2 * QmdVorma::TicksPerPrincipal);
    // A null html calls the overload without text; an empty but non-null string would call the
    // other overload with that empty text.
    if (html.isNull())
        c->requestAddTextBox(pos);
    else
        c->requestAddTextBox(pos, html);
    settle();
    QmdItemId box = 0;
    // The box is the id missing from the earlier list; if more than one id is new, the last one
    // found wins, and if none is, box stays 0.
    for (QmdItemId id : c->elementIds()) {
        if (!before.contains(id))
            box = id;
    }
    // The static_cast relies on the new element's graphics item being a GraphicsTextBoxItem.
    return static_cast<GraphicsTextBoxItem *>(window.scene()->elementItem(box)->graphicsItem());
}

} // namespace

// Qt Test runs each private slot as a test: initTestCase once before all, init before each,
// cleanupTestCase once after all, and each _data slot supplies the rows of the slot of the same
// name.
class TestMenuBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void nullWindowDisablesTheWindowEntries();
    void windowEnablesItsEntries();
    void displaySwitchTextsFollowTheirKeysWithoutUndo_data();
    void displaySwitchTextsFollowTheirKeysWithoutUndo();
    void playBecomesPauseAndBack();
    void blockedWindowDisablesItsCommands();
    void afterResetsOneTriggerMakesOneRequest();
    void toolEntries();
    void undoTextNamesTheStep();
    void editEntriesActOnTheFocusedTextField_data();
    void editEntriesActOnTheFocusedTextField();
    void deleteInAReadOnlyFieldDeletesNothing_data();
    void deleteInAReadOnlyFieldDeletesNothing();
    void editEntriesActOnTheFocusedSpinBox();
    void undoWithATextBoxEditorOpenTakesBackWhatWasTyped_data();
    void undoWithATextBoxEditorOpenTakesBackWhatWasTyped();
    void typingNotYetWrittenIsWrittenFirst_data();
    void typingNotYetWrittenIsWrittenFirst();
    void windowEntriesDriveTheWindow();
    void inspectorEntryShowsAndHidesTheInspector();
    void recentMenu();
    void recentMenuWithoutFiles();
    void recentFileTexts_data();
    void recentFileTexts();
    void examplesMenu();
    void manualEntryFollowsTheFile();

private:
    // Checked ready in initTestCase, and init calls startFreshStore on it before every test.
    SettingsSandbox m_sandbox;
    // Holds the files the tests write, load and save; QTemporaryDir deletes it, with its contents,
    // when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestMenuBar::initTestCase()
{
    // If a check in initTestCase fails, Qt Test runs none of the test functions.
    QVERIFY(m_sandbox.isReady());
    QVERIFY(m_dir.isValid());
    // The Examples folder is deleted first so that the empty case in examplesMenu finds nothing
    // left over from an earlier run.
    QDir(VormaMenuBar::examplesFolder()).removeRecursively();
    QFile::remove(manualPath());
}

void TestMenuBar::init()
{
    m_sandbox.startFreshStore();
}

void TestMenuBar::cleanupTestCase()
{
    QDir(VormaMenuBar::examplesFolder()).removeRecursively();
    QFile::remove(manualPath());
}

void TestMenuBar::nullWindowDisablesTheWindowEntries()
{
    VormaMenuBar bar(nullptr);
    // The six top-level entries are the six menus checked below: three disabled without a window,
    // three enabled.
    QCOMPARE(bar.actions().size(), 6);
    for (const char *name : {"editMenu", "controlMenu", "toolMenu"})
        QVERIFY2(!menu(&bar, name)->isEnabled(), name);
    for (const char *name : {"fileMenu", "viewMenu", "helpMenu"})
        QVERIFY2(menu(&bar, name)->isEnabled(), name);
    for (const char *name : {"actionClose", "actionSave", "actionSaveAs", "actionPageSetup", "actionPrint",
                             "actionActualSize", "actionZoomIn", "actionZoomOut", "actionShowGrid",
                             "actionSnapToGrid", "actionShowNodeCounters", "actionShowNodeLastNotesSent",
                             "actionShowEdgeSignalling", "actionUndo", "actionRedo"})
        QVERIFY2(!action(&bar, name)->isEnabled(), name);
    for (const char *name : {"actionNew", "actionOpen", "actionExit", "actionAbout"})
        QVERIFY2(action(&bar, name)->isEnabled(), name);
    // The recent-file and example submenus stay usable without a window.
    QVERIFY(bar.openRecentMenu()->menuAction()->isEnabled());
    QVERIFY(bar.openExampleMenu()->menuAction()->isEnabled());
    // Without a window the text is "&Undo" with no space; with a window, nothing to undo gives
    // "&Undo " with a trailing space, as windowEnablesItsEntries checks.
    QCOMPARE(action(&bar, "actionUndo")->text(), QStringLiteral("&Undo"));
    QCOMPARE(action(&bar, "actionRedo")->text(), QStringLiteral("&Redo"));
    QCOMPARE(action(&bar, "actionShowGrid")->text(), QStringLiteral("Show &Grid"));
    QCOMPARE(action(&bar, "actionPlayPause")->text(), QStringLiteral("Play"));
    // Nothing to act on: choosing a tool changes nothing and does not crash.
    bar.toolAction(3)->trigger();
}

void TestMenuBar::windowEnablesItsEntries()
{
    VormaWindow window;
    // qobject_cast checks that the window's menu bar is a VormaMenuBar and not a plain QMenuBar.
    auto *bar = qobject_cast<VormaMenuBar *>(window.menuBar());
    QVERIFY(bar);
    QCOMPARE(bar->vormaWindow(), &window);
    for (const char *name : {"editMenu", "controlMenu", "toolMenu"})
        QVERIFY2(menu(bar, name)->isEnabled(), name);
    for (const char *name : {"actionClose", "actionSave", "actionSaveAs", "actionPageSetup", "actionPrint",
                             "actionActualSize", "actionShowGrid", "actionGotoStart", "actionPlayPause"})
        QVERIFY2(action(bar, name)->isEnabled(), name);
    // Compared with canZoomIn() rather than asserted, since whether Zoom In is on depends on the
    // window's starting zoom.
    QCOMPARE(action(bar, "actionZoomIn")->isEnabled(), window.canZoomIn());
    QVERIFY(!action(bar, "actionUndo")->isEnabled());
    // With a window the text is "&Undo " followed by the undo text, as undoTextNamesTheStep shows;
    // with nothing to undo only the trailing space is left.
    QCOMPARE(action(bar, "actionUndo")->text(), QStringLiteral("&Undo "));
    // At the largest zoom Zoom In goes off, and comes back below it.
    window.controller()->requestSetData(Keys::ZoomScale, 8.0, QmdIndex(), NoUndo);
    settle();
    QVERIFY(!action(bar, "actionZoomIn")->isEnabled());
    QVERIFY(action(bar, "actionZoomOut")->isEnabled());
    window.controller()->requestSetData(Keys::ZoomScale, 1.0, QmdIndex(), NoUndo);
    // Back at 1.0, Zoom In comes back on without any menu entry being used.
    settle();
    QVERIFY(action(bar, "actionZoomIn")->isEnabled());
}

void TestMenuBar::displaySwitchTextsFollowTheirKeysWithoutUndo_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("offText");
    QTest::addColumn<QString>("onText");
    // Each row gives the entry, the document key it switches, and the texts shown when the key is
    // false and when it is true.
    QTest::newRow("grid") << "actionShowGrid" << Keys::ShowGrid << "Show &Grid" << "Hide &Grid";
    QTest::newRow("snap") << "actionSnapToGrid" << Keys::SnapToGrid << "Turn &Snap to Grid On"
                          << "Turn &Snap to Grid Off";
    QTest::newRow("counters") << "actionShowNodeCounters" << Keys::ShowNodeCounters << "Show Node &Counters"
                              << "Hide Node &Counters";
    QTest::newRow("last notes") << "actionShowNodeLastNotesSent" << Keys::ShowNodeLastNotesSent
                                << "Show Node &Last Note(s) Sent" << "Hide Node &Last Note(s) Sent";
    QTest::newRow("signalling") << "actionShowEdgeSignalling" << Keys::ShowEdgeSignalling
                                << "Show &Edge Signalling" << "Hide &Edge Signalling";
    QTest::newRow("triggering") << "actionMidiTriggering" << Keys::MidiTriggeringEnabled
                                << "Enable MIDI &Triggering" << "Disable MIDI &Triggering";
}

void TestMenuBar::displaySwitchTextsFollowTheirKeysWithoutUndo()
{
    QFETCH(QString, actionName);
    QFETCH(QString, key);
    QFETCH(QString, offText);
    QFETCH(QString, onText);
    VormaWindow window;
    QmdVormaController *c = window.controller();
    QAction *entry = action(window.menuBar(), qPrintable(actionName));
    QVERIFY(entry);

    // What the document holds when the window opens decides the first text.
    c->requestSetData(key, true, QmdIndex(), NoUndo);
    settle();
    QCOMPARE(entry->text(), onText);
    c->requestSetData(key, false, QmdIndex(), NoUndo);
    settle();
    QCOMPARE(entry->text(), offText);

    // Each trigger flips the key: off to on here, then on to off, with the text following each
    // time.
    entry->trigger();
    settle();
    QCOMPARE(c->data(key).toBool(), true);
    QCOMPARE(entry->text(), onText);
    entry->trigger();
    settle();
    QCOMPARE(c->data(key).toBool(), false);
    QCOMPARE(entry->text(), offText);
    // Neither trigger left an undo step, and the set-up used NoUndo, so the stack is still empty.
    QVERIFY(!c->canUndo());
    // The entry is not checkable: its state shows only through its text.
    QVERIFY(!entry->isCheckable());
}

void TestMenuBar::playBecomesPauseAndBack()
{
    VormaWindow window;
    QAction *play = action(window.menuBar(), "actionPlayPause");
    QCOMPARE(play->text(), QStringLiteral("Play"));
    play->trigger();
    // QTRY_COMPARE waits for the text, which changes only once the playback state has been
    // reported.
    QTRY_COMPARE(play->text(), QStringLiteral("Pause"));
    QVERIFY(window.controller()->sync()->isPlaying());
    // Stopped elsewhere (the transport), the entry follows.
    window.controller()->requestPause();
    QTRY_COMPARE(play->text(), QStringLiteral("Play"));
    play->trigger();
    QTRY_COMPARE(play->text(), QStringLiteral("Pause"));
    // Triggered while playing, the same entry pauses.
    play->trigger();
    QTRY_COMPARE(play->text(), QStringLiteral("Play"));
    QVERIFY(!window.controller()->sync()->isPlaying());
}

void TestMenuBar::blockedWindowDisablesItsCommands()
{
    VormaWindow window;
    QMenuBar *bar = window.menuBar();
    const QList<QAction *> commands{action(bar, "actionSave"), action(bar, "actionSaveAs"), action(bar, "actionClose"),
                                    action(bar, "actionPrint"), action(bar, "actionPageSetup")};
    const QList<QMenu *> menus{menu(bar, "editMenu"), menu(bar, "controlMenu"), menu(bar, "toolMenu")};
    // While the window is blocked the file commands and the three menus are off.
    window.beginBlockByDialog();
    for (QAction *command : commands)
        QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
    for (QMenu *each : menus)
        QVERIFY2(!each->isEnabled(), qPrintable(each->objectName()));
    // A single tool entry is checked as well, not just its menu.
    QVERIFY(!action(bar, "actionTool2")->isEnabled());
    // Ending the block turns every command and menu in both lists back on.
    window.endBlockByDialog();
    for (QAction *command : commands)
        QVERIFY2(command->isEnabled(), qPrintable(command->objectName()));
    for (QMenu *each : menus)
        QVERIFY2(each->isEnabled(), qPrintable(each->objectName()));
}

void TestMenuBar::afterResetsOneTriggerMakesOneRequest()
{
    VormaWindow window;
    QmdVormaController *c = window.controller();
    const QString file = m_dir.filePath(QStringLiteral("reset.vrm"));
    // The test data is copied into the temporary folder so the loads never touch the original
    // file.
    QVERIFY(QFile::copy(QStringLiteral(VORMA_TEST_DATA_DIR "/vorma/every-key.vrm"), file));
    // Two loads and a blocking prompt: each binds the menu bar again.
    c->requestLoad(file);
    settle();
    c->requestLoad(file);
    settle();
    window.beginBlockByDialog();
    window.endBlockByDialog();

    // qOverload picks the three-argument itemsChanged; in each recorded emission, argument 1 is
    // the list of keys that changed.
    QSignalSpy changes(c, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged));
    // The file decides the starting value, so the test records it and expects the opposite after
    // one trigger.
    const bool grid = c->data(Keys::ShowGrid).toBool();
    action(window.menuBar(), "actionShowGrid")->trigger();
    settle();
    QCOMPARE(c->data(Keys::ShowGrid).toBool(), !grid);
    int gridChanges = 0;
    // Counts the emissions naming ShowGrid; a count of 2 or more would mean the one trigger made
    // more than one request, for example through a binding made on each reset.
    for (const QList<QVariant> &change : qAsConst(changes))
        gridChanges += change.at(1).toStringList().contains(Keys::ShowGrid) ? 1 : 0;
    QCOMPARE(gridChanges, 1);
}

void TestMenuBar::toolEntries()
{
    VormaWindow window;
    auto *bar = qobject_cast<VormaMenuBar *>(window.menuBar());
    QmdVormaController *c = window.controller();
    // Each text starts with three spaces; "&&" shows a literal ampersand, so the third entry reads
    // "Node & Edge" with N as its mnemonic.
    const QStringList texts{"   &Selection", "   &Zoom", "   &Node && Edge", "   &Voice Group", "   &Text Box"};
    for (int tool = 0; tool < 5; ++tool) {
        QCOMPARE(bar->toolAction(tool)->text(), texts.at(tool));
        // Shortcuts follow the index: tool 0 is Ctrl+1, up to tool 4 on Ctrl+5.
        QCOMPARE(bar->toolAction(tool)->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg(tool + 1)));
        QVERIFY(bar->toolAction(tool)->isCheckable());
    }

    // A value set in the document, not through the menu, still moves the check mark.
    c->requestSetData(Keys::Tool, 2, QmdIndex(), NoUndo);
    settle();
    QVERIFY(bar->toolAction(2)->isChecked());

    // Chosen from the menu: written without an undo step.
    bar->toolAction(4)->trigger();
    settle();
    QCOMPARE(c->data(Keys::Tool).toInt(), 4);
    QVERIFY(bar->toolAction(4)->isChecked());
    QVERIFY(!c->canUndo());

    // A number no entry carries falls back to the selection tool.
    c->requestSetData(Keys::Tool, 7, QmdIndex(), NoUndo);
    settle();
    QCOMPARE(c->data(Keys::Tool).toInt(), 0);
    QVERIFY(bar->toolAction(0)->isChecked());
    QVERIFY(!c->canUndo());
}

void TestMenuBar::undoTextNamesTheStep()
{
    VormaWindow window;
    QmdVormaController *c = window.controller();
    QAction *undo = action(window.menuBar(), "actionUndo");
    QAction *redo = action(window.menuBar(), "actionRedo");
    // Added without options, so the addition is an undo step that names itself.
    c->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();
    QVERIFY(!c->undoText().isEmpty());
    // The text is "&Undo " followed by the controller's own undo text.
    QCOMPARE(undo->text(), QStringLiteral("&Undo ") + c->undoText());
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    c->requestUndo();
    settle();
    // After the undo the step's name moves to Redo, and only Redo stays enabled.
    QCOMPARE(redo->text(), QStringLiteral("&Redo ") + c->redoText());
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());
}

void TestMenuBar::editEntriesActOnTheFocusedTextField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("altFirst");
    // Each row names a kind of text field; altFirst makes chooseEntry reach the menu from the
    // keyboard, starting with Alt.
    QTest::newRow("line edit") << "line edit" << false;
    QTest::newRow("document title") << "title" << false;
    QTest::newRow("notes editor") << "notes" << false;
    QTest::newRow("notes editor, from the keyboard") << "notes" << true;
    QTest::newRow("text box on the canvas") << "text box" << false;
    QTest::newRow("text box on the canvas, from the keyboard") << "text box" << true;
}

// Typing goes to the text field, and so do the Edit entries chosen from the
// menu: a selected node on the canvas is not what the user means.
void TestMenuBar::editEntriesActOnTheFocusedTextField()
{
    QFETCH(QString, field);
    QFETCH(bool, altFirst);

    VormaWindow window;
    QmdVormaController *c = window.controller();
    // The selected node is what a wrongly routed Cut or Delete would remove; its presence is
    // checked at the end.
    const QmdItemId node = showWithSelectedNode(window);
    QCoreApplication::processEvents();
    Inspector *inspector = window.inspector();
    // Left null until the branch below picks the widget for this row.
    TextField text{nullptr};
    if (field == "line edit") {
        text.widget = new QLineEdit(&window);
        text.widget->show();
    } else if (field == "title") {
        inspector->transformToPage(Inspector::DocumentPage, true, false);
        text.widget = inspector->documentForm.titleEdit;
    } else if (field == "text box") {
        GraphicsTextBoxItem *item = addTextBox(window);
        item->setSelected(true);
        // Opening the editor makes its text edit the widget the Edit entries must reach.
        item->openEditor(QPointF());
        QVERIFY(item->editor());
        text.widget = item->editor()->textEdit();
    } else {
        // With a node selected the inspector turns to the node page; the test waits for it before
        // using the notes editor.
        QTRY_COMPARE(inspector->stack()->currentIndex(), int(Inspector::NodePage));
        text.widget = inspector->nodeForm.noteListEdit;
    }
    settle();
    QVERIFY(text.widget->isEnabled());
    text.widget->setFocus();
    QTRY_VERIFY(text.widget->hasFocus());

    QApplication::clipboard()->setText(QStringLiteral("tempo 120"));
    // Select All and then Paste replace whatever the field held with "tempo 120".
    chooseEditEntry(window.menuBar(), "actionSelectAll", altFirst);
    chooseEditEntry(window.menuBar(), "actionPaste", altFirst);
    QCOMPARE(text.text(), QStringLiteral("tempo 120"));
    // Characters 6 to 8 are "120", so the Copy below must put exactly that on the clipboard.
    text.select(6, 3);
    chooseEditEntry(window.menuBar(), "actionCopy", altFirst);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("120"));
    chooseEditEntry(window.menuBar(), "actionSelectAll", altFirst);
    QCOMPARE(text.selectedText(), QStringLiteral("tempo 120"));
    // With everything selected, Cut empties the field and leaves "tempo 120" on the clipboard for
    // the Paste that follows.
    chooseEditEntry(window.menuBar(), "actionCut", altFirst);
    QCOMPARE(text.text(), QString());
    chooseEditEntry(window.menuBar(), "actionPaste", altFirst);
    QCOMPARE(text.text(), QStringLiteral("tempo 120"));
    // Delete takes the selection, else the character after the cursor, as
    // the Delete key does.
    text.select(5, 1);
    chooseEditEntry(window.menuBar(), "actionDelete", altFirst);
    QCOMPARE(text.text(), QStringLiteral("tempo120"));
    // With no selection and the cursor at 0, Delete removes the "t" after it, giving "empo120".
    text.select(0, 0);
    chooseEditEntry(window.menuBar(), "actionDelete", altFirst);
    QCOMPARE(text.text(), QStringLiteral("empo120"));
    settle();
    QVERIFY(c->elementIds().contains(node));
}

// The Delete key deletes nothing in a read-only field, and neither does
// Edit > Delete: the canvas's selection is not what the user means either.
void TestMenuBar::deleteInAReadOnlyFieldDeletesNothing_data()
{
    // False makes the field a QLineEdit, true a QPlainTextEdit; both are read-only and hold
    // "about".
    QTest::addColumn<bool>("plainText");
    QTest::newRow("line edit") << false;
    QTest::newRow("text edit") << true;
}

void TestMenuBar::deleteInAReadOnlyFieldDeletesNothing()
{
    QFETCH(bool, plainText);
    VormaWindow window;
    QmdVormaController *c = window.controller();
    const QmdItemId node = showWithSelectedNode(window);
    QWidget *field = nullptr;
    if (plainText) {
        auto *edit = new QPlainTextEdit(QStringLiteral("about"), &window);
        edit->setReadOnly(true);
        field = edit;
    } else {
        auto *line = new QLineEdit(QStringLiteral("about"), &window);
        line->setReadOnly(true);
        field = line;
    }
    field->show();
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);

    // Triggered directly, without opening the menu.
    action(window.menuBar(), "actionDelete")->trigger();
    settle();
    QVERIFY(c->elementIds().contains(node));
    QCOMPARE(plainText ? qobject_cast<QPlainTextEdit *>(field)->toPlainText() : qobject_cast<QLineEdit *>(field)->text(),
             QStringLiteral("about"));
}

void TestMenuBar::undoWithATextBoxEditorOpenTakesBackWhatWasTyped_data()
{
    QTest::addColumn<QString>("how");
    // "menu" and "keyboard" choose the entry through chooseEditEntry, the latter starting with
    // Alt; "keys" presses the platform's standard Undo and Redo sequences on the view.
    QTest::newRow("menu") << "menu";
    QTest::newRow("menu, from the keyboard") << "keyboard";
    QTest::newRow("keys") << "keys";
}

// Undo and Redo reach the document, which holds what earlier visits to a
// text box wrote; what this visit typed is written first, as a step of its
// own, so that the undo takes back exactly that and the redo brings it
// back.
void TestMenuBar::undoWithATextBoxEditorOpenTakesBackWhatWasTyped()
{
    QFETCH(QString, how);
    VormaWindow window;
    QmdVormaController *c = window.controller();
    showWithSelectedNode(window);
    GraphicsTextBoxItem *item = addTextBox(window, QStringLiteral("<p>Hello x world</p>"));
    const QmdItemId box = item->elementId();
    // Opening at the bottom-right corner puts the cursor after the last character, as the expected
    // "Hello x world one" shows.
    const auto typeAtTheEnd = [&](const QString &text) {
        if (!item->editor())
            item->openEditor(item->boundingRect().bottomRight());
        QVERIFY(item->editor());
        QTRY_VERIFY(item->editor()->textEdit()->hasFocus());
        // Keys go to the view, which passes them on to the box's editor.
        QTest::keyClicks(window.view(), text);
    };
    // Reads what the item shows, from its own document, not the element data held by the
    // controller.
    const auto shown = [item] { return item->document()->toPlainText(); };
    const auto choose = [&](const char *entry) {
        if (how == "keys") {
            const bool undo = qstrcmp(entry, "actionUndo") == 0;
            QTest::keySequence(window.view(), undo ? QKeySequence::Undo : QKeySequence::Redo);
        } else {
            chooseEditEntry(window.menuBar(), entry, how == "keyboard");
        }
        settle();
    };
    // addTextBox leaves the editor open; closing it first means the first visit starts from the
    // stored text.
    item->closeEditor();
    typeAtTheEnd(QStringLiteral(" one"));
    // Closing and settling writes " one" as a step; " two" stays typed but not yet written.
    item->closeEditor();
    settle();
    typeAtTheEnd(QStringLiteral(" two"));

    // The undo first writes " two" as a step of its own and then takes it back, leaving "Hello x
    // world one".
    choose("actionUndo");
    QCOMPARE(shown(), QStringLiteral("Hello x world one"));
    choose("actionRedo");
    QCOMPARE(shown(), QStringLiteral("Hello x world one two"));
    // Each visit is a step of its own in the document.
    item->closeEditor();
    settle();
    QVERIFY(c->elementData(box, Keys::Text).toString().contains(QLatin1String("one two")));
    // Two further undos take back the second visit and then the first: "Hello x world one", then
    // "Hello x world".
    c->requestUndo();
    settle();
    QCOMPARE(shown(), QStringLiteral("Hello x world one"));
    c->requestUndo();
    settle();
    QCOMPARE(shown(), QStringLiteral("Hello x world"));
}

void TestMenuBar::typingNotYetWrittenIsWrittenFirst_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("command");
    // Only what lost the typing: a line editor writes itself when a menu
    // opens, and Ctrl+Z in a field is the field's own undo.
    QTest::newRow("title, Ctrl+S") << "title" << "Ctrl+S";
    QTest::newRow("title, close") << "title" << "close";
    QTest::newRow("comments, Ctrl+S") << "comments" << "Ctrl+S";
    QTest::newRow("comments, File > Save") << "comments" << "File > Save";
    QTest::newRow("comments, Edit > Undo") << "comments" << "Edit > Undo";
    QTest::newRow("comments, close") << "comments" << "close";
    QTest::newRow("long notes, Ctrl+S") << "notes" << "Ctrl+S";
    QTest::newRow("long notes, Edit > Undo") << "notes" << "Edit > Undo";
    QTest::newRow("long notes, close") << "notes" << "close";
    QTest::newRow("text box, close") << "text box" << "close";
}

// What was typed in a field still being edited counts: a save holds it, an
// undo takes back exactly that typing (and a redo brings it back), and
// closing asks whether to save it.
void TestMenuBar::typingNotYetWrittenIsWrittenFirst()
{
    QFETCH(QString, field);
    QFETCH(QString, command);
    VormaWindow window;
    QmdVormaController *c = window.controller();
    const QmdItemId node = showWithSelectedNode(window);
    Inspector *inspector = window.inspector();
    QTRY_COMPARE(inspector->stack()->currentIndex(), int(Inspector::NodePage));
    // Notes this long are validated aside while typing goes on.
    const QString first = field == "notes" ? QStringLiteral("C4 ").repeated(NotesEdit::LongTextLength / 3 + 1)
                                           : QStringLiteral("first");
    const QString typed = QStringLiteral(" // zebra");
    QWidget *editor = nullptr;
    // A box's editor on the canvas takes its keys through the view.
    QWidget *typedInto = nullptr;
    // Reads what the document holds for this row's field, so every row can be checked the same
    // way.
    std::function<QString()> stored;
    if (field == "title" || field == "comments") {
        const QString key = field == "title" ? Keys::Title : Keys::Comment;
        c->requestSetData(key, first);
        inspector->transformToPage(Inspector::DocumentPage, true, false);
        QTRY_COMPARE(inspector->stack()->currentIndex(), int(Inspector::DocumentPage));
        // The static_cast gives both arms of the conditional the same type, since the two editors
        // are of different classes.
        editor = field == "title" ? static_cast<QWidget *>(inspector->documentForm.titleEdit)
                                  : inspector->documentForm.commentsEdit;
        stored = [c, key] { return c->data(key).toString(); };
    } else if (field == "notes") {
        c->requestSetData(Keys::Notes, first, c->elementIndex(node));
        editor = inspector->nodeForm.noteListEdit;
        stored = [c, node] { return c->elementData(node, Keys::Notes).toString(); };
    } else {
        GraphicsTextBoxItem *item = addTextBox(window, QStringLiteral("<p>first</p>"));
        const QmdItemId box = item->elementId();
        item->openEditor(item->boundingRect().bottomRight());
        QVERIFY(item->editor());
        editor = item->editor()->textEdit();
        typedInto = window.view();
        // A text box stores HTML, so it is turned into plain text before being compared with
        // "first".
        stored = [c, box] { return QTextDocumentFragment::fromHtml(c->elementData(box, Keys::Text).toString())
                                       .toPlainText(); };
    }
    settle();
    QCOMPARE(stored(), first);
    const QString path = m_dir.filePath(QStringLiteral("typed.vrm"));
    // Saving leaves the document clean, so the typing below is the only change; the undo row saves
    // nothing and writes no file.
    if (command != "Edit > Undo") {
        c->requestSave(path);
        QVERIFY(c->isAtCleanState());
    }
    // For every field but the text box, keys go straight to the editor.
    if (!typedInto) {
        typedInto = editor;
        editor->setFocus();
    }
    QTRY_VERIFY(editor->hasFocus());
    TextField text{editor};
    // Putting the cursor at the end makes the stored result first + typed.
    text.select(text.text().size(), 0);
    QTest::keyClicks(typedInto, typed);

    // This row ends here: the undo must bring back exactly first, and the redo first + typed.
    if (command == "Edit > Undo") {
        chooseEditEntry(window.menuBar(), "actionUndo", false);
        settle();
        QCOMPARE(stored(), first);
        chooseEditEntry(window.menuBar(), "actionRedo", false);
        settle();
        QCOMPARE(stored(), first + typed);
        return;
    }
    // The answerer is built with QMessageBox::Save before the command runs; its texts count must
    // be 1 for close and 0 for the two save commands.
    MessageBoxAnswerer answerer(QMessageBox::Save);
    if (command == "Ctrl+S")
        QTest::keyClick(typedInto, Qt::Key_S, Qt::ControlModifier);
    else if (command == "File > Save")
        chooseEntry(window.menuBar(), "fileMenu", "actionSave", false);
    else
        QVERIFY(!window.close());
    QTRY_VERIFY(c->isAtCleanState());
    QCOMPARE(answerer.texts.size(), command == "close" ? 1 : 0);
    QTRY_COMPARE(window.isVisible(), command != "close");
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // In every row the saved file, at the path of the earlier save, holds the typed text.
    QVERIFY(QString::fromUtf8(saved.readAll()).contains(typed));
}

// A spin box's text sits in a line edit that never holds the focus itself.
void TestMenuBar::editEntriesActOnTheFocusedSpinBox()
{
    VormaWindow window;
    QmdVormaController *c = window.controller();
    const QmdItemId node = showWithSelectedNode(window);
    auto *tempo = window.findChild<QSpinBox *>(QStringLiteral("tempoSpinBox"));
    QVERIFY(tempo);
    tempo->setValue(120);
    tempo->setFocus();
    // The focus is checked on the spin box itself, not the line edit inside it.
    QTRY_COMPARE(QApplication::focusWidget(), tempo);

    // Emptying the clipboard first means the "120" below can only come from this Copy.
    QApplication::clipboard()->clear();
    // Each entry is triggered directly, without opening the menu.
    action(window.menuBar(), "actionSelectAll")->trigger();
    action(window.menuBar(), "actionCopy")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("120"));
    action(window.menuBar(), "actionCut")->trigger();
    QCOMPARE(tempo->text(), QString());
    action(window.menuBar(), "actionPaste")->trigger();
    QCOMPARE(tempo->text(), QStringLiteral("120"));
    action(window.menuBar(), "actionSelectAll")->trigger();
    // Delete with everything selected empties the text, and the node stays.
    action(window.menuBar(), "actionDelete")->trigger();
    QCOMPARE(tempo->text(), QString());
    settle();
    QVERIFY(c->elementIds().contains(node));
}

void TestMenuBar::windowEntriesDriveTheWindow()
{
    VormaWindow window;
    QmdVormaController *c = window.controller();
    QMenuBar *bar = window.menuBar();
    // From Actual Size at 1.0, Zoom In gives 2.0 and Zoom Out brings it back to 1.0.
    action(bar, "actionActualSize")->trigger();
    settle();
    QCOMPARE(c->data(Keys::ZoomScale).toDouble(), 1.0);
    action(bar, "actionZoomIn")->trigger();
    settle();
    QCOMPARE(c->data(Keys::ZoomScale).toDouble(), 2.0);
    action(bar, "actionZoomOut")->trigger();
    settle();
    QCOMPARE(c->data(Keys::ZoomScale).toDouble(), 1.0);

    // Counted before the addition, so Undo must give back this count and Redo this count plus one.
    const int elements = c->elementIds().size();
    c->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();
    action(bar, "actionUndo")->trigger();
    settle();
    QCOMPARE(c->elementIds().size(), elements);
    action(bar, "actionRedo")->trigger();
    settle();
    QCOMPARE(c->elementIds().size(), elements + 1);
}

// Once closed, the inspector comes back from the View menu; the dock's own
// entry in the tool bar's context menu is named for the inspector, not for
// the page it shows.
void TestMenuBar::inspectorEntryShowsAndHidesTheInspector()
{
    // A bar without a window has the entry, shows the Show text and keeps it off; triggering it
    // does nothing.
    VormaMenuBar lone(nullptr);
    QVERIFY(action(&lone, "actionInspector"));
    QCOMPARE(action(&lone, "actionInspector")->text(), QStringLiteral("Show &Inspector"));
    QVERIFY(!action(&lone, "actionInspector")->isEnabled());
    action(&lone, "actionInspector")->trigger();

    VormaWindow window;
    window.show();
    // Waiting until the window is exposed makes the dock's visibility real before it is checked.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QDockWidget *dock = window.inspectorDock();
    QAction *entry = action(window.menuBar(), "actionInspector");
    QVERIFY(entry && entry->isEnabled());
    QCOMPARE(entry->text(), QStringLiteral("Hide &Inspector"));
    window.inspector()->transformToPage(Inspector::NodePage, true, false);
    settle();
    // The dock's title follows the page shown, while its toggle action keeps the name "Inspector".
    QCOMPARE(dock->windowTitle(), QStringLiteral("Node"));
    QCOMPARE(dock->toggleViewAction()->text(), QStringLiteral("Inspector"));

    // Each trigger hides or shows the dock at once, so the checks need no waiting.
    entry->trigger();
    QVERIFY(dock->isHidden());
    QCOMPARE(entry->text(), QStringLiteral("Show &Inspector"));
    entry->trigger();
    QVERIFY(dock->isVisible());
    QCOMPARE(entry->text(), QStringLiteral("Hide &Inspector"));
    // Closed from its own title bar, as users lose it.
    dock->close();
    QCOMPARE(entry->text(), QStringLiteral("Show &Inspector"));
    entry->trigger();
    QVERIFY(dock->isVisible());
    QCOMPARE(dock->toggleViewAction()->text(), QStringLiteral("Inspector"));
}

void TestMenuBar::recentMenu()
{
    QDir dir(m_dir.path());
    // Two files share the name Song in folders a and b; Gone.vrm is listed but never written.
    QVERIFY(dir.mkpath(QStringLiteral("a")) && dir.mkpath(QStringLiteral("b")));
    const QStringList files{dir.filePath(QStringLiteral("a/Song.vrm")), dir.filePath(QStringLiteral("b/Song.vrm")),
                            dir.filePath(QStringLiteral("Other.vrm"))};
    for (const QString &file : files)
        QVERIFY(writeFile(file, "x"));
    writeRecentFiles({files.at(0), files.at(1), dir.filePath(QStringLiteral("Gone.vrm")), files.at(2)});

    VormaMenuBar bar(nullptr);
    QMenu *recent = bar.openRecentMenu();
    // The entries are built on aboutToShow; emitting it by hand fills the menu without showing it.
    emit recent->aboutToShow();
    // The four listed paths give three entries: the missing Gone.vrm is left out, and the two
    // Songs are told apart by their folders.
    QCOMPARE(entries(recent), (QStringList{QStringLiteral("Song \u2014 a"), QStringLiteral("Song \u2014 b"),
                                           QStringLiteral("Other"), QStringLiteral("-"),
                                           QStringLiteral("&Clear Menu")}));
    // Each entry's data holds the full path; entry 1 is the Song in folder b.
    QCOMPARE(recent->actions().at(1)->data().toString(), files.at(1));

    // Clearing empties the settings; the menu shows it the next time.
    recent->actions().last()->trigger();
    // The list is written as a QSettings array, whose size entry is gone once the list is empty.
    QVERIFY(!QSettings().contains(recentFilesKey() + QStringLiteral("/size")));
    emit recent->aboutToShow();
    // With no files the menu holds only Clear Menu, disabled, and no separator.
    QCOMPARE(entries(recent), QStringList{QStringLiteral("(&Clear Menu)")});
}

void TestMenuBar::recentMenuWithoutFiles()
{
    VormaMenuBar bar(nullptr);
    emit bar.openRecentMenu()->aboutToShow();
    QCOMPARE(entries(bar.openRecentMenu()), QStringList{QStringLiteral("(&Clear Menu)")});
}

void TestMenuBar::recentFileTexts_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("texts");
    // A shared base name gets its folder after an em dash, a name found once shows alone, only the
    // last suffix is dropped, and no paths give no texts.
    QTest::newRow("shared base name") << QStringList{"/x/a/Song.vrm", "/x/b/Song.vrm", "/x/Other.vrm"}
                                      << QStringList{"Song \u2014 a", "Song \u2014 b", "Other"};
    QTest::newRow("alone") << QStringList{"/x/b/Song.vrm", "/x/Other.vrm"} << QStringList{"Song", "Other"};
    QTest::newRow("dot in the name") << QStringList{"/x/Take.2.vrm"} << QStringList{"Take.2"};
    QTest::newRow("none") << QStringList() << QStringList();
}

void TestMenuBar::recentFileTexts()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, texts);
    QCOMPARE(VormaMenuBar::recentFileTexts(paths), texts);
}

void TestMenuBar::examplesMenu()
{
    {
        // The scope destroys this bar before the folder is made; "((Empty))" is a disabled
        // "(Empty)" entry.
        VormaMenuBar bar(nullptr);
        emit bar.openExampleMenu()->aboutToShow();
        QCOMPARE(entries(bar.openExampleMenu()), QStringList{QStringLiteral("((Empty))")});
    }

    QDir examples(VormaMenuBar::examplesFolder());
    // A folder named like a document and a .txt file are both left out: only Intro.vrm becomes an
    // entry.
    QVERIFY(examples.mkpath(QStringLiteral("Folder.vrm")));
    QVERIFY(writeFile(examples.filePath(QStringLiteral("Intro.vrm")), "x"));
    QVERIFY(writeFile(examples.filePath(QStringLiteral("Notes.txt")), "x"));
    VormaMenuBar bar(nullptr);
    QMenu *menu = bar.openExampleMenu();
    // The folder is read in the background.
    QTRY_VERIFY((emit menu->aboutToShow(), entries(menu) != QStringList{QStringLiteral("((Empty))")}));
    QCOMPARE(entries(menu), QStringList{QStringLiteral("Intro")});
    // The entry's data holds the example's full path.
    QCOMPARE(menu->actions().first()->data().toString(), examples.filePath(QStringLiteral("Intro.vrm")));
}

void TestMenuBar::manualEntryFollowsTheFile()
{
    {
        // Made before the manual exists, so the entry starts disabled.
        VormaMenuBar bar(nullptr);
        QVERIFY(!action(&bar, "actionManual")->isEnabled());
    }
    // A manual put there while the program runs is offered the next time the
    // menu opens, and one taken away is no longer.
    VormaMenuBar bar(nullptr);
    QVERIFY(writeFile(manualPath(), "%PDF-1.4"));
    // The help menu's aboutToShow checks for the file again, turning the entry on.
    emit menu(&bar, "helpMenu")->aboutToShow();
    QVERIFY(action(&bar, "actionManual")->isEnabled());
    // A bar made while the file exists has the entry enabled from the start, without aboutToShow.
    VormaMenuBar barMadeWithTheFile(nullptr);
    QVERIFY(action(&barMadeWithTheFile, "actionManual")->isEnabled());
    QVERIFY(QFile::remove(manualPath()));
    // Checked again after the removal, the same bar turns the entry off.
    emit menu(&bar, "helpMenu")->aboutToShow();
    QVERIFY(!action(&bar, "actionManual")->isEnabled());
}

VORMA_GUI_TEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
