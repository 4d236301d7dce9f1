/*
 * The menu bar of one document window builds the File, Edit, View, Control, Tool and Help menus.
 * Entries that concern the whole program go to the application object, and entries that concern
 * one document go to the window or its controller. setVormaWindow is the hub: it drops the
 * connections to the previous window, connects the new window's controller signals and the
 * actions, enables every entry by whether the window exists and is not blocked by a dialog, and
 * reads the switch texts and the tool from the document's root data. The Edit entries act on the
 * widget being edited, which is the one recorded when the menu opened or the one that had the
 * keyboard before the bar took it; failing that, they act on the focused window. The Open Recent
 * and Open Example submenus are rebuilt each time they open.
 */
#include "app/VormaMenuBar.h"

#include "QmdVorma/ApplicationSettingsKeys.h"
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/QmdVormaController.h"
#include "QmdVorma/playback/AbstractSync.h"
#include "app/HelpLinks.h"
#include "app/ProductInfo.h"
#include "app/VormaApplication.h"
#include "app/VormaWindow.h"
#include "canvas/NetworkScene.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>

namespace Keys = QmdVorma::Keys;

namespace {

// Request options that keep a change out of the undo history; used here for the tool choice, which
// is written from the menu and also reset when the stored value is invalid.
QmdRequestOptions noUndo()
{
    QmdRequestOptions options;
    options.flags = Qmd::NoUndo;
    return options;
}

// The key text goes through the menu bar's translation context before it is parsed, so a
// translation can remap the key; the text uses the portable form, such as "Shift+Ctrl+P".
QKeySequence shortcut(const char *text)
{
    return QKeySequence(VormaMenuBar::tr(text));
}

// A spin box's text is edited in a line edit of its own, which never holds
// the focus itself, and a text box being edited on the canvas is a widget in
// the scene while the view holds the focus: the Edit entries mean their
// text, not the canvas.
QWidget *editTarget(QWidget *focus)
{
    // Only a NetworkScene has a text box editor; any other scene, or no open editor, falls through
    // to the checks below.
    if (auto *view = qobject_cast<QGraphicsView *>(focus)) {
        if (auto *scene = qobject_cast<NetworkScene *>(view->scene())) {
            if (QWidget *field = scene->textBoxEditorField())
                return field;
        }
    }
    // Only a direct child line edit is taken; if there is none, the spin box itself is returned.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus)) {
        if (auto *line = spin->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
            return line;
    }
    return focus;
}

// Deletes the selected text of the focused text field, or the character
// after its cursor, as the Delete key does there; in a read-only field, as
// there, nothing. False when no text field has the focus.
bool deleteInTextField(QWidget *focus)
{
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        if (!line->isReadOnly())
            line->del();
        return true;
    }
    // A generic lambda serves both text edit classes; a null argument means the cast did not
    // match, and the other class is tried.
    const auto deleteChar = [](auto *edit) {
        if (!edit)
            return false;
        if (edit->isReadOnly())
            return true;
        // textCursor() hands back a copy, so the edited cursor is written back; deleteChar removes
        // the selection when there is one, else the character after the cursor.
        QTextCursor cursor = edit->textCursor();
        cursor.deleteChar();
        edit->setTextCursor(cursor);
        return true;
    };
    // QPlainTextEdit is not derived from QTextEdit, so at most one of the two casts succeeds.
    return deleteChar(qobject_cast<QPlainTextEdit *>(focus)) || deleteChar(qobject_cast<QTextEdit *>(focus));
}

} // namespace

// The bar is parented to its window, so it is deleted with it.
VormaMenuBar::VormaMenuBar(VormaWindow *window)
    : QMenuBar(window)
{
    // An Escape out of a menu hands the keyboard from the menu to this bar:
    // the widget before the menu is still the one being edited.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Focus arriving from a menu is not recorded, so after an Escape out of a menu the
        // remembered widget stays the one from before the menu opened.
        if (now == this && old != this && !qobject_cast<QMenu *>(old))
            m_focusBeforeBar = old;
    });
    // The menus must exist before setVormaWindow runs, since it connects and enables their
    // actions.
    createMenus();
    setVormaWindow(window);
}

QString VormaMenuBar::examplesFolder()
{
    // The Examples folder beside the executable; cleanPath removes doubled separators and dot
    // segments.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/Examples"));
}

QAction *VormaMenuBar::addAction(QMenu *menu, const char *name, const QString &text, const QKeySequence &keys)
{
    // The object name lets the action be found by name; an empty key sequence leaves the action
    // without a shortcut.
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    if (!keys.isEmpty())
        action->setShortcut(keys);
    return action;
}

