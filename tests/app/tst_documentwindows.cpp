// The application's windows and shared dialogs, with the application as the
// program makes it, started without documents.

#include "QmdVorma/ApplicationSettingsKeys.h"
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/QmdVormaController.h"
#include "app/HelpLinks.h"
#include "app/VormaApplication.h"
#include "app/VormaWindow.h"
#include "inspector/Inspector.h"
#include "widgets/ApplicationServices.h"

#include "GuiTestMain.h"
#include "Qmd/QmdTestSupport.h"
#include "app/AppTestSupport.h"
#include "app/PrivateSessionBus.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFontDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QAction>
#include <QPointer>
#include <QScopeGuard>
#include <QSplashScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

namespace Keys = QmdVorma::Keys;

namespace {

// The start's splash, which About shows again.
QSplashScreen *splashScreen()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *splash = qobject_cast<QSplashScreen *>(widget))
            return splash;
    }
    return nullptr;
}

// A client of a shared dialog: counts what it is handed.
class Client : public QObject
{
    Q_OBJECT

public:
    QList<QColor> colors;
    QList<QFont> fonts;

public slots:
    void takeColor(const QColor &color) { colors << color; }
    void takeFont(const QFont &font) { fonts << font; }
};

// Catches what the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    UrlCatcher()
    {
        for (const char *scheme : {"file", "http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char *scheme : {"file", "http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// Stands in for xdg-open, first in PATH for the whole run, so that no test
// starts the desktop's own opener. It notes what it is handed and exits as
// it is told.
class FakeXdgOpen
{
public:
    // Its folder goes first in PATH at once; exitWith() puts the program in.
    FakeXdgOpen()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        QDir(m_dir.path()).mkpath(QStringLiteral("empty"));
        qputenv("PATH", QFile::encodeName(path(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));
    }

    // Below 0: the program cannot even start.
    bool exitWith(int status)
    {
        QFile::remove(path(QStringLiteral("opened")));
        const QString program = path(QStringLiteral("bin/xdg-open"));
        const QByteArray script = (status < 0 ? "#!/nonexistent/sh\n" : "#!/bin/sh\n")
                                  + QByteArray("printf '%s\\n' \"$1\" >> '")
                                  + QFile::encodeName(path(QStringLiteral("opened"))) + "'\nexit "
                                  + QByteArray::number(status) + '\n';
        return writeFile(program, script)
               && QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList opened() const
    {
        QFile file(path(QStringLiteral("opened")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A PATH in which no xdg-open is found.
    QByteArray pathWithout() const { return QFile::encodeName(path(QStringLiteral("empty"))); }

private:
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
};

} // namespace

class TestDocumentWindows : public QObject
{
    Q_OBJECT

public:
    TestDocumentWindows(VormaApplication *app, const QString &folder)
        : m_app(app)
        , m_folder(folder)
    {
    }

private slots:
    void initTestCase();
    // A test that failed half-way leaves its many documents open: the next
    // would find them open already, and ask nothing.
    void cleanup() { closeManyDocuments(); }

    void editedStartUpWindowIsNotReused();
    void openingAnOpenDocumentOnlyActivatesIt_data();
    void openingAnOpenDocumentOnlyActivatesIt();
    void samePathTwiceInOneCallOpensOneWindow();
    void missingPathIsSkipped();
    void saveAllSavesEveryWindow();
    void cancelledOpenDialogStillStoresItsGeometry();
    void failedLastWindowLeavesAnUntitledOneThatIsReused_data();
    void failedLastWindowLeavesAnUntitledOneThatIsReused();
    void longListsOpenOnlyOnceTheUserSaysSo_data();
    void longListsOpenOnlyOnceTheUserSaysSo();
    void listHandedOverWhileAskingWaitsForTheAnswer();
    void laterStartsOfOneDocumentEachAreCountedTogether();
    void damagedDocumentsOfAListCanBeSkipped();
    void questionAboutALongListClosesTheSplash();
    void documentOpenedAsATemplateStartsWithTheSelectionTool();
    void windowsForDocumentsReadNoTemplate();
    void namesThatAreNotUtf8AreReported();
    void boxesAboutNoOneDocumentBlockEveryWindow_data();
    void boxesAboutNoOneDocumentBlockEveryWindow();

    void secondClientCutsOffTheFirst();
    void updateDoesNotCallTheClientBack();
    void fontDialogServesOneClientToo();

    void helpOpensTheManualBesideTheProgram_data();
    void helpOpensTheManualBesideTheProgram();
    void helpThatCannotOpenSaysWhatToOpenByHand_data();
    void helpThatCannotOpenSaysWhatToOpenByHand();
    void helpAddresses();
    void webAddressesAreHttpsOnly_data();
    void webAddressesAreHttpsOnly();
    void aboutShowsTheStartUpSplash();

    void exitAsksEveryWindowAndEndsTheLoop();

private:
    QString path(const QString &name) const { return QDir(m_folder).filePath(name); }
    // `count` copies of a document in a folder of their own.
    QStringList manyDocuments(int count) const;
    void closeManyDocuments();
    VormaWindow *windowOf(const QString &file) const;

    VormaApplication *m_app;
    QString m_folder;
    MessageBoxAnswerer m_answerer{QMessageBox::Ok};
    FakeXdgOpen m_xdgOpen;
};

VormaWindow *TestDocumentWindows::windowOf(const QString &file) const
{
    for (VormaWindow *window : m_app->windows()) {
        if (window->controller()->fileName() == file)
            return window;
    }
    return nullptr;
}

QStringList TestDocumentWindows::manyDocuments(int count) const
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << path(QStringLiteral("many/%1.vrm").arg(i));
        if (!QFile::exists(paths.last()))
            QFile::copy(path(QStringLiteral("a.vrm")), paths.last());
    }
    return paths;
}

void TestDocumentWindows::closeManyDocuments()
{
    const QList<VormaWindow *> windows = m_app->windows();
    for (VormaWindow *window : windows) {
        if (window->controller()->fileName().startsWith(path(QStringLiteral("many/"))))
            delete window;
    }
}

void TestDocumentWindows::initTestCase()
{
    QTRY_VERIFY(m_app->isUserInterfaceLoaded());
    settle();
    // Else a later folder in PATH may hold the desktop's own.
    QVERIFY(m_xdgOpen.exitWith(0));
    // Widget dialogs, so the test can answer them.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const QString every = QStringLiteral(VORMA_TEST_DATA_DIR "/vorma/every-key.vrm");
    QVERIFY(QDir(m_folder).mkpath(QStringLiteral("sub")));
    QVERIFY(QDir(m_folder).mkpath(QStringLiteral("many")));
    for (const char *name : {"a.vrm", "b.vrm", "c.vrm", "sub/d.vrm"})
        QVERIFY(QFile::copy(every, path(QLatin1String(name))));
    QVERIFY(writeFile(path(QStringLiteral("bad.vrm")), "not a network"));
}

void TestDocumentWindows::editedStartUpWindowIsNotReused()
{
    QCOMPARE(m_app->windows().size(), 1);
    VormaWindow *untitled = m_app->windows().first();
    QVERIFY(untitled->isMaximized());

    untitled->controller()->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();
    m_app->openDocument(path(QStringLiteral("a.vrm")));
    QCOMPARE(m_app->windows().size(), 2);
    QVERIFY(untitled->controller()->fileName().isEmpty());
    VormaWindow *opened = windowOf(path(QStringLiteral("a.vrm")));
    QVERIFY(opened);
    // Shown beside another window: not maximised.
    QVERIFY(opened->isVisible());
    QVERIFY(!opened->isMaximized());
}

void TestDocumentWindows::openingAnOpenDocumentOnlyActivatesIt_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("absolute") << path(QStringLiteral("a.vrm")) << false;
    QTest::newRow("relative") << QStringLiteral("a.vrm") << false;
    QTest::newRow("with dot segments") << QStringLiteral("sub/../a.vrm") << false;
    QTest::newRow("minimised window") << path(QStringLiteral("a.vrm")) << true;
}

void TestDocumentWindows::openingAnOpenDocumentOnlyActivatesIt()
{
    QFETCH(QString, given);
    QFETCH(bool, minimised);
    VormaWindow *window = windowOf(path(QStringLiteral("a.vrm")));
    QVERIFY(window);
    if (minimised) {
        window->showMinimized();
        QVERIFY(window->isMinimized());
    }
    const int windows = m_app->windows().size();
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_folder);
    m_app->openDocument(given);
    QDir::setCurrent(before);
    QCOMPARE(m_app->windows().size(), windows);
    QVERIFY(!window->isMinimized());
}

void TestDocumentWindows::samePathTwiceInOneCallOpensOneWindow()
{
    const int windows = m_app->windows().size();
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_folder);
    m_app->openDocuments({path(QStringLiteral("b.vrm")), QStringLiteral("b.vrm")});
    QDir::setCurrent(before);
    QCOMPARE(m_app->windows().size(), windows + 1);
    QVERIFY(windowOf(path(QStringLiteral("b.vrm"))));
}

void TestDocumentWindows::missingPathIsSkipped()
{
    const int windows = m_app->windows().size();
    const int reports = m_answerer.texts.size();
    m_app->openDocuments({path(QStringLiteral("missing.vrm"))});
    settle();
    QCOMPARE(m_app->windows().size(), windows);
    QCOMPARE(m_answerer.texts.size(), reports);
}

void TestDocumentWindows::saveAllSavesEveryWindow()
{
    VormaWindow *a = windowOf(path(QStringLiteral("a.vrm")));
    VormaWindow *b = windowOf(path(QStringLiteral("b.vrm")));
    QVERIFY(a && b);
    for (VormaWindow *window : {a, b})
        window->controller()->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();
    QVERIFY(!a->controller()->isAtCleanState() && !b->controller()->isAtCleanState());
    // The untitled window asks for a name; it is not given one.
    SaveAsAnswerer cancel;
    m_app->saveAllDocuments();
    settle();
    QCOMPARE(cancel.dialogs, 1);
    QVERIFY(a->controller()->isAtCleanState());
    QVERIFY(b->controller()->isAtCleanState());
}

void TestDocumentWindows::cancelledOpenDialogStillStoresItsGeometry()
{
    const int windows = m_app->windows().size();
    QSettings store;
    store.remove(openDialogGeometryKey());
    SaveAsAnswerer cancel;
    m_app->openDocuments();
    QCOMPARE(cancel.dialogs, 1);
    QCOMPARE(m_app->windows().size(), windows);
    QVERIFY(!store.value(openDialogGeometryKey()).toByteArray().isEmpty());
    QVERIFY(!store.value(openDialogStateKey()).toByteArray().isEmpty());
}

void TestDocumentWindows::failedLastWindowLeavesAnUntitledOneThatIsReused_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("clean") << false;
    // In its comments, and not yet written: a change all the same.
    QTest::newRow("typed in") << true;
}

