/*
 * Tests the window's file commands: the texts of file error messages, the recent files list, save
 * and save as, failed saves and loads, boxes that block their window, invalid notes at save or
 * close, and the cleaning of control characters in pasted text. Dialogs and message boxes are
 * answered by helper answerers or by polling timers that act inside the boxes' own event loops.
 * Disk failures are made real by mounting a small or read-only file system in a private mount
 * namespace; where the right to mount is missing, a file size limit or folder permissions take its
 * place. Load failures are checked through the single box they show and the closing of the window
 * that tried to load.
 */
#include "QmdVorma/ApplicationSettingsKeys.h"
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/QmdVormaController.h"
#include "app/FileErrorMessage.h"
#include "app/VormaWindow.h"
#include "inspector/InspectDocForm.h"
#include "inspector/InspectInstrumentForm.h"
#include "inspector/Inspector.h"
#include "inspector/InstrumentsView.h"
#include "inspector/NotesEdit.h"

#include "FileSizeLimit.h"
#include "GuiTestMain.h"
#include "Mvc/MvcTestSupport.h"
#include "Qmd/QmdTestSupport.h"
#include "app/AppTestSupport.h"
#include "canvas/NetworkScene.h"
#include "canvas/NetworkView.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace Keys = QmdVorma::Keys;

namespace {

// A file that cannot be opened reads as empty, so a missing file compares equal to the empty
// content read before a first save.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Mounts made in a mount namespace of the test's thread alone, so that
// none reaches the machine's mounts and none outlives the test. They need
// the right to mount, which root has on CI; without it every call fails.
class PrivateMounts
{
public:
    // Computed once per process: the first call unshares the mount namespace and makes every mount
    // under "/" private, so that no later mount propagates out. Every later call returns the
    // cached result and never tries again.
    static bool available()
    {
        static const bool ok = ::unshare(CLONE_NEWNS) == 0
                               && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return ok;
    }

    static bool mountSmallDisk(const QString &folder, int kilobytes)
    {
        // 64 kilobytes gives the option text "size=64k".
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        return available()
               && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }

    static bool makeReadOnly(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        // A read-only bind mount takes two steps: the folder is bound onto itself, then that bind
        // is remounted read-only.
        return available() && ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0
               && ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

    // A lazy detach, which succeeds even while files under the folder are still open.
    static void unmount(const QString &folder) { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); }
};

} // namespace

// QtTest runs each private slot as a test, with init() before each one and the _data slots giving
// the rows.
class TestFileCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void errorTexts_data();
    void errorTexts();
    void recentFilesMoveToTheFrontAndKeepTen();
    void untitledSaveAsksForAName();
    void saveAsSavesUnderTheTypedName();
    void cancelledSaveAsEndsAPendingClose();
    void failedSaveKeepsWindowDocumentAndOldFile();
    void saveFailureNamesTheSystemsReason_data();
    void saveFailureNamesTheSystemsReason();
    void messagesAboutTheDocumentBlockItsWindow_data();
    void messagesAboutTheDocumentBlockItsWindow();
    void typedNotesTheDocumentCannotHoldAreAskedAbout_data();
    void typedNotesTheDocumentCannotHoldAreAskedAbout();
    void pastedControlCharactersSaveAndOpenAgain();
    void pastedDelAndC1ControlsAreCleanedButAFileKeepsThem();
    void loadStartsWithTheSelectionToolAndIsRecent();
    void failedLoadClosesOnlyItsWindow();
    void failedLoadSaysWhetherTheFileIsDamaged_data();
    void failedLoadSaysWhetherTheFileIsDamaged();

private:
    SettingsSandbox m_sandbox;
    QTemporaryDir m_dir;
};

void TestFileCommands::initTestCase()
{
    QVERIFY(m_sandbox.isReady());
    QVERIFY(m_dir.isValid());
    // A widget dialog, so the test can answer it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestFileCommands::init()
{
    // Each test starts with empty settings, the recent files list among them.
    m_sandbox.startFreshStore();
    // A box an earlier test left open would be taken for this test's.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            box->close();
    }
}