void VormaMenuBar::createMenus()
{
    // The model lists the examples folder in the background; the root index returned by
    // setRootPath is kept for updateOpenExampleMenu.
    m_examplesModel = new QFileSystemModel(this);
    m_examplesModel->setFilter(QDir::Files);
    m_examplesModel->setNameFilters({QStringLiteral("*.") + documentExtension()});
    // With disabling turned off, files that do not match the filter are hidden rather than shown
    // greyed, so each row is a document.
    m_examplesModel->setNameFilterDisables(false);
    m_examplesRootIndex = m_examplesModel->setRootPath(examplesFolder());

    createFileMenu();
    createEditMenu();
    createViewMenu();
    createControlMenu();
    createToolMenu();
    createHelpMenu();
    // Every menu's key presses pass through eventFilter first, for the Escape handling.
    for (QMenu *menu : {m_fileMenu, m_editMenu, m_viewMenu, m_controlMenu, m_toolMenu, m_helpMenu})
        menu->installEventFilter(this);
}

// An Escape out of one of the menus leaves the keyboard with this bar,
// which draws nothing to say it has it: letters typed next opened menus or
// were lost, and Space still played. The keyboard goes back to the widget
// it came from, as if no menu had opened.
bool VormaMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    // m_escapingMenu stops the re-sent event from being caught by this filter a second time.
    if (event->type() == QEvent::KeyPress && !m_escapingMenu && qobject_cast<QMenu *>(watched)
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
        {
            // The menu gets the Escape first and closes; the rollback clears the flag when the
            // block ends.
            const QScopedValueRollback<bool> escaping(m_escapingMenu, true);
            QCoreApplication::sendEvent(watched, event);
        }
        // Nothing more is needed unless the closed menu left the keyboard with the bar.
        if (hasFocus()) {
            // The bar's own way out of its keyboard mode, which knows where
            // the keyboard was.
            QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(this, &leave);
            // If the bar's own Escape handling still leaves it focused, the focus is dropped
            // outright.
            if (hasFocus())
                clearFocus();
        }
        // The original event is consumed, since it has already been delivered to the menu above.
        return true;
    }
    return QMenuBar::eventFilter(watched, event);
}

void VormaMenuBar::createFileMenu()
{
    VormaApplication *app = VormaApplication::instance();
    m_fileMenu = QMenuBar::addMenu(tr("&File"));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    QAction *newAction = addAction(m_fileMenu, "actionNew", tr("&New"), QKeySequence::New);
    QAction *openAction = addAction(m_fileMenu, "actionOpen", tr("&Open..."), QKeySequence::Open);
    m_openRecentMenu = m_fileMenu->addMenu(tr("Open &Recent"));
    m_openRecentMenu->setObjectName(QStringLiteral("openRecentMenu"));
    m_openExampleMenu = m_fileMenu->addMenu(tr("Open &Example"));
    m_openExampleMenu->setObjectName(QStringLiteral("openExampleMenu"));
    m_closeAction = addAction(m_fileMenu, "actionClose", tr("&Close"), QKeySequence::Close);
    m_fileMenu->addSeparator();
    m_saveAction = addAction(m_fileMenu, "actionSave", tr("&Save"), QKeySequence::Save);
    m_saveAsAction = addAction(m_fileMenu, "actionSaveAs", tr("Save &As..."), QKeySequence::SaveAs);
    // Called before any window is set: m_window is null, so both save entries start disabled.
    syncEnabledStateOfSaveActions();
    m_fileMenu->addSeparator();
    m_pageSetupAction = addAction(m_fileMenu, "actionPageSetup", tr("Page Set&up..."), shortcut("Shift+Ctrl+P"));
    m_printAction = addAction(m_fileMenu, "actionPrint", tr("&Print..."), QKeySequence::Print);
    m_fileMenu->addSeparator();
    QAction *exitAction = addAction(m_fileMenu, "actionExit", tr("E&xit"));
    // With no application object, the entries exist but are not connected.
    if (app) {
        connect(newAction, &QAction::triggered, app, &VormaApplication::newDocument);
        // qOverload<> picks the overload with no arguments, which shows the Open dialog.
        connect(openAction, &QAction::triggered, app, qOverload<>(&VormaApplication::openDocuments));
        connect(m_closeAction, &QAction::triggered, app, &VormaApplication::closeActiveWindow);
        connect(exitAction, &QAction::triggered, app, &VormaApplication::appQuit);
    }
    // The submenu is rebuilt on each show; its triggered signal catches every entry, including
    // Clear Menu, whose empty data is ignored in the slot.
    connect(m_openRecentMenu, &QMenu::aboutToShow, this, &VormaMenuBar::updateOpenRecentMenu);
    connect(m_openRecentMenu, &QMenu::triggered, this, &VormaMenuBar::onOpenFileActionTriggered);
    connect(m_openExampleMenu, &QMenu::aboutToShow, this, &VormaMenuBar::updateOpenExampleMenu);
    connect(m_openExampleMenu, &QMenu::triggered, this, &VormaMenuBar::onOpenExampleFileActionTriggered);
}