void TestDocumentWindows::failedLastWindowLeavesAnUntitledOneThatIsReused()
{
    QFETCH(bool, typed);
    // Down to one window.
    while (m_app->windows().size() > 1)
        delete m_app->windows().last();
    QPointer<VormaWindow> last = m_app->windows().first();

    // The bad document gets a window of its own, which reports and goes as
    // soon as its report closes; with the last other window gone while the
    // report was open, an untitled one is left.
    const int reports = m_answerer.texts.size();
    QTimer::singleShot(0, last.data(), [&last] { delete last.data(); });
    m_app->openDocument(path(QStringLiteral("bad.vrm")));
    QCOMPARE(m_answerer.texts.size(), reports + 1);
    QVERIFY(last.isNull());
    QCOMPARE(m_app->windows().size(), 1);
    QPointer<VormaWindow> untitled = m_app->windows().first();
    QTRY_VERIFY(untitled->isVisible());
    QVERIFY(untitled->controller()->fileName().isEmpty());
    QVERIFY(untitled->isMaximized());

    if (typed) {
        InspectDocForm &form = untitled->inspector()->documentForm;
        QPlainTextEditPlus *comments = form.commentsEdit;
        untitled->inspector()->transformToPage(Inspector::DocumentPage, true, false);
        form.tabWidget->setCurrentWidget(form.infoTab);
        QTRY_VERIFY(comments->isVisible());
        QApplication::setActiveWindow(untitled);
        comments->setFocus();
        QTRY_VERIFY(comments->hasFocus());
        QTest::keyClicks(comments, QStringLiteral("typed"));
        m_app->openDocument(path(QStringLiteral("c.vrm")));
        QCOMPARE(m_app->windows().size(), 2);
        QVERIFY(untitled->controller()->fileName().isEmpty());
        QCOMPARE(untitled->controller()->data(Keys::Comment).toString(), QStringLiteral("typed"));
        return;
    }
    // Clean, it takes the next document in place of a new window.
    m_app->openDocument(path(QStringLiteral("c.vrm")));
    QCOMPARE(m_app->windows().size(), 1);
    QCOMPARE(m_app->windows().first(), untitled.data());
    QCOMPARE(untitled->controller()->fileName(), path(QStringLiteral("c.vrm")));
    // Only once: the next opens a window of its own.
    m_app->openDocument(path(QStringLiteral("sub/d.vrm")));
    QCOMPARE(m_app->windows().size(), 2);
}