void TestFileCommands::errorTexts_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("informative");

    // Columns: whether the message is for a save, the file name, the QFile error, and the expected
    // main and informative texts.
    QTest::newRow("save, write error")
        << true << "/a/b/Net.vrm" << int(QFile::WriteError)
        << "The network could not be saved as \u201cNet.vrm\u201d. You may not have permission." << "";
    QTest::newRow("save, permissions") << true << "/x.vrm" << int(QFile::PermissionsError)
                                       << "The network could not be saved as \u201cx.vrm\u201d. You may not have "
                                          "permission."
                                       << "";
    QTest::newRow("save, resize error") << true << "/a/Net.vrm" << int(QFile::ResizeError)
                                        << "The network could not be saved as \u201cNet.vrm\u201d. An unknown error "
                                           "occurred."
                                        << "Code: 12";
    // A name without a folder is quoted as "Untitled", not as the name given.
    QTest::newRow("save, name without a folder")
        << true << "Net.vrm" << int(QFile::OpenError)
        << "The network could not be saved as \u201cUntitled\u201d. You may not have permission." << "";
    QTest::newRow("load, read error") << false << "/a/Net.vrm" << int(QFile::ReadError)
                                      << "The network \u201cNet.vrm\u201d could not be opened. You may not have "
                                         "permission."
                                      << "";
    // A name is quoted by its start and its end, the extension kept.
    QTest::newRow("save, a long name") << true << "/a/" + QString(1000, 'n') + ".vrm" << int(QFile::WriteError)
                                       << "The network could not be saved as \u201c" + QString(100, 'n') + "\u2026"
                                              + QString(95, 'n') + ".vrm\u201d. You may not have permission."
                                       << "";
    QTest::newRow("load, unknown") << false << "/a/Net.vrm" << int(QFile::FatalError)
                                   << "The network \u201cNet.vrm\u201d could not be opened. An unknown error "
                                      "occurred."
                                   << "Code: 3";
}

void TestFileCommands::errorTexts()
{
    QFETCH(bool, saving);
    QFETCH(QString, fileName);
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(QString, informative);

    // The error number from the table is turned back into QFile::FileError.
    const FileErrorMessage message = saving ? FileErrorMessage::forSave(fileName, QFile::FileError(error))
                                            : FileErrorMessage::forLoad(fileName, QFile::FileError(error));
    QCOMPARE(message.text, text);
    QCOMPARE(message.informativeText, informative);
}

void TestFileCommands::recentFilesMoveToTheFrontAndKeepTen()
{
    // Twelve names are added; the list keeps the ten newest, newest first, from 11 down to 2.
    for (int i = 0; i < 12; ++i)
        VormaWindow::addRecentFile(QStringLiteral("/n/%1.vrm").arg(i));
    QStringList recent = VormaWindow::recentFiles();
    QCOMPARE(recent.size(), 10);
    QCOMPARE(recent.first(), QStringLiteral("/n/11.vrm"));
    QCOMPARE(recent.last(), QStringLiteral("/n/2.vrm"));

    // Adding a name already listed moves it to the front without a second entry, and the list
    // stays at ten.
    VormaWindow::addRecentFile(QStringLiteral("/n/10.vrm"));
    recent = VormaWindow::recentFiles();
    QCOMPARE(recent.size(), 10);
    QCOMPARE(recent.mid(0, 2), (QStringList{"/n/10.vrm", "/n/11.vrm"}));
    QCOMPARE(recent.count(QStringLiteral("/n/10.vrm")), 1);

    // Names that differ only in case are kept as two entries.
    VormaWindow::addRecentFile(QStringLiteral("/N/10.vrm"));
    QCOMPARE(VormaWindow::recentFiles().mid(0, 2), (QStringList{"/N/10.vrm", "/n/10.vrm"}));

    // A relative name would point elsewhere from another working folder.
    VormaWindow::addRecentFile(QStringLiteral("rel.vrm"));
    // A relative name is stored made absolute against the current folder.
    QCOMPARE(VormaWindow::recentFiles().first(), QDir::current().absoluteFilePath(QStringLiteral("rel.vrm")));

    // A count edited by hand is read no further than the menu shows.
    QSettings().setValue(recentFilesKey() + QStringLiteral("/size"), 2147483647);
    // A stored count far past ten is read as ten, and adding a name still keeps ten with the new
    // one first.
    QCOMPARE(VormaWindow::recentFiles().size(), 10);
    VormaWindow::addRecentFile(QStringLiteral("/n/new.vrm"));
    QCOMPARE(VormaWindow::recentFiles().size(), 10);
    QCOMPARE(VormaWindow::recentFiles().first(), QStringLiteral("/n/new.vrm"));
}

void TestFileCommands::untitledSaveAsksForAName()
{
    VormaWindow window;
    settle();
    // A save with no file name goes through Save As, so the request to write open edits is emitted
    // once, the dialog opens once and proposes "Untitled.vrm".
    QSignalSpy requested(&window, &VormaWindow::openEditsWriteRequested);
    SaveAsAnswerer answerer;
    window.save();
    QCOMPARE(requested.size(), 1);
    QCOMPARE(answerer.dialogs, 1);
    QCOMPARE(QFileInfo(answerer.proposed).fileName(), QStringLiteral("Untitled.vrm"));
    // The dialog gives no file name, and the document still has none.
    QVERIFY(window.controller()->fileName().isEmpty());
}