void VormaMenuBar::createEditMenu()
{
    m_editMenu = QMenuBar::addMenu(tr("&Edit"));
    m_editMenu->setObjectName(QStringLiteral("editMenu"));
    // The open menu takes the focus, and on some displays the window's
    // activation with it, which a text box's editor on the canvas does not
    // get back before the chosen entry acts: the entries act on what had
    // the focus when the menu opened.
    connect(m_editMenu, &QMenu::aboutToShow, this, [this] {
        // Cleared first because currentEditTarget returns the stored target when one is set; the
        // lookup then starts again from the present focus.
        m_menuEditTarget.clear();
        m_menuEditTarget = currentEditTarget();
    });
    connect(m_editMenu, &QMenu::aboutToHide, this, [this] {
        // The chosen entry acts after the menu has closed.
        QTimer::singleShot(0, this, [this] { m_menuEditTarget.clear(); });
    });
    m_undoAction = addAction(m_editMenu, "actionUndo", tr("&Undo"), QKeySequence::Undo);
    m_redoAction = addAction(m_editMenu, "actionRedo", tr("&Redo"), QKeySequence::Redo);
    m_editMenu->addSeparator();
    // The five text-editing entries; QT_TR_NOOP only marks their texts, and tr(entry.text)
    // translates them below.
    const struct
    {
        const char *name;
        const char *text;
        QKeySequence::StandardKey keys;
        void (VormaMenuBar::*slot)();
    } entries[] = {{"actionCut", QT_TR_NOOP("Cu&t"), QKeySequence::Cut, &VormaMenuBar::cut},
                   {"actionCopy", QT_TR_NOOP("&Copy"), QKeySequence::Copy, &VormaMenuBar::copy},
                   {"actionPaste", QT_TR_NOOP("&Paste"), QKeySequence::Paste, &VormaMenuBar::paste},
                   {"actionDelete", QT_TR_NOOP("&Delete"), QKeySequence::Delete, &VormaMenuBar::del},
                   {"actionSelectAll", QT_TR_NOOP("Select A&ll"), QKeySequence::SelectAll, &VormaMenuBar::selectAll}};
    for (const auto &entry : entries) {
        QAction *action = addAction(m_editMenu, entry.name, tr(entry.text), entry.keys);
        // Each slot forwards to the edit target by method name through invokeEditAction.
        connect(action, &QAction::triggered, this, entry.slot);
        // m_editActions are enabled and disabled together in setVormaWindow.
        m_editActions << action;
    }
    m_editMenu->addSeparator();
    QAction *preferences = addAction(m_editMenu, "actionPreferences", tr("&Preferences..."));
    // PreferencesRole lets the platform move the entry into its own application menu where it has
    // one.
    preferences->setMenuRole(QAction::PreferencesRole);
    if (VormaApplication *app = VormaApplication::instance())
        connect(preferences, &QAction::triggered, app, &VormaApplication::showAppPrefs);
    // Preferences joins the edit entries, so it is disabled along with them when no usable window
    // is set.
    m_editActions << preferences;
}

void VormaMenuBar::createViewMenu()
{
    m_viewMenu = QMenuBar::addMenu(tr("&View"));
    m_viewMenu->setObjectName(QStringLiteral("viewMenu"));
    // Given as a key code rather than as translatable text.
    m_actualSizeAction = addAction(m_viewMenu, "actionActualSize", tr("Actual Size"), QKeySequence(Qt::CTRL | Qt::Key_0));
    m_zoomInAction = addAction(m_viewMenu, "actionZoomIn", tr("Zoom &In"));
    // setShortcuts takes every binding the platform has for zooming in, which may be more than
    // one.
    m_zoomInAction->setShortcuts(QKeySequence::ZoomIn);
    m_zoomOutAction = addAction(m_viewMenu, "actionZoomOut", tr("Zoom &Out"), QKeySequence::ZoomOut);
    m_viewMenu->addSeparator();
    // The switch entries start with no text; the setters below and setVormaWindow write it from
    // the document's state.
    m_showGridAction = addAction(m_viewMenu, "actionShowGrid", QString(), shortcut("Ctrl+'"));
    m_snapToGridAction = addAction(m_viewMenu, "actionSnapToGrid", QString(), shortcut("Shift+Ctrl+'"));
    m_viewMenu->addSeparator();
    m_showNodeCountersAction = addAction(m_viewMenu, "actionShowNodeCounters", QString(), shortcut("Shift+Ctrl+C"));
    m_showNodeLastNotesSentAction =
        addAction(m_viewMenu, "actionShowNodeLastNotesSent", QString(), shortcut("Shift+Ctrl+L"));
    m_viewMenu->addSeparator();
    m_showEdgeSignallingAction = addAction(m_viewMenu, "actionShowEdgeSignalling", QString(), shortcut("Shift+Ctrl+E"));
    m_viewMenu->addSeparator();
    // Once closed, the inspector comes back from here; its dock's own entry
    // sits only in the tool bar's context menu.
    m_inspectorAction = addAction(m_viewMenu, "actionInspector", QString());
    // Triggering the dock's own toggle action keeps that action's checked state in step with the
    // dock.
    connect(m_inspectorAction, &QAction::triggered, this, [this] {
        if (QDockWidget *dock = m_window ? m_window->inspectorDock() : nullptr)
            dock->toggleViewAction()->trigger();
    });
    // The dock may have been hidden before it was ever shown, which it does
    // not announce.
    connect(m_viewMenu, &QMenu::aboutToShow, this, &VormaMenuBar::syncInspectorActionText);
    // These are the off texts until a window's data has been read.
    setShowGridActionText(false);
    setSnapToGridActionText(false);
    setShowNodeCountersActionText(false);
    setShowNodeLastNotesSentActionText(false);
    setShowEdgeSignallingActionText(false);
}