// More documents than a user opens on purpose, from any source, are asked
// about once, before any opens; only new documents count.
void TestDocumentWindows::longListsOpenOnlyOnceTheUserSaysSo_data()
{
    QTest::addColumn<bool>("fromLaterStart");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("openBefore");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<int>("opened");
    const int most = VormaApplication::MaxDocumentsOpenedWithoutAsking;
    const QStringList question{QStringLiteral("Open %1 documents?").arg(most + 1)};
    const int cancel = QMessageBox::Cancel;
    const int open = QMessageBox::Open;
    QTest::newRow("cancelled") << false << most + 1 << 0 << cancel << question << 0;
    QTest::newRow("from a later start, cancelled") << true << most + 1 << 0 << cancel << question << 0;
    QTest::newRow("from a later start, opened") << true << most + 1 << 0 << open << question << most + 1;
    QTest::newRow("one of them open already") << false << most + 1 << 1 << cancel << QStringList() << most + 1;
}

void TestDocumentWindows::longListsOpenOnlyOnceTheUserSaysSo()
{
    QFETCH(bool, fromLaterStart);
    QFETCH(int, count);
    QFETCH(int, openBefore);
    QFETCH(int, answer);
    QFETCH(QStringList, questions);
    QFETCH(int, opened);
    const QStringList paths = manyDocuments(count);
    m_app->openDocuments(paths.mid(0, openBefore));
    MessageBoxAnswerer answerer{QMessageBox::StandardButton(answer)};
    if (fromLaterStart) {
        m_app->onActivateRequested(QStringList{QCoreApplication::applicationFilePath()} + paths, m_folder);
        settle();
    } else {
        m_app->openDocuments(paths);
    }
    QCOMPARE(answerer.texts, questions);
    int open = 0;
    for (const QString &file : paths)
        open += windowOf(file) ? 1 : 0;
    QCOMPARE(open, opened);
    closeManyDocuments();
}