void TestFileCommands::saveAsSavesUnderTheTypedName()
{
    const QString path = m_dir.filePath(QStringLiteral("typed"));
    VormaWindow window;
    window.controller()->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();
    SaveAsAnswerer answerer(path);
    window.saveAs();
    // The typed name is used as it stands; no extension is added.
    QCOMPARE(window.controller()->fileName(), path);
    QVERIFY(QFileInfo(path).isFile());
    QTRY_VERIFY(!window.isWindowModified());
    // A successful Save As puts the file at the front of the recent list.
    QCOMPARE(VormaWindow::recentFiles().value(0), path);

    // Saving again writes to the same file without asking.
    SaveAsAnswerer none;
    window.save();
    QCOMPARE(none.dialogs, 0);
}

void TestFileCommands::cancelledSaveAsEndsAPendingClose()
{
    VormaWindow window;
    window.show();
    window.controller()->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();
    {
        // The close prompt is answered with Save; the document has no file, so Save As opens and
        // is cancelled.
        MessageBoxAnswerer prompt(QMessageBox::Save);
        SaveAsAnswerer cancel;
        // The cancelled Save As refuses the close.
        QVERIFY(!window.close());
        QCOMPARE(cancel.dialogs, 1);
    }
    QVERIFY(window.isVisible());

    // A later save of its own does not close the window.
    SaveAsAnswerer choose(m_dir.filePath(QStringLiteral("later.vrm")));
    window.save();
    QTRY_VERIFY(!window.isWindowModified());
    QTest::qWait(20);
    // Waits a little so that a close still pending from before would have had time to happen.
    QVERIFY(window.isVisible());
}

void TestFileCommands::failedSaveKeepsWindowDocumentAndOldFile()
{
    QDir folder(m_dir.filePath(QStringLiteral("gone")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString path = folder.filePath(QStringLiteral("Net.vrm"));

    VormaWindow window;
    window.show();
    // The file is read straight after the request, so the save has written it by then.
    window.controller()->requestSave(path);
    const QByteArray saved = readAll(path);
    QVERIFY(!saved.isEmpty());

    // A save that fails leaves the file saved before as it was.
    window.controller()->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();
    const QString blocked = folder.filePath(QStringLiteral("Blocked.vrm"));
    // A folder named like the file makes the write fail.
    QVERIFY(folder.mkpath(QStringLiteral("Blocked.vrm")));
    {
        MessageBoxAnswerer ok;
        window.controller()->requestSave(blocked);
        // The failure shows one box, naming the file it could not write.
        QTRY_COMPARE(ok.texts.size(), 1);
        QVERIFY2(ok.texts.first().contains(QStringLiteral("\u201cBlocked.vrm\u201d")), qPrintable(ok.texts.first()));
    }
    QVERIFY(window.isWindowModified());
    // The modified flag stays set, and the file saved earlier is byte for byte as it was.
    QCOMPARE(readAll(path), saved);

    // A pending close that meets a failed save leaves the window open.
    QVERIFY(folder.removeRecursively());
    // Answers the close prompt with Save; removing the folder makes that save fail, so a second
    // box follows, naming the document's file.
    MessageBoxAnswerer answerer(QMessageBox::Save);
    QVERIFY(!window.close());
    QTRY_COMPARE(answerer.texts.size(), 2);
    QVERIFY2(answerer.texts.at(1).contains(QStringLiteral("\u201cNet.vrm\u201d")), qPrintable(answerer.texts.at(1)));
    // Switches the answer so the failure box is dismissed with Ok.
    answerer.setButton(QMessageBox::Ok);
    QTest::qWait(30);
    QVERIFY(window.isVisible());
    QVERIFY(window.isWindowModified());
    // The window, its changes and its file name all survive the failed save.
    QCOMPARE(window.controller()->fileName(), path);

    // The close that waited for it is gone: a good save keeps the window.
    QVERIFY(QDir().mkpath(folder.path()));
    window.save();
    QTRY_VERIFY(!window.isWindowModified());
    QTest::qWait(30);
    QVERIFY(window.isVisible());
}

// A save that fails says why in the system's words, not with a guess, and
// leaves the file saved before byte for byte and nothing beside it.
void TestFileCommands::saveFailureNamesTheSystemsReason_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("savedBefore");
    QTest::newRow("full disk") << "full disk" << true;
    QTest::newRow("read-only folder, a new file") << "read-only folder" << false;
    QTest::newRow("read-only folder, the file saved before") << "read-only folder" << true;
}

void TestFileCommands::saveFailureNamesTheSystemsReason()
{
    QFETCH(QString, place);
    QFETCH(bool, savedBefore);

    // A fresh folder for each row, so one row's mount or permissions cannot reach another's.
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("place-XXXXXX")));
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    const bool full = place == QLatin1String("full disk");
    bool mounted = false;
    if (full)
        mounted = PrivateMounts::mountSmallDisk(folder, 64);
    // The guard reads `mounted` by reference, so a mount made later in the read-only branch is
    // also undone; owner permissions are restored so the temporary folder can be removed.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            PrivateMounts::unmount(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    const QString path = QDir(folder).filePath(QStringLiteral("Net.vrm"));
    VormaWindow window;
    window.show();
    // Rows with a file saved before need a first good save, whose bytes are kept for the
    // comparison at the end.
    if (savedBefore) {
        window.controller()->requestSave(path);
        QTRY_VERIFY(!window.isWindowModified());
    }
    // Empty when nothing was saved before, since a missing file reads as empty.
    const QByteArray saved = readAll(path);

    QString reason;
    std::unique_ptr<FileSizeLimit> limit;
    if (full) {
        // Past the 64 KB the disk holds.
        window.controller()->requestSetData(Keys::Comment, QString(200000, QLatin1Char('x')));
        settle();
        if (mounted) {
            reason = QStringLiteral("No space left on device.");
        } else {
            // Without the right to mount, a file size limit fails the
            // writes the way a full disk does, with a reason of its own.
            limit = std::make_unique<FileSizeLimit>(rlim_t(65536));
            QVERIFY(limit->isSet());
            reason = QStringLiteral("File too large.");
        }
    } else {
        window.controller()->requestSetData(Keys::Title, QStringLiteral("Unsaved"));
        settle();
        // Root writes into a folder whatever its permission bits say, but
        // not into a file system mounted read-only.
        if (PrivateMounts::makeReadOnly(folder)) {
            mounted = true;
            reason = QStringLiteral("Read-only file system.");
        } else if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            reason = QStringLiteral("Permission denied.");
        } else {
            // As root with no read-only mount, nothing here can make the save fail.
            QSKIP("Root writes into any folder, and no read-only file system can be mounted here.");
        }
    }
    {
        MessageBoxAnswerer ok;
        window.controller()->requestSave(path);
        QTRY_COMPARE(ok.texts.size(), 1);
        // The message is the save text followed by the system's own reason for this row.
        QCOMPARE(ok.texts.first(), QStringLiteral("The network could not be saved as \u201cNet.vrm\u201d. ") + reason);
    }
    // The size limit is lifted once the save has failed, before the remaining checks.
    limit.reset();
    QVERIFY(window.isWindowModified());
    QCOMPARE(readAll(path), saved);
    // Hidden files are listed too, so a temporary file left beside the document would be caught.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             savedBefore ? QStringList{QStringLiteral("Net.vrm")} : QStringList());
}