void VormaMenuBar::createControlMenu()
{
    m_controlMenu = QMenuBar::addMenu(tr("&Control"));
    m_controlMenu->setObjectName(QStringLiteral("controlMenu"));
    m_gotoStartAction = addAction(m_controlMenu, "actionGotoStart", tr("Go to &Start"), shortcut("Ctrl+R"));
    m_controlMenu->addSeparator();
    // Space alone is the play shortcut; the text is set from the playback state.
    m_playPauseAction = addAction(m_controlMenu, "actionPlayPause", QString(), QKeySequence(Qt::Key_Space));
    m_midiTriggeringAction = addAction(m_controlMenu, "actionMidiTriggering", QString(), shortcut("Ctrl+T"));
    setPlayPauseActionText(false);
    setMidiTriggeringActionText(false);
}

void VormaMenuBar::createToolMenu()
{
    m_toolMenu = QMenuBar::addMenu(tr("&Tool"));
    m_toolMenu->setObjectName(QStringLiteral("toolMenu"));
    // With the group exclusive, checking one tool unchecks the others.
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    // Headings are disabled actions that serve only as section labels.
    const auto heading = [this](const QString &text) { m_toolMenu->addAction(text)->setEnabled(false); };
    const auto tool = [this, group](int number, const QString &text, const char *keys) {
        // The name is set right after from the number, for example "actionTool2".
        QAction *action = addAction(m_toolMenu, "", text, shortcut(keys));
        action->setObjectName(QStringLiteral("actionTool%1").arg(number));
        action->setCheckable(true);
        // The number is what onToolTriggered writes into the document's Tool key.
        action->setData(number);
        group->addAction(action);
        // m_toolActions maps each number from 0 to 4 to its action, for onItemsEffected to check
        // the stored tool.
        m_toolActions.insert(number, action);
    };
    heading(tr("General"));
    // The leading spaces indent the tools under their heading.
    tool(0, tr("   &Selection"), "Ctrl+1");
    tool(1, tr("   &Zoom"), "Ctrl+2");
    heading(tr("Elements"));
    tool(2, tr("   &Node && Edge"), "Ctrl+3");
    tool(3, tr("   &Voice Group"), "Ctrl+4");
    tool(4, tr("   &Text Box"), "Ctrl+5");
    connect(group, &QActionGroup::triggered, this, &VormaMenuBar::onToolTriggered);
}