// A list handed over while the question about another waits is opened
// after the answer, not beneath the question.
void TestDocumentWindows::listHandedOverWhileAskingWaitsForTheAnswer()
{
    const QStringList many = manyDocuments(VormaApplication::MaxDocumentsOpenedWithoutAsking + 1);
    const QString late = path(QStringLiteral("late.vrm"));
    QVERIFY(QFile::copy(path(QStringLiteral("a.vrm")), late));
    int polls = 0;
    bool openedBeneath = true;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->text().startsWith(QLatin1String("Open ")))
            return;
        if (polls++ == 0) {
            m_app->onActivateRequested({QCoreApplication::applicationFilePath(), late}, m_folder);
        } else if (polls == 5) {
            openedBeneath = windowOf(late) != nullptr;
            box->button(QMessageBox::Cancel)->click();
        }
    });
    poll.start(10);
    m_app->openDocuments(many);
    QCOMPARE(polls, 5);
    QVERIFY(!openedBeneath);
    QVERIFY(windowOf(late));
    for (const QString &file : many)
        QVERIFY(!windowOf(file));
    delete windowOf(late);
}

// Later starts of one document each, as a file manager or a script hands
// over a long selection, count together: the start past the bound asks,
// and the answer holds for those that came meanwhile.
void TestDocumentWindows::laterStartsOfOneDocumentEachAreCountedTogether()
{
    const int most = VormaApplication::MaxDocumentsOpenedWithoutAsking;
    const QStringList paths = manyDocuments(most + 3);
    MessageBoxAnswerer cancel{QMessageBox::Cancel};
    for (const QString &file : paths)
        m_app->onActivateRequested({QCoreApplication::applicationFilePath(), file}, m_folder);
    settle();
    QCOMPARE(cancel.texts.size(), 1);
    QVERIFY2(cancel.texts.first().startsWith(QLatin1String("Open ")), qPrintable(cancel.texts.first()));
    // Those before the question open, none from it on.
    int open = 0;
    while (open < paths.size() && windowOf(paths.at(open)))
        ++open;
    QVERIFY2(open <= most, qPrintable(QString::number(open)));
    for (int i = open; i < paths.size(); ++i)
        QVERIFY(!windowOf(paths.at(i)));
    closeManyDocuments();
}

// The damaged documents of a list: the first few reported one by one, then
// the offer to skip the others, which are named together at the end. Each
// failed window goes as soon as its report closes.
void TestDocumentWindows::damagedDocumentsOfAListCanBeSkipped()
{
    const int told = VormaApplication::DamagedDocumentsToldOneByOne;
    QStringList damaged;
    for (int i = 0; i < told + 3; ++i) {
        damaged << path(QStringLiteral("damaged%1.vrm").arg(i));
        QVERIFY(writeFile(damaged.last(), "not a network"));
    }
    const int windows = m_app->windows().size();
    int mostWindows = 0;
    // The shared answerer records each box and clicks none; this answers a
    // box once it is recorded: skip where offered, else OK.
    m_answerer.setButton(QMessageBox::NoToAll);
    const int reports = m_answerer.texts.size();
    int answered = 0;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || m_answerer.texts.size() <= reports + answered)
            return;
        ++answered;
        mostWindows = std::max(mostWindows, int(m_app->windows().size()));
        QAbstractButton *skip = box->button(QMessageBox::Ignore);
        (skip ? skip : box->button(QMessageBox::Ok))->click();
    });
    answer.start(10);
    m_app->openDocuments(damaged);
    m_answerer.setButton(QMessageBox::Ok);
    const QStringList texts = m_answerer.texts.mid(reports);
    QCOMPARE(texts.size(), told + 2);
    for (int i = 0; i <= told; ++i)
        QVERIFY2(texts.at(i).contains(QStringLiteral("\u201cdamaged%1.vrm\u201d").arg(i)), qPrintable(texts.at(i)));
    QCOMPARE(texts.last(), QStringLiteral("2 damaged documents were skipped:\n\n\u201cdamaged%1.vrm\u201d\n"
                                          "\u201cdamaged%2.vrm\u201d")
                               .arg(told + 1)
                               .arg(told + 2));
    QCOMPARE(mostWindows, windows + 1);
    QCOMPARE(m_app->windows().size(), windows);
}