namespace {

// What shows a box or dialog about the document.
enum BoxCause { SaveFailure, PasteRefused, ClosePrompt, UndoPastTheSave, InvalidNotesAtClose, InvalidNotesAtSave,
                SaveAsDialog };

// Types every key before the event loop runs, as a fast typist's keys (or
// a key held down) come: the document's answer to a valid text comes from
// the loop, after the keys that followed it, and must not take them back.
void typeInto(QWidget *widget, const QString &text)
{
    // Every key is sent first and the event loop runs only afterwards, in settle().
    QTest::keyClicks(widget, text);
    settle();
}

// Notes that do not parse, typed in the inspector for a new node.
bool typeInvalidNotes(VormaWindow &window)
{
    // The node is added three principals to the left of the origin.
    window.controller()->requestAddNode(QmdVorma::TickPoint(-3 * QmdVorma::TicksPerPrincipal, 0));
    Inspector *inspector = window.inspector();
    // The node's page of the inspector appears through the event loop; false if it never does.
    if (!runEventsUntil([inspector] { return inspector->stack()->currentIndex() == Inspector::NodePage; }))
        return false;
    NotesEdit *notes = inspector->nodeForm.noteListEdit;
    notes->setFocus();
    notes->selectAll();
    typeInto(notes, QStringLiteral("C4 ["));
    // True when the field still holds the invalid text as typed.
    return notes->fieldText() == QLatin1String("C4 [");
}

} // namespace

void TestFileCommands::messagesAboutTheDocumentBlockItsWindow_data()
{
    QTest::addColumn<int>("cause");
    QTest::newRow("save failure") << int(SaveFailure);
    QTest::newRow("paste refused") << int(PasteRefused);
    QTest::newRow("close prompt") << int(ClosePrompt);
    QTest::newRow("undo past the save") << int(UndoPastTheSave);
    QTest::newRow("invalid notes at close") << int(InvalidNotesAtClose);
    QTest::newRow("invalid notes at save") << int(InvalidNotesAtSave);
    QTest::newRow("save as") << int(SaveAsDialog);
}