void VormaMenuBar::createHelpMenu()
{
    VormaApplication *app = VormaApplication::instance();
    m_helpMenu = QMenuBar::addMenu(tr("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    QAction *manual = addAction(m_helpMenu, "actionManual", tr("Vorma &Manual"));
    m_helpMenu->addSeparator();
    QAction *website = addAction(m_helpMenu, "actionWebsite", tr("Vorma &Website"));
    QAction *community = addAction(m_helpMenu, "actionCommunity", tr("Vorma &Community"));
    QAction *support = addAction(m_helpMenu, "actionSupport", tr("Contact &Support"));
    m_helpMenu->addSeparator();
    QAction *about = addAction(m_helpMenu, "actionAbout", tr("&About Vorma"));
    // AboutRole lets the platform move the entry into its application menu.
    about->setMenuRole(QAction::AboutRole);
    // The manual is a file a build puts beside the program: without it the
    // entry would open nothing. Looked for again whenever the menu opens.
    const auto syncManual = [manual] {
        manual->setEnabled(HelpLinks::manualExists(QCoreApplication::applicationDirPath()));
    };
    syncManual();
    // The action is the context object, so the connection ends when the action is deleted.
    connect(m_helpMenu, &QMenu::aboutToShow, manual, syncManual);
    // A build that was given no address offers no entry that goes nowhere.
    website->setEnabled(!HelpLinks::websiteUrl(HelpLinks::configuredWebsite()).isEmpty());
    community->setEnabled(!HelpLinks::communityUrl(HelpLinks::configuredWebsite()).isEmpty());
    // The support address also takes the application id.
    support->setEnabled(!HelpLinks::supportUrl(HelpLinks::configuredSupportAddress(), applicationId()).isEmpty());
    if (app) {
        connect(manual, &QAction::triggered, app, &VormaApplication::openVormaManual);
        connect(website, &QAction::triggered, app, &VormaApplication::openVormaWebsiteUrl);
        connect(community, &QAction::triggered, app, &VormaApplication::openVormaCommunityUrl);
        connect(support, &QAction::triggered, app, &VormaApplication::openVormaSupportUrl);
        connect(about, &QAction::triggered, app, &VormaApplication::showAppAbout);
    }
}

bool VormaMenuBar::windowUsable() const
{
    // Every enabling rule in this file rests on this test: a window is set and no dialog blocks
    // it.
    return m_window && !m_window->isBlockedByDialog();
}

void VormaMenuBar::setVormaWindow(VormaWindow *window)
{
    // The old window's signals must stop driving this bar. The method is also called with the same
    // window to refresh it, which drops and remakes the same connections, so none is doubled.
    for (const QMetaObject::Connection &connection : qAsConst(m_windowConnections))
        disconnect(connection);
    m_windowConnections.clear();
    m_window = window;

    if (window) {
        QmdVormaController *c = window->controller();
        // Every connection made here is stored, so the next call can undo it.
        auto &k = m_windowConnections;
        k << connect(c, &QmdController::modelReset, this, &VormaMenuBar::onModelReset);
        k << connect(c, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsChanged),
                     this, &VormaMenuBar::onItemsEffected);
        k << connect(c, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdController::itemsRemoved),
                     this, &VormaMenuBar::onItemsEffected);
        // Automatic: the clock that follows MIDI emits this on a MIDI thread.
        k << connect(c, &QmdVormaController::playbackStateChanged, this, &VormaMenuBar::setPlayPauseActionText);
        k << connect(c, &QmdController::undoTextChanged, this, &VormaMenuBar::syncUndoActionText);
        k << connect(c, &QmdController::redoTextChanged, this, &VormaMenuBar::syncRedoActionText);
        k << connect(c, &QmdController::canUndoChanged, this, &VormaMenuBar::syncUndoRedoEnabled);
        k << connect(c, &QmdController::canRedoChanged, this, &VormaMenuBar::syncUndoRedoEnabled);

        const struct
        {
            QAction *action;
            QmdRequestId (QmdVormaController::*request)();
        } requests[] = {{m_showGridAction, &QmdVormaController::requestToggleShowGrid},
                        {m_snapToGridAction, &QmdVormaController::requestToggleSnapToGrid},
                        {m_showNodeCountersAction, &QmdVormaController::requestToggleShowNodeCounters},
                        {m_showNodeLastNotesSentAction, &QmdVormaController::requestToggleShowNodeLastNotesSent},
                        {m_showEdgeSignallingAction, &QmdVormaController::requestToggleShowEdgeSignalling},
                        {m_gotoStartAction, &QmdVormaController::requestGotoStart},
                        {m_playPauseAction, &QmdVormaController::requestTogglePlayback},
                        {m_midiTriggeringAction, &QmdVormaController::requestToggleMidiTriggering}};
        for (const auto &entry : requests) {
            const auto request = entry.request;
            // The controller and the member pointer are captured by value; the request id returned
            // is discarded.
            k << connect(entry.action, &QAction::triggered, c, [c, request] { (c->*request)(); });
        }

        const struct
        {
            QAction *action;
            void (VormaWindow::*slot)();
        } windowSlots[] = {{m_saveAction, &VormaWindow::save},
                           {m_saveAsAction, &VormaWindow::saveAs},
                           {m_pageSetupAction, &VormaWindow::pageSetup},
                           {m_printAction, &VormaWindow::print},
                           {m_undoAction, &VormaWindow::undo},
                           {m_redoAction, &VormaWindow::redo},
                           {m_actualSizeAction, &VormaWindow::zoomActualSize},
                           {m_zoomInAction, &VormaWindow::zoomIn},
                           {m_zoomOutAction, &VormaWindow::zoomOut}};
        for (const auto &entry : windowSlots)
            k << connect(entry.action, &QAction::triggered, window, entry.slot);
        k << connect(window, &VormaWindow::canZoomInChanged, this,
                     [this](bool can) { m_zoomInAction->setEnabled(windowUsable() && can); });
        k << connect(window, &VormaWindow::canZoomOutChanged, this,
                     [this](bool can) { m_zoomOutAction->setEnabled(windowUsable() && can); });
        k << connect(window, &VormaWindow::blockedByDialogChanged, this,
                     &VormaMenuBar::onVormaWindowBlockedByDialogChanged);
    }

    // With a null window this is false, and every entry below is disabled.
    const bool usable = windowUsable();
    m_closeAction->setEnabled(usable);
    syncEnabledStateOfSaveActions();
    m_pageSetupAction->setEnabled(usable);
    m_printAction->setEnabled(usable);
    m_editMenu->setEnabled(usable);
    // The entries follow their menu, so their shortcuts do too.
    for (QAction *action : qAsConst(m_editActions))
        action->setEnabled(usable);
    syncUndoActionText();
    syncRedoActionText();
    syncUndoRedoEnabled();
    m_actualSizeAction->setEnabled(usable);
    // The && short-circuits, so a null window is never dereferenced.
    m_zoomInAction->setEnabled(usable && window->canZoomIn());
    m_zoomOutAction->setEnabled(usable && window->canZoomOut());
    for (QAction *action : {m_showGridAction, m_snapToGridAction, m_showNodeCountersAction,
                            m_showNodeLastNotesSentAction, m_showEdgeSignallingAction, m_inspectorAction})
        action->setEnabled(usable);
    syncInspectorActionText();
    m_controlMenu->setEnabled(usable);
    for (QAction *action : {m_gotoStartAction, m_playPauseAction, m_midiTriggeringAction})
        action->setEnabled(usable);
    m_toolMenu->setEnabled(usable);
    for (QAction *action : qAsConst(m_toolActions))
        action->setEnabled(usable);

    // Every text is reset to its off state first; with a window, the real values are read just
    // below.
    setShowGridActionText(false);
    setSnapToGridActionText(false);
    setShowNodeCountersActionText(false);
    setShowNodeLastNotesSentActionText(false);
    setShowEdgeSignallingActionText(false);
    setPlayPauseActionText(false);
    setMidiTriggeringActionText(false);

    if (window) {
        // All the keys are passed as if they had changed, so each switch is read from the root and
        // the tool is checked.
        onItemsEffected(QmdIndex(), {Keys::ShowGrid, Keys::SnapToGrid, Keys::ShowNodeCounters,
                                     Keys::ShowNodeLastNotesSent, Keys::ShowEdgeSignalling,
                                     Keys::MidiTriggeringEnabled, Keys::Tool});
        // The controller signal only reports changes, so the present state is asked of the sync
        // object, when there is one.
        if (AbstractSync *sync = window->controller()->sync())
            setPlayPauseActionText(sync->isPlaying());
    }
}