// The question stands alone: over the splash, which still said what the
// start was doing, it read as part of a start that had not ended.
void TestDocumentWindows::questionAboutALongListClosesTheSplash()
{
    QSplashScreen *splash = splashScreen();
    QVERIFY(splash);
    m_app->showAppAbout();
    QVERIFY(splash->isVisible());
    bool asked = false;
    bool splashShown = true;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->text().startsWith(QLatin1String("Open ")))
            return;
        asked = true;
        splashShown = splash->isVisible();
        box->button(QMessageBox::Cancel)->click();
    });
    poll.start(10);
    m_app->openDocuments(manyDocuments(VormaApplication::MaxDocumentsOpenedWithoutAsking + 1));
    QVERIFY(asked);
    QVERIFY(!splashShown);
}

// As an example opens: untitled, and looked at before it is changed.
void TestDocumentWindows::documentOpenedAsATemplateStartsWithTheSelectionTool()
{
    const QString example = path(QStringLiteral("example.vrm"));
    QVERIFY(writeFile(example, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>ContainerType</key><string>StrDict</string><key>Title</key><string>An Example</string></dict></plist>
)"));
    m_app->openDocument(example, true);
    settle();
    VormaWindow *opened = nullptr;
    for (VormaWindow *window : m_app->windows()) {
        if (window->controller()->data(Keys::Title).toString() == QLatin1String("An Example"))
            opened = window;
    }
    QVERIFY(opened);
    QVERIFY(opened->controller()->fileName().isEmpty());
    QCOMPARE(opened->controller()->data(Keys::Tool).toInt(), 0);
    QVERIFY(opened->toolChooserForm().selectionTool->defaultAction()->isChecked());
    delete opened;
}

// A large template would cost a window made for a document its whole load
// for nothing; a damaged one is therefore told of only when a new document
// starts from it.
void TestDocumentWindows::windowsForDocumentsReadNoTemplate()
{
    const QString damaged = path(QStringLiteral("damaged-template.vrm"));
    QVERIFY(writeFile(damaged, "<plist><dict>"));
    QSettings().setValue(templateFileKey(), damaged);
    const QString document = path(QStringLiteral("e.vrm"));
    QVERIFY(QFile::copy(path(QStringLiteral("a.vrm")), document));
    const QList<VormaWindow *> before = m_app->windows();
    const int reports = m_answerer.texts.size();

    for (bool asTemplate : {false, true})
        m_app->openDocument(document, asTemplate);
    QTest::qWait(50);
    QCOMPARE(m_answerer.texts.size(), reports);
    QVERIFY(windowOf(document));

    m_app->newDocument();
    QTRY_COMPARE(m_answerer.texts.size(), reports + 1);
    QVERIFY2(m_answerer.texts.last().contains(QStringLiteral("damaged-template.vrm")),
             qPrintable(m_answerer.texts.last()));
    QSettings().remove(templateFileKey());
    for (VormaWindow *window : m_app->windows()) {
        if (!before.contains(window))
            delete window;
    }
}

// Qt reads file names as UTF-8, so a name that is not can name no file it
// opens: it is named to the user as it arrived, with U+FFFD for each byte it
// could not read, and the other documents open.
void TestDocumentWindows::namesThatAreNotUtf8AreReported()
{
    const QByteArray raw = QFile::encodeName(m_folder) + "/caf\xe9.vrm";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QVERIFY(::write(fd, "<plist/>", 8) == 8);
    QVERIFY(::close(fd) == 0);
    // As the command line and a later start hand it over.
    const QString name = QFile::decodeName(raw);
    QCOMPARE(name, path(QStringLiteral("caf\uFFFD.vrm")));

    const QString other = path(QStringLiteral("other.vrm"));
    QVERIFY(QFile::copy(path(QStringLiteral("a.vrm")), other));
    const int reports = m_answerer.texts.size();
    m_app->onActivateRequested({QCoreApplication::applicationFilePath(), name, other}, m_folder);
    QTRY_COMPARE(m_answerer.texts.size(), reports + 1);
    QVERIFY2(m_answerer.texts.last().contains(QStringLiteral("\u201c%1\u201d").arg(name)),
             qPrintable(m_answerer.texts.last()));
    QVERIFY(windowOf(other));
    QCOMPARE(::unlink(raw.constData()), 0);
}

void TestDocumentWindows::boxesAboutNoOneDocumentBlockEveryWindow_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("a long list handed over") << "list";
    QTest::newRow("a damaged document") << "damaged";
    QTest::newRow("a name that is not UTF-8") << "name";
    QTest::newRow("help that cannot open") << "help";
}