// A box about the document is its window's, stands over it and blocks it,
// menus and canvas, until it is answered, and blocks no other window: one
// without a parent blocked nothing, and a click on the canvas under it
// added a node (answered, the question then undid that node).
void TestFileCommands::messagesAboutTheDocumentBlockItsWindow()
{
    QFETCH(int, cause);
    VormaWindow window;
    VormaWindow other;
    // Both windows use the node-and-edge tool, so an unblocked click on the canvas adds a node and
    // the test can count it.
    for (VormaWindow *each : {&window, &other}) {
        each->show();
        QVERIFY(QTest::qWaitForWindowExposed(each));
        each->controller()->requestSetData(Keys::Tool, int(NetworkView::NodeAndEdgeTool), QmdIndex(),
                                           QmdRequestOptions{Qmd::NoUndo, QString(), 0});
    }
    settle();
    QmdVormaController *c = window.controller();
    // A close prompt needs changes to ask about; an undo warning needs a save after them.
    if (cause == ClosePrompt || cause == UndoPastTheSave)
        c->requestAddNode(QmdVorma::TickPoint(0, 0));
    if (cause == UndoPastTheSave)
        c->requestSave(m_dir.filePath(QStringLiteral("Undone.vrm")));
    if (cause == InvalidNotesAtClose || cause == InvalidNotesAtSave)
        QVERIFY(typeInvalidNotes(window));
    settle();

    // Checked while it is open: some boxes wait in a loop of their own.
    QPointer<QDialog> box;
    bool answered = false;
    bool itsWindows = false;
    bool modal = false;
    bool menusBlocked = false;
    int addedUnder = -1;
    int addedBeside = -1;
    QTimer poll;
    // Runs every 10 ms, also inside a box's own event loop, and once it finds a visible message
    // box or file dialog records its parent, modality, the menu state and the effect of canvas
    // clicks on both windows, then answers it once.
    connect(&poll, &QTimer::timeout, &window, [&] {
        if (answered)
            return;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (dialog && dialog->isVisible()
                && (qobject_cast<QMessageBox *>(dialog) || qobject_cast<QFileDialog *>(dialog)))
                box = dialog;
        }
        if (!box)
            return;
        answered = true;
        // The box must be a window of its own whose parent is this document's window.
        itsWindows = box->isWindow() && box->parentWidget() == &window;
        modal = box->windowModality() == Qt::WindowModal;
        QMenuBar *bar = window.menuBar();
        // Blocked menus: the Save action and the whole edit menu are disabled while the box is
        // open.
        menusBlocked = !bar->findChild<QAction *>(QStringLiteral("actionSave"))->isEnabled()
                       && !bar->findChild<QMenu *>(QStringLiteral("editMenu"))->isEnabled();
        // A click under the box must add nothing, while the same click in the other window adds
        // one node.
        addedUnder = elementsAddedByClick(window);
        addedBeside = elementsAddedByClick(other);
        // Cancel, Don't Undo, Go Back: each leaves the document as it is.
        auto *message = qobject_cast<QMessageBox *>(box);
        QAbstractButton *leave = message ? message->escapeButton() : nullptr;
        // A box with no escape button is answered with its Ok button, and a dialog that is not a
        // message box is rejected.
        if (message && !leave)
            leave = message->button(QMessageBox::Ok);
        if (leave)
            leave->click();
        else
            box->reject();
    });
    poll.start(10);

    // Opens the box for this row; boxes that run their own loop are answered by the poll before
    // the call returns.
    switch (cause) {
    case SaveFailure: {
        const QString blocked = m_dir.filePath(QStringLiteral("Folder.vrm"));
        // A folder at the path makes the save fail.
        QVERIFY(QDir().mkpath(blocked));
        c->requestSave(blocked);
        break;
    }
    case PasteRefused: {
        auto *damaged = new QMimeData;
        damaged->setData(QStringLiteral("text/vorma-elements"), QByteArray("\x01 not a document"));
        QGuiApplication::clipboard()->setMimeData(damaged);
        window.paste();
        break;
    }
    case ClosePrompt:
    case InvalidNotesAtClose: QVERIFY(!window.close()); break;
    case UndoPastTheSave: window.undo(); break;
    case InvalidNotesAtSave: window.save(); break;
    case SaveAsDialog: window.saveAs(); break;
    }
    // Waits until the box has been answered and is gone or hidden.
    QVERIFY(runEventsUntil([&] { return answered && (!box || !box->isVisible()); }));
    QVERIFY(itsWindows);
    QVERIFY(modal);
    QVERIFY(menusBlocked);
    QCOMPARE(addedUnder, 0);
    QCOMPARE(addedBeside, 1);

    QVERIFY(!window.isBlockedByDialog());
    QVERIFY(window.menuBar()->findChild<QMenu *>(QStringLiteral("editMenu"))->isEnabled());
    // With the box gone the window takes clicks again: one click adds one node.
    QCOMPARE(elementsAddedByClick(window), 1);
}

void TestFileCommands::typedNotesTheDocumentCannotHoldAreAskedAbout_data()
{
    QTest::addColumn<bool>("closing");
    QTest::addColumn<bool>("goingBack");
    // Rows: whether the question comes from closing or from saving, and whether the answer goes
    // back to the notes or goes on without them.
    QTest::newRow("save, back to the notes") << false << true;
    QTest::newRow("save without them") << false << false;
    QTest::newRow("close, back to the notes") << true << true;
    QTest::newRow("close without them") << true << false;
}