void VormaMenuBar::onModelReset()
{
    // A reset may change every value, so the whole binding is rebuilt.
    setVormaWindow(m_window);
}

void VormaMenuBar::onVormaWindowBlockedByDialogChanged(bool)
{
    // Blocking changes usability, on which every enabled state depends.
    setVormaWindow(m_window);
}

void VormaMenuBar::onItemsEffected(const QmdIndex &parent, const QStringList &keys)
{
    // These settings live at the root; changes under any item (a non-empty parent index) are
    // ignored.
    if (!m_window || !(parent == QmdIndex()))
        return;
    QmdVormaController *c = m_window->controller();
    const struct
    {
        const QString &key;
        void (VormaMenuBar::*setText)(bool);
    } switches[] = {{Keys::ShowGrid, &VormaMenuBar::setShowGridActionText},
                    {Keys::SnapToGrid, &VormaMenuBar::setSnapToGridActionText},
                    {Keys::ShowNodeCounters, &VormaMenuBar::setShowNodeCountersActionText},
                    {Keys::ShowNodeLastNotesSent, &VormaMenuBar::setShowNodeLastNotesSentActionText},
                    {Keys::ShowEdgeSignalling, &VormaMenuBar::setShowEdgeSignallingActionText},
                    {Keys::MidiTriggeringEnabled, &VormaMenuBar::setMidiTriggeringActionText}};
    for (const auto &entry : switches) {
        if (keys.contains(entry.key))
            (this->*entry.setText)(c->data(entry.key).toBool());
    }
    if (keys.contains(Keys::Tool)) {
        bool ok = false;
        const uint tool = c->data(Keys::Tool).toUInt(&ok);
        // A tool that is not a number, or is above 4, has no action, and the document's tool is
        // reset to 0 (Selection) without undo. For example, a stored 7 converts with ok set to
        // true, but 7 > 4 gives a null action; a missing value fails the conversion.
        QAction *action = ok && tool <= 4 ? m_toolActions.value(int(tool)) : nullptr;
        if (action)
            action->setChecked(true);
        else
            c->requestSetData(Keys::Tool, 0, QmdIndex(), noUndo());
    }
}

void VormaMenuBar::onToolTriggered(QAction *action)
{
    // The action's data holds its tool number, 0 to 4.
    if (m_window)
        m_window->controller()->requestSetData(Keys::Tool, action->data(), QmdIndex(), noUndo());
}