// A box about no one document (what was handed over, a help page) blocks
// every window until it is answered. Without a parent, one opened with
// open() blocked none.
void TestDocumentWindows::boxesAboutNoOneDocumentBlockEveryWindow()
{
    QFETCH(QString, cause);
    QPointer<VormaWindow> window = m_app->newDocument();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->controller()->requestSetData(Keys::Tool, int(NetworkView::NodeAndEdgeTool), QmdIndex(),
                                         QmdRequestOptions{Qmd::NoUndo, QString(), 0});
    settle();
    // The shared answerer records and clicks nothing; this answers once it
    // has looked.
    m_answerer.setButton(QMessageBox::NoToAll);
    const auto restore = qScopeGuard([this] {
        m_answerer.setButton(QMessageBox::Ok);
        QVERIFY(m_xdgOpen.exitWith(0));
    });
    bool answered = false;
    bool modal = false;
    int added = -1;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (answered || !box || !box->isVisible())
                continue;
            answered = true;
            modal = box->windowModality() == Qt::ApplicationModal;
            added = elementsAddedByClick(*window);
            box->button(box->button(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok)->click();
        }
    });
    poll.start(10);
    if (cause == QLatin1String("list")) {
        m_app->openDocuments(manyDocuments(VormaApplication::MaxDocumentsOpenedWithoutAsking + 1));
    } else if (cause == QLatin1String("damaged")) {
        m_app->openDocument(path(QStringLiteral("bad.vrm")));
    } else if (cause == QLatin1String("name")) {
        m_app->openDocuments({path(QStringLiteral("caf\uFFFD.vrm"))});
    } else {
        QVERIFY(m_xdgOpen.exitWith(3));
        m_app->openVormaManual();
    }
    QVERIFY(runEventsUntil([&] { return answered; }));
    QVERIFY(modal);
    QCOMPARE(added, 0);
    delete window;
}

void TestDocumentWindows::secondClientCutsOffTheFirst()
{
    auto *dialog = qobject_cast<QColorDialog *>(
        [] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QColorDialog *>(widget))
                    return widget;
            }
            return static_cast<QWidget *>(nullptr);
        }());
    QVERIFY(dialog);

    auto *first = new Client;
    Client second;
    ApplicationServices::connectColorDialog(first, SLOT(takeColor(QColor)));
    QCOMPARE(ApplicationServices::colorDialogClient(), static_cast<QObject *>(first));
    ApplicationServices::connectColorDialog(&second, SLOT(takeColor(QColor)));
    QCOMPARE(ApplicationServices::colorDialogClient(), static_cast<QObject *>(&second));
    dialog->setCurrentColor(Qt::red);
    QCOMPARE(first->colors.size(), 0);
    QCOMPARE(second.colors, QList<QColor>{QColor(Qt::red)});

    // The former client going away leaves the current one served.
    delete first;
    QCOMPARE(ApplicationServices::colorDialogClient(), static_cast<QObject *>(&second));
    dialog->setCurrentColor(Qt::blue);
    QCOMPARE(second.colors.size(), 2);

    // The current one going away leaves the dialog serving no one.
    {
        Client third;
        ApplicationServices::connectColorDialog(&third, SLOT(takeColor(QColor)));
    }
    QVERIFY(!ApplicationServices::colorDialogClient());
    dialog->setCurrentColor(Qt::green);
    QCOMPARE(second.colors.size(), 2);
}

void TestDocumentWindows::updateDoesNotCallTheClientBack()
{
    Client client;
    ApplicationServices::connectColorDialog(&client, SLOT(takeColor(QColor)));
    ApplicationServices::updateColorDialog(QColor(10, 20, 30, 40));
    QCOMPARE(client.colors.size(), 0);
    ApplicationServices::disconnectColorDialog();
    QVERIFY(!ApplicationServices::colorDialogClient());
}

void TestDocumentWindows::fontDialogServesOneClientToo()
{
    Client first;
    Client second;
    ApplicationServices::connectFontDialog(&first, SLOT(takeFont(QFont)));
    ApplicationServices::connectFontDialog(&second, SLOT(takeFont(QFont)));
    ApplicationServices::updateFontDialog(QFont(QStringLiteral("Serif"), 20));
    QCOMPARE(second.fonts.size(), 0);

    QVERIFY(!ApplicationServices::isFontDialogVisible());
    ApplicationServices::showFontDialog();
    QVERIFY(ApplicationServices::isFontDialogVisible());
    ApplicationServices::showFontDialog();
    QVERIFY(ApplicationServices::isFontDialogVisible());
    QFont font(QStringLiteral("Sans"), 11);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFontDialog *>(widget))
            dialog->setCurrentFont(font);
    }
    QCOMPARE(first.fonts.size(), 0);
    QVERIFY(!second.fonts.isEmpty());
    ApplicationServices::disconnectFontDialog();
}