// Notes that do not parse never reach the document, which keeps the last
// valid ones: Save wrote those, and closing dropped the typing, without a
// word. Now both ask first, and the user may go back to the notes.
void TestFileCommands::typedNotesTheDocumentCannotHoldAreAskedAbout()
{
    QFETCH(bool, closing);
    QFETCH(bool, goingBack);
    const QString path = m_dir.filePath(QStringLiteral("Typed.vrm"));
    VormaWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    // The window must be active so the notes field takes focus and the typed keys.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QmdVormaController *c = window.controller();
    // Saved first, so the question can name the file and the bytes on disk can be compared
    // afterwards.
    c->requestSave(path);
    const QByteArray saved = readAll(path);
    QVERIFY(!saved.isEmpty());
    QmdItemId node = 0;
    c->requestAddNode(QmdVorma::TickPoint(0, 0), {}, QmdRequestOptions(), &node);
    Inspector *inspector = window.inspector();
    QVERIFY(runEventsUntil([inspector] { return inspector->stack()->currentIndex() == Inspector::NodePage; }));
    NotesEdit *notes = inspector->nodeForm.noteListEdit;
    notes->setFocus();
    QVERIFY(runEventsUntil([notes] { return notes->hasFocus(); }));
    notes->selectAll();
    typeInto(notes, QStringLiteral("c4 e4 ["));
    // The document took the valid start of the typing, upper-cased: "c4 e4 [" gives "C4 E4 ", and
    // the open bracket stays in the field alone.
    QCOMPARE(c->elementData(node, Keys::Notes).toString(), QStringLiteral("C4 E4 "));

    QStringList asked;
    QTimer answer;
    // Answers each visible box on every tick: the button with the destructive role goes on without
    // the notes, and the escape button goes back to them.
    connect(&answer, &QTimer::timeout, &window, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            asked << box->text();
            QAbstractButton *without = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                    without = button;
            }
            // Past the question, the close prompt: its changes go.
            if (!without)
                box->button(QMessageBox::Discard)->click();
            else
                (goingBack ? box->escapeButton() : without)->click();
        }
    });
    answer.start(10);
    // A close that goes back to the notes is refused; one that goes on closes the window.
    if (closing)
        QCOMPARE(window.close(), !goingBack);
    else
        QTest::keyClick(notes, Qt::Key_S, Qt::ControlModifier);
    settle();

    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked.first(), QStringLiteral("The notes typed for the selected node are not valid notes, and the "
                                           "network \u201cTyped\u201d does not hold them."));
    // Closing without the notes asks twice, the notes question and then the close prompt, answered
    // Discard; every other row asks once.
    QCOMPARE(asked.size(), closing && !goingBack ? 2 : 1);
    if (goingBack) {
        QVERIFY(window.isVisible());
        // Going back returns focus to the notes field with the typing intact.
        QVERIFY(runEventsUntil([notes] { return QApplication::focusWidget() == notes; }));
        QCOMPARE(notes->fieldText(), QStringLiteral("C4 E4 ["));
    }
    const QByteArray file = readAll(path);
    // Going back or discarding at close leaves the file as first saved; saving without the notes
    // writes the last valid notes and never the bracket.
    if (goingBack || closing) {
        QCOMPARE(file, saved);
    } else {
        QVERIFY(file.contains("C4 E4 "));
        QVERIFY(!file.contains("C4 E4 ["));
    }
}

// Text pasted into a field of the inspector with characters that a file
// cannot hold (U+0001, a word processor's manual line break U+000B, a form
// feed) enters the document without them: it saves, and opens again with
// the text.
void TestFileCommands::pastedControlCharactersSaveAndOpenAgain()
{
    const QString path = m_dir.filePath(QStringLiteral("ring.vrm"));
    VormaWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.controller()->requestSave(path);
    QTRY_VERIFY(!window.isWindowModified());

    InspectDocForm &form = window.inspector()->documentForm;
    window.inspector()->transformToPage(Inspector::DocumentPage, true, false);
    form.tabWidget->setCurrentWidget(form.infoTab);
    QPlainTextEdit *comments = form.commentsEdit;
    comments->setFocus();
    QTRY_VERIFY(comments->hasFocus());
    QApplication::clipboard()->setText(QStringLiteral("abc") + QChar(0x01) + QStringLiteral("def") + QChar(0x0B)
                                       + QStringLiteral("ghi") + QChar(0x0C) + QStringLiteral("jkl"));
    QTest::keyClick(comments, Qt::Key_V, Qt::ControlModifier);
    form.titleEdit->setFocus(); // leaving the field commits it
    const QString clean = QStringLiteral("abcdef ghi jkl");
    // Both the document and the field show the cleaned text once the change has come back.
    QTRY_COMPARE(window.controller()->data(Keys::Comment).toString(), clean);
    QTRY_COMPARE(comments->toPlainText(), clean);

    {
        MessageBoxAnswerer ok;
        // The cleaned text saves without any message box.
        QTest::keyClick(form.titleEdit, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!window.isWindowModified());
        QTest::qWait(30);
        QCOMPARE(ok.texts, QStringList());
    }
    VormaWindow reopened;
    // A second window reading the file gets the same cleaned text.
    reopened.controller()->requestLoad(path);
    settle();
    QCOMPARE(reopened.controller()->data(Keys::Comment).toString(), clean);
}