void VormaMenuBar::syncEnabledStateOfSaveActions()
{
    const bool usable = windowUsable();
    m_saveAction->setEnabled(usable);
    m_saveAsAction->setEnabled(usable);
}

void VormaMenuBar::syncUndoActionText()
{
    // The undo text of the controller follows the menu word; for example, "Move" gives "&Undo
    // Move".
    m_undoAction->setText(m_window ? tr("&Undo") + QLatin1Char(' ') + m_window->controller()->undoText()
                                   : tr("&Undo"));
}

void VormaMenuBar::syncRedoActionText()
{
    m_redoAction->setText(m_window ? tr("&Redo") + QLatin1Char(' ') + m_window->controller()->redoText()
                                   : tr("&Redo"));
}

void VormaMenuBar::syncUndoRedoEnabled()
{
    const bool usable = windowUsable();
    // usable is false for a null window, so the controller is only reached when a window is set.
    m_undoAction->setEnabled(usable && m_window->controller()->canUndo());
    m_redoAction->setEnabled(usable && m_window->controller()->canRedo());
}

void VormaMenuBar::setShowGridActionText(bool on)
{
    m_showGridAction->setText(on ? tr("Hide &Grid") : tr("Show &Grid"));
}

void VormaMenuBar::setSnapToGridActionText(bool on)
{
    m_snapToGridAction->setText(on ? tr("Turn &Snap to Grid Off") : tr("Turn &Snap to Grid On"));
}

void VormaMenuBar::setShowNodeCountersActionText(bool on)
{
    m_showNodeCountersAction->setText(on ? tr("Hide Node &Counters") : tr("Show Node &Counters"));
}

void VormaMenuBar::setShowNodeLastNotesSentActionText(bool on)
{
    m_showNodeLastNotesSentAction->setText(on ? tr("Hide Node &Last Note(s) Sent")
                                              : tr("Show Node &Last Note(s) Sent"));
}

void VormaMenuBar::setShowEdgeSignallingActionText(bool on)
{
    m_showEdgeSignallingAction->setText(on ? tr("Hide &Edge Signalling") : tr("Show &Edge Signalling"));
}

void VormaMenuBar::setPlayPauseActionText(bool playing)
{
    m_playPauseAction->setText(playing ? tr("Pause") : tr("Play"));
}

void VormaMenuBar::setMidiTriggeringActionText(bool on)
{
    m_midiTriggeringAction->setText(on ? tr("Disable MIDI &Triggering") : tr("Enable MIDI &Triggering"));
}

void VormaMenuBar::syncInspectorActionText()
{
    const QDockWidget *dock = m_window ? m_window->inspectorDock() : nullptr;
    // isHidden does not depend on whether the window itself is on screen, so the text follows the
    // dock's own state.
    m_inspectorAction->setText(dock && !dock->isHidden() ? tr("Hide &Inspector") : tr("Show &Inspector"));
}

void VormaMenuBar::invokeEditAction(const char *method)
{
    // A menu bar holds the keyboard after Alt alone or an Escape out of a
    // menu, and has these slots itself: handing the command to it, or to a
    // widget whose slot comes back here, would call this without end. Such a
    // command goes to the window instead.
    static bool forwardingToFocus = false;
    // The meta-object lookup needs the full signature, for example "cut()".
    const QByteArray signature = QByteArray(method) + "()";
    QWidget *focus = currentEditTarget();
    // The command goes to the focus widget only if its class has a method of that name and the
    // widget is not a menu bar.
    if (focus && !forwardingToFocus && !qobject_cast<QMenuBar *>(focus)
        && focus->metaObject()->indexOfMethod(signature.constData()) >= 0) {
        // The flag is static and shared by every menu bar: a nested call that arrives while
        // forwarding skips the focus path. The rollback resets the flag when the call returns.
        const QScopedValueRollback<bool> forwarding(forwardingToFocus, true);
        // A direct call, so the edit happens before this method returns.
        QMetaObject::invokeMethod(focus, method, Qt::DirectConnection);
        return;
    }
    // The application's focus window, else this bar's own: without focus
    // tracking (no application object) the bar's window is the one typed in.
    VormaApplication *app = VormaApplication::instance();
    // The cast gives the conditional one common type; m_window may be null, and then nothing is
    // called.
    QObject *window = app && app->focusWindow() ? static_cast<QObject *>(app->focusWindow()) : m_window.data();
    if (window)
        QMetaObject::invokeMethod(window, method, Qt::DirectConnection);
}

QWidget *VormaMenuBar::currentEditTarget() const
{
    // Set only while the Edit menu is open, and until the event loop turns after it closes.
    if (m_menuEditTarget)
        return m_menuEditTarget;
    QWidget *focus = QApplication::focusWidget();
    // Alt, or an Escape out of a menu, gives this bar the keyboard for a
    // while; the widget it came from is what the user is editing.
    if (focus == this && m_focusBeforeBar)
        focus = m_focusBeforeBar;
    // A spin box or a canvas editor is resolved to the field that holds the text.
    return editTarget(focus);
}