void TestDocumentWindows::helpOpensTheManualBesideTheProgram_data()
{
    QTest::addColumn<bool>("xdgOpen");
    QTest::newRow("through xdg-open") << true;
    QTest::newRow("without xdg-open, through Qt") << false;
}

void TestDocumentWindows::helpOpensTheManualBesideTheProgram()
{
    QFETCH(bool, xdgOpen);
    UrlCatcher catcher;
    QVERIFY(m_xdgOpen.exitWith(0));
    const QByteArray path = qgetenv("PATH");
    const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
    if (!xdgOpen)
        qputenv("PATH", m_xdgOpen.pathWithout());
    QSignalSpy finished(m_app, &VormaApplication::helpUrlOpenFinished);
    const int shown = m_answerer.texts.size();

    m_app->openVormaManual();
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(finished.first().at(1).toBool());
    const QString manual = QCoreApplication::applicationDirPath() + QStringLiteral("/Vorma Manual.pdf");
    QCOMPARE(finished.first().at(0).toUrl(), QUrl::fromLocalFile(manual));
    if (xdgOpen) {
        QCOMPARE(m_xdgOpen.opened(), QStringList{manual});
        QCOMPARE(catcher.urls, QList<QUrl>());
    } else {
        QCOMPARE(m_xdgOpen.opened(), QStringList());
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(manual)});
    }
    // A box would be open by now; the answerer may not have seen it yet.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.cbegin(), windows.cend(), [](QWidget *widget) {
        return qobject_cast<QMessageBox *>(widget) && widget->isVisible();
    }));
    QCOMPARE(m_answerer.texts.size(), shown);

    // This build names no web site and no support address: nothing opens.
    m_app->openVormaWebsiteUrl();
    m_app->openVormaCommunityUrl();
    m_app->openVormaSupportUrl();
    if (HelpLinks::configuredWebsite().isEmpty() && HelpLinks::configuredSupportAddress().isEmpty())
        QCOMPARE(finished.size(), 1);
}

void TestDocumentWindows::helpThatCannotOpenSaysWhatToOpenByHand_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("named");
    // Null: the opener put in through setUrlOpener answers false.
    QTest::addColumn<QVariant>("xdgOpenExit");
    const QString manual =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/Vorma Manual.pdf"));
    const QUrl page(QStringLiteral("https://example.org/community/"));
    const QUrl mail(QStringLiteral("mailto:help@example.org?subject=Vorma%20Support"));
    const QString mailNamed = QStringLiteral("\u201chelp@example.org\u201d");
    // No address: the manual, from its menu entry.
    QTest::newRow("manual") << QUrl() << manual << QVariant();
    QTest::newRow("web page") << page << page.toString() << QVariant();
    QTest::newRow("mail") << mail << mailNamed << QVariant();
    // xdg-open's statuses: 2 file not found, 3 no program for it, 4 the
    // program failed.
    QTest::newRow("manual, xdg-open finds no program") << QUrl() << manual << QVariant(3);
    QTest::newRow("manual, xdg-open cannot start") << QUrl() << manual << QVariant(-1);
    QTest::newRow("web page, xdg-open finds no program") << page << page.toString() << QVariant(3);
    QTest::newRow("mail, xdg-open's program failed") << mail << mailNamed << QVariant(4);
}

// With no program for PDF files, web pages or mail, the desktop only says so
// on standard error.
void TestDocumentWindows::helpThatCannotOpenSaysWhatToOpenByHand()
{
    QFETCH(QUrl, url);
    QFETCH(QString, named);
    QFETCH(QVariant, xdgOpenExit);
    // Qt's own opener would report success here.
    UrlCatcher catcher;
    QList<QUrl> asked;
    if (xdgOpenExit.isNull()) {
        m_app->setUrlOpener([&asked](const QUrl &opened) {
            asked << opened;
            return false;
        });
    } else {
        QVERIFY(m_xdgOpen.exitWith(xdgOpenExit.toInt()));
    }
    const auto restore = qScopeGuard([this] { m_app->setUrlOpener({}); });
    QSignalSpy finished(m_app, &VormaApplication::helpUrlOpenFinished);
    const int shown = m_answerer.texts.size();
    if (url.isEmpty())
        m_app->openVormaManual();
    else
        m_app->openHelpUrl(url);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!finished.first().at(1).toBool());
    QCOMPARE(asked.size(), xdgOpenExit.isNull() ? 1 : 0);
    QCOMPARE(catcher.urls, QList<QUrl>());
    QTRY_COMPARE(m_answerer.texts.size(), shown + 1);
    QVERIFY2(m_answerer.texts.last().contains(named), qPrintable(m_answerer.texts.last()));
}