// DEL and the C1 controls (U+007F to U+009F) come into a label pasted from
// another program and show as boxes: they go at paste as other controls do.
// A file may hold them, and a label read from one keeps them.
void TestFileCommands::pastedDelAndC1ControlsAreCleanedButAFileKeepsThem()
{
    const QString path = m_dir.filePath(QStringLiteral("labels.vrm"));
    // Set through the controller, not pasted, so the label is stored with U+0085 and U+007F as
    // they are.
    const QString stored = QStringLiteral("Keys") + QChar(0x85) + QStringLiteral("Pad") + QChar(0x7F);
    {
        VormaWindow window;
        window.controller()->requestAddInstrument();
        settle();
        const QmdItemId id = window.controller()->instrumentIds().value(0);
        window.controller()->requestSetData(Keys::Label, stored, window.controller()->instrumentIndex(id));
        window.controller()->requestSave(path);
        QTRY_VERIFY(!window.isWindowModified());
    }
    VormaWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QmdVormaController *c = window.controller();
    c->requestLoad(path);
    settle();
    const QmdItemId id = c->instrumentIds().value(0);
    // A label read from a file keeps its control characters.
    QCOMPARE(c->instrumentData(id, Keys::Label).toString(), stored);

    InstrumentsView *list = window.inspector()->instrumentForm.listView;
    // Selects the first instrument, so the instrument page edits its label.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    window.inspector()->transformToPage(Inspector::InstrumentPage, true, false);
    QLineEdit *label = window.inspector()->instrumentForm.labelEdit;
    label->setFocus();
    QTRY_VERIFY(label->hasFocus());
    label->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("Le") + QChar(0x7F) + QStringLiteral("ad") + QChar(0x85)
                                       + QStringLiteral("Synth") + QChar(0x80) + QChar(0x9F));
    QTest::keyClick(label, Qt::Key_V, Qt::ControlModifier);
    const QString clean = QStringLiteral("Lead Synth");
    QTRY_COMPARE(c->instrumentData(id, Keys::Label).toString(), clean);
    QTRY_COMPARE(label->text(), clean);
}

void TestFileCommands::loadStartsWithTheSelectionToolAndIsRecent()
{
    const QString path = m_dir.filePath(QStringLiteral("tool.vrm"));
    {
        VormaWindow writer;
        // Stores a tool number other than 0 in the saved file.
        writer.controller()->requestSetData(Keys::Tool, 3);
        writer.controller()->requestSave(path);
    }
    VormaWindow window;
    window.controller()->requestLoad(path);
    settle();
    // Loading sets the tool to 0 whatever the file holds, without an undo step.
    QCOMPARE(window.controller()->data(Keys::Tool).toInt(), 0);
    QVERIFY(!window.controller()->canUndo());
    QCOMPARE(VormaWindow::recentFiles().value(0), path);
}

void TestFileCommands::failedLoadClosesOnlyItsWindow()
{
    const QString path = m_dir.filePath(QStringLiteral("broken.vrm"));
    QVERIFY(writeFile(path, "no document"));
    VormaWindow other;
    other.show();
    QPointer<VormaWindow> window = new VormaWindow;
    // Deleted once it closes, so the guarded pointer turns null when the failed load closes the
    // window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    settle();
    // Catches the application quitting, which must not happen while another window is open.
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    MessageBoxAnswerer answerer;
    window->controller()->requestLoad(path);
    QTRY_VERIFY(window.isNull());
    // The box names the file that could not be loaded.
    QVERIFY(answerer.texts.join(QLatin1Char('\n')).contains(QStringLiteral("\u201cbroken.vrm\u201d")));
    QVERIFY(other.isVisible());
    QVERIFY(quitting.isEmpty());
}