void VormaMenuBar::cut()
{
    invokeEditAction("cut");
}

void VormaMenuBar::copy()
{
    invokeEditAction("copy");
}

void VormaMenuBar::paste()
{
    invokeEditAction("paste");
}

void VormaMenuBar::del()
{
    // The text fields have no del() slot for the command to find, yet their
    // text is what the user means, as with Cut, Copy and Paste.
    if (!deleteInTextField(currentEditTarget()))
        invokeEditAction("del");
}

void VormaMenuBar::selectAll()
{
    invokeEditAction("selectAll");
}

QStringList VormaMenuBar::recentFileTexts(const QStringList &existingPaths)
{
    // Counts by complete base name (the name without its last suffix) over the whole list, so a
    // name shared by two or more paths is told apart everywhere it appears.
    QHash<QString, int> baseNameCounts;
    for (const QString &path : existingPaths)
        ++baseNameCounts[QFileInfo(path).completeBaseName()];
    QStringList texts;
    for (const QString &path : existingPaths) {
        const QFileInfo info(path);
        QString text = info.completeBaseName();
        // For example, "Song" in folders "a" and "b" gives "Song — a" and "Song — b", while a lone
        // "Solo" stays bare; the separator is translated.
        if (baseNameCounts.value(text) > 1)
            text += tr(" \u2014 ") + QDir(info.path()).dirName();
        texts << text;
    }
    return texts;
}

void VormaMenuBar::updateOpenRecentMenu()
{
    // The menu is rebuilt on each show, so it reflects which files exist at that moment.
    m_openRecentMenu->clear();
    QStringList existing;
    for (const QString &path : VormaWindow::recentFiles()) {
        // Files gone since stay in the settings: a disk may come back.
        if (!path.isEmpty() && QFileInfo::exists(path))
            existing << path;
    }
    // The texts come back in the same order as existing, so the index i pairs each text with its
    // path.
    const QStringList texts = recentFileTexts(existing);
    QFileIconProvider icons;
    for (int i = 0; i < existing.size(); ++i) {
        const QFileInfo info(existing.at(i));
        QAction *action = m_openRecentMenu->addAction(icons.icon(info), texts.at(i));
        // The path in the data is what onOpenFileActionTriggered opens.
        action->setData(info.filePath());
    }
    if (!existing.isEmpty())
        m_openRecentMenu->addSeparator();
    QAction *clear = m_openRecentMenu->addAction(tr("&Clear Menu"));
    clear->setObjectName(QStringLiteral("actionClearRecent"));
    // Clear is disabled when nothing is listed, even if the settings still hold the paths of
    // missing files.
    clear->setEnabled(!existing.isEmpty());
    // clear() deletes the menu's own actions, and this connection with them, on the next rebuild.
    connect(clear, &QAction::triggered, this, &VormaMenuBar::clearOpenRecentMenu);
}

void VormaMenuBar::clearOpenRecentMenu()
{
    // A default QSettings uses the application's organisation and name; the whole list is removed,
    // and the menu shows the change the next time it opens.
    QSettings().remove(recentFilesKey());
}

void VormaMenuBar::onOpenFileActionTriggered(QAction *action)
{
    // A null action gives an empty path, which is ignored below.
    const QString path = action ? action->data().toString() : QString();
    VormaApplication *app = VormaApplication::instance();
    // "Clear Menu" carries no path.
    if (app && !path.isEmpty())
        app->openDocument(path, false);
}

void VormaMenuBar::updateOpenExampleMenu()
{
    m_openExampleMenu->clear();
    // rowCount may be zero while the model's background reading of the folder has not yet
    // finished.
    const int count = m_examplesModel->rowCount(m_examplesRootIndex);
    if (count == 0) {
        // A disabled placeholder, so the submenu is never empty.
        m_openExampleMenu->addAction(tr("(Empty)"))->setEnabled(false);
        return;
    }
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = m_examplesModel->index(row, 0, m_examplesRootIndex);
        const QString path = m_examplesModel->filePath(index);
        // Entries follow the model's row order and show the name without its last suffix.
        QAction *action = m_openExampleMenu->addAction(m_examplesModel->fileIcon(index),
                                                       QFileInfo(path).completeBaseName());
        // The full path in the data is what onOpenExampleFileActionTriggered opens.
        action->setData(path);
    }
}

void VormaMenuBar::onOpenExampleFileActionTriggered(QAction *action)
{
    const QString path = action ? action->data().toString() : QString();
    VormaApplication *app = VormaApplication::instance();
    // As a template: the example opens untitled and is never written.
    if (app && !path.isEmpty())
        app->openDocument(path, true);
}