void TestDocumentWindows::helpAddresses()
{
    QCOMPARE(HelpLinks::manualUrl(QStringLiteral("/opt/my progs/bin/../vorma")).toLocalFile(),
             QStringLiteral("/opt/my progs/vorma/Vorma Manual.pdf"));
    QCOMPARE(HelpLinks::websiteUrl(QString()), QUrl());
    QCOMPARE(HelpLinks::communityUrl(QString()), QUrl());
    QCOMPARE(HelpLinks::supportUrl(QString(), QStringLiteral("x")), QUrl());
    QCOMPARE(HelpLinks::websiteUrl(QStringLiteral("https://example.org/")), QUrl(QStringLiteral("https://example.org/")));
    QCOMPARE(HelpLinks::communityUrl(QStringLiteral("https://example.org/home")),
             QUrl(QStringLiteral("https://example.org/community/")));
    const QUrl support =
        HelpLinks::supportUrl(QStringLiteral("help@example.org"), QStringLiteral("Vorma/2.1.0.7 (Linux; x86_64)"));
    QCOMPARE(support.scheme(), QStringLiteral("mailto"));
    QCOMPARE(support.path(), QStringLiteral("help@example.org"));
    // A mail program splitting the query at ';' or '&' still finds one subject.
    QCOMPARE(support.query(QUrl::FullyEncoded),
             QStringLiteral("subject=Vorma%2F2.1.0.7%20%28Linux%3B%20x86_64%29%20Support"));
}

void TestDocumentWindows::webAddressesAreHttpsOnly_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("taken");
    QTest::newRow("https") << QStringLiteral("https://example.org/") << true;
    QTest::newRow("https, upper-case scheme") << QStringLiteral(" HTTPS://example.org") << true;
    QTest::newRow("plain http") << QStringLiteral("http://example.org/") << false;
    QTest::newRow("plain http on the loopback") << QStringLiteral("http://127.0.0.1/") << false;
    QTest::newRow("ftp") << QStringLiteral("ftp://example.org/") << false;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("no scheme") << QStringLiteral("example.org") << false;
    QTest::newRow("https without host") << QStringLiteral("https:///community/") << false;
}

void TestDocumentWindows::webAddressesAreHttpsOnly()
{
    QFETCH(QString, configured);
    QFETCH(bool, taken);
    const QUrl home = HelpLinks::websiteUrl(configured);
    const QUrl community = HelpLinks::communityUrl(configured);
    QCOMPARE(!home.isEmpty(), taken);
    QCOMPARE(!community.isEmpty(), taken);
    if (taken) {
        QCOMPARE(home.scheme(), QStringLiteral("https"));
        QCOMPARE(community, QUrl(QStringLiteral("https://example.org/community/")));
    }
}

void TestDocumentWindows::aboutShowsTheStartUpSplash()
{
    QSplashScreen *splash = splashScreen();
    QVERIFY(splash);
    QTRY_VERIFY(!splash->isVisible());
    m_app->showAppAbout();
    QVERIFY(splash->isVisible());
    splash->hide();
    m_app->showAppAbout();
    QVERIFY(splash->isVisible());
    splash->hide();
}

void TestDocumentWindows::exitAsksEveryWindowAndEndsTheLoop()
{
    QVERIFY(m_app->windows().size() >= 2);
    VormaWindow *modified = m_app->windows().first();
    modified->controller()->requestAddNode(QmdVorma::TickPoint(0, 0));
    settle();

    // Cancelled: that window stays, and so does the program.
    m_answerer.setButton(QMessageBox::Cancel);
    m_app->appQuit();
    QTRY_COMPARE(m_app->windows().size(), 1);
    QCOMPARE(m_app->windows().first(), modified);

    // Discarded: the last window goes and the loop ends.
    m_answerer.setButton(QMessageBox::Discard);
    QTimer::singleShot(0, m_app, &VormaApplication::appQuit);
    // A guard on the work of closing a window: far above what it costs.
    const qint64 cpuAtStart = threadCpuMs();
    QTimer guard;
    connect(&guard, &QTimer::timeout, m_app, [this, cpuAtStart] {
        if (threadCpuMs() - cpuAtStart > 20000)
            m_app->exit(1);
    });
    guard.start(100);
    QCOMPARE(m_app->exec(), 0);
    QVERIFY(m_app->windows().isEmpty());
}

int main(int argc, char *argv[])
{
    runOnPrivateSessionBus(argc, argv);
    QTemporaryDir config;
    QTemporaryDir files;
    if (!config.isValid() || !files.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    char *appArgv[] = {argv[0], nullptr};
    int appArgc = 1;
    VORMA_TEST_LSAN_DISABLE();
    auto *app = new VormaApplication(appArgc, appArgv);
    VORMA_TEST_LSAN_ENABLE();
    app->setAttribute(Qt::AA_Use96Dpi, true);

    int result = 0;
    {
        TestDocumentWindows test(app, files.path());
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    delete app;
    return result;
}

#include "tst_documentwindows.moc"