void TestFileCommands::failedLoadSaysWhetherTheFileIsDamaged_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content"); // written to `path` unless null
    QTest::addColumn<QString>("text");

    const QString damaged = QStringLiteral("The network \u201c%1\u201d is not a valid Vorma document: ");
    // The bytes of a real 4 by 4 PNG image, standing for a file of another kind.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&png, "PNG");

    QTest::newRow("truncated")
        << m_dir.filePath(QStringLiteral("truncated.vrm"))
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n    <dict>\n"
                      "        <key>Tempo</key>")
        << damaged.arg(QStringLiteral("truncated.vrm")) + QStringLiteral("line 4, column 24: premature end of document.");
    QTest::newRow("picture") << m_dir.filePath(QStringLiteral("picture.vrm")) << png.data()
                             << damaged.arg(QStringLiteral("picture.vrm"))
            + QStringLiteral("line 1, column 0: encountered incorrectly encoded content.");
    // An empty array that is not null, so an empty file is written for this row.
    QTest::newRow("empty") << m_dir.filePath(QStringLiteral("empty.vrm")) << QByteArray("")
                           << damaged.arg(QStringLiteral("empty.vrm"))
            + QStringLiteral("line 1, column 0: premature end of document.");
    QTest::newRow("property list of no network")
        << m_dir.filePath(QStringLiteral("value.vrm")) << QByteArray("<plist version=\"1.0\"><integer>1</integer></plist>")
        << damaged.arg(QStringLiteral("value.vrm")) + QStringLiteral("the file holds no network.");
    // A character no document can hold never loads, not even written as a
    // reference: the reader refuses it, so no document comes to hold one.
    QTest::newRow("control character")
        << m_dir.filePath(QStringLiteral("control.vrm"))
        << QByteArray("<plist version=\"1.0\"><dict><key>ContainerType</key><string>StrDict</string>"
                      "<key>Comment</key><string>abc&#1;def</string></dict></plist>")
        << damaged.arg(QStringLiteral("control.vrm"))
               + QStringLiteral("line 1, column 108: invalid character reference.");

    // No file at all, refused before it is opened; a deep one refused where
    // its nesting passes the limit.
    QTest::newRow("folder") << m_dir.path() << QByteArray()
                            << damaged.arg(QFileInfo(m_dir.path()).fileName()) + QStringLiteral("it is a folder, not a file.");
    // A device that never ends is refused before reading begins.
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << QByteArray()
                                    << damaged.arg(QStringLiteral("zero"))
            + QStringLiteral("it is a device or a pipe, not a file.");
    // "<plist>" is 7 bytes and each "<array>" another 7, so the 257th array, one past 256 levels,
    // ends at column 7 + 257 × 7 = 1806.
    QTest::newRow("deep") << m_dir.filePath(QStringLiteral("deep.vrm"))
                          << "<plist>" + QByteArray("<array>").repeated(100000) + "</plist>"
                          << damaged.arg(QStringLiteral("deep.vrm"))
            + QStringLiteral("line 1, column 1806: arrays and dictionaries nest deeper than 256 levels.");
    // Read in full, the 250,000 references to a 4000-byte entity would expand to 1,000,000,000
    // bytes; the declaration is refused before any of them.
    QTest::newRow("declared entities")
        << m_dir.filePath(QStringLiteral("entities.vrm"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist [<!ENTITY e \"" + QByteArray(4000, 'x')
               + "\">]>\n<plist version=\"1.0\">\n<dict><key>ContainerType</key><string>StrDict</string>"
                 "<key>Comments</key><string>"
               + QByteArray("&e;").repeated(250000) + "</string></dict></plist>"
        << damaged.arg(QStringLiteral("entities.vrm"))
            + QStringLiteral("line 2, column 16: the document type declares markup of its own, which no property "
                             "list does.");

    // The box that quoted the name whole was laid out for minutes.
    QTest::newRow("an encoding name of 1 MB")
        << m_dir.filePath(QStringLiteral("encoding.vrm"))
        << "<?xml version=\"1.0\" encoding=\"" + QByteArray(1 << 20, 'x') + "\"?>\n<plist version=\"1.0\"/>"
        << damaged.arg(QStringLiteral("encoding.vrm")) + QStringLiteral("line 1, column 1048609: encoding ")
               + QString(91, 'x') + QChar(0x2026) + QString(84, 'x') + QStringLiteral(" is unsupported.");
    // Read as UTF-8, it was refused for a missing start tag.
    QTest::newRow("EBCDIC") << m_dir.filePath(QStringLiteral("ebcdic.vrm"))
                            << QByteArray::fromHex("4c6fa7949340a58599a28996957e7ff14bf07f6f6e")
                            << damaged.arg(QStringLiteral("ebcdic.vrm"))
            + QStringLiteral("line 1, column 0: the file is in EBCDIC, an encoding this program does not read.");

    // Unreadable even for root: this process's own memory opens but fails
    // at its first read.
    const QString unreadable = QStringLiteral("The network \u201c%1\u201d could not be opened. You may not have permission.");
    // The name shown is the last part of the path, "mem".
    QTest::newRow("read fails") << QStringLiteral("/proc/self/mem") << QByteArray() << unreadable.arg(QStringLiteral("mem"));
}

void TestFileCommands::failedLoadSaysWhetherTheFileIsDamaged()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    // Rows with null content load a path that already exists and is written by nothing here.
    if (!content.isNull())
        QVERIFY(writeFile(path, content));

    QPointer<VormaWindow> window = new VormaWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    settle();
    MessageBoxAnswerer answerer;
    window->controller()->requestLoad(path);
    // A failed load closes and deletes its window.
    QTRY_VERIFY(window.isNull());
    QCOMPARE(answerer.texts.size(), 1);
    // Exactly one box, with the row's expected text.
    QTEST(answerer.texts.first(), "text");
}

VORMA_GUI_TEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
