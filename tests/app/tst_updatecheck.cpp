/*
 * Exercises UpdateChecker against FakeUpdateServer, a loopback HTTP server that answers each
 * request with one canned response built by reply(). Each test makes a checker over a fresh INI
 * store and points it at the fake server with makeChecker. runCheck starts a check and waits until
 * it finishes or a message box is open; closeBox dismisses that box and confirms the checker is
 * idle. The cases cover which servers are accepted, the latest announced version kept in the
 * store, silent automatic checks versus manual ones that always answer, plain-text display of
 * server text, failure codes, timeouts, and checks ignored while one is pending.
 */
#include "app/UpdateChecker.h"
#include "GuiTestMain.h"

#include "QmdVorma/ApplicationSettingsKeys.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Application id the checker sends as its User-Agent. A reply naming it as the latest version
// means nothing new, and the store records it after the first automatic check.
const char RunningId[] = "Vorma/2.1.0.7 (Linux; x86_64)";

// Answers every request on 127.0.0.1 with one fixed response and counts
// the requests; nothing ever leaves the machine.
class FakeUpdateServer : public QTcpServer
{
public:
    // Bytes written back for every request; each test sets it before a check starts.
    QByteArray response;
    // Counts answered requests, so tests can prove a check sent nothing or exactly one request.
    int requests = 0;
    // Request bytes from all connections are appended here and never cleared, so startsWith in the
    // tests sees the first request.
    QByteArray lastRequest;

    FakeUpdateServer()
    {
        // Listens on a port the system picks on the loopback address; url() reads it back through
        // serverPort.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal may stand for
            // several.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    lastRequest += socket->readAll();
                    // Answers only once the blank line ending the header block has arrived.
                    if (!lastRequest.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write(response);
                    // Disconnects after the write, in line with the Connection: close header that
                    // reply() adds.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
};

// Builds a raw HTTP/1.1 response: the status line, the lastestVersion header only when `latest` is
// non-null, the heading header, and a Content-Length counted from `body`. For example, reply("200
// OK", RunningId, "Same", "") gives Content-Length: 0 and no body.
QByteArray reply(const QByteArray &status, const QByteArray &latest, const QByteArray &heading,
                 const QByteArray &body)
{
    QByteArray text = "HTTP/1.1 " + status + "\r\n";
    if (!latest.isNull())
        text += "lastestVersion: " + latest + "\r\n";
    text += "heading: " + heading + "\r\n";
    text += "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    return text;
}

} // namespace

class tst_UpdateCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Settings the checker reads and writes, kept in an INI file inside m_dir. init recreates and
    // clears it before each test, so a version remembered by one test is unseen by the next.
    QScopedPointer<QSettings> m_store;

    // Runs one check to its end: the reply gone, or a box open.
    QMessageBox *runCheck(UpdateChecker &checker, bool automatic)
    {
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkForUpdate(automatic);
        // A checker that sends nothing, such as one with no acceptable server, is not busy, and
        // nullptr comes back at once.
        if (!checker.isBusy())
            return nullptr;
        // The QTRY_ macro sits in a void lambda because on failure it returns with no value, which
        // a pointer-returning function cannot do. The test fails after 10 s with neither a finish
        // nor a box.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(finished.count() > 0 || checker.messageBox(), 10000); }();
        return checker.messageBox();
    }

    void closeBox(UpdateChecker &checker)
    {
        QMessageBox *box = checker.messageBox();
        QVERIFY(box);
        // done(Ok) closes the box as a button press would. The checker must then drop its box and
        // stop being busy.
        box->done(QMessageBox::Ok);
        QTRY_VERIFY(!checker.messageBox());
        QVERIFY(!checker.isBusy());
    }

    void makeChecker(UpdateChecker &checker, const FakeUpdateServer &server)
    {
        checker.setServer(server.url());
        checker.setApplicationId(QString::fromLatin1(RunningId));
        // Every check from a checker made here gives up after 3000 ms.
        checker.setTimeout(3000);
    }

private slots:
    void init()
    {
        m_store.reset(new QSettings(m_dir.filePath(QStringLiteral("store.ini")), QSettings::IniFormat));
        m_store->clear();
    }

    void serversAcceptedOrNot_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("https") << "https://updates.invalid" << true;
        QTest::newRow("plain http abroad") << "http://updates.invalid" << false;
        QTest::newRow("plain http loopback") << "http://127.0.0.1:8080" << true;
        QTest::newRow("plain http localhost") << "http://localhost" << true;
        QTest::newRow("plain http ipv6 loopback") << "http://[::1]:80" << true;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
    }

    void serversAcceptedOrNot()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(UpdateChecker::isAcceptableServer(QUrl(url)), accepted);
    }

    // A new checker has no usable server, and a plain-http server abroad does not make it
    // available. A check therefore never becomes busy, and the 50 ms wait gives any stray request
    // time to reach the fake server.
    void withoutAServerNothingIsSent()
    {
        FakeUpdateServer server;
        UpdateChecker checker(m_store.data());
        // The repository's build names no server.
        QVERIFY(!checker.isAvailable());
        checker.setServer(QUrl(QStringLiteral("http://updates.invalid")));
        QVERIFY(!checker.isAvailable());
        checker.checkForUpdate(false);
        QVERIFY(!checker.isBusy());
        QTest::qWait(50);
        QCOMPARE(server.requests, 0);
    }

    // Three checkers in turn share one store, the only state carried between them. The first hears
    // its own version, shows nothing and records it. The second hears 2.2 and shows the heading,
    // plus a tab, as the text and the body as the informative text. The third hears 2.2 again and
    // keeps quiet. Each one asks the server, hence three requests.
    void automaticCheckAnnouncesEachNewVersionOnce()
    {
        FakeUpdateServer server;
        server.response = reply("200 OK", RunningId, "Up to date", "Nothing new.");
        {
            UpdateChecker checker(m_store.data());
            makeChecker(checker, server);
            QVERIFY(!runCheck(checker, true));
            QCOMPARE(m_store->value(checkForUpdateLatestKnownVersionKey()).toString(), QString(RunningId));
            QVERIFY(server.lastRequest.contains(QByteArray("User-Agent: ") + RunningId));
            QVERIFY(server.lastRequest.startsWith("GET /cgi-bin/update_v1/check_for_update.cgi HTTP/1.1"));
        }

        server.response = reply("200 OK", "Vorma/2.2.0.0 (Linux; x86_64)", "Vorma 2.2 is out", "Get it now.");
        {
            UpdateChecker checker(m_store.data());
            makeChecker(checker, server);
            QMessageBox *box = runCheck(checker, true);
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Vorma 2.2 is out\t"));
            QCOMPARE(box->informativeText(), QStringLiteral("Get it now."));
            QCOMPARE(box->windowTitle(), QStringLiteral("Vorma Update"));
            closeBox(checker);
        }
        {
            // The next start hears the same news and keeps quiet.
            UpdateChecker checker(m_store.data());
            makeChecker(checker, server);
            QVERIFY(!runCheck(checker, true));
        }
        QCOMPARE(server.requests, 3);
    }

    // A manual check shows a box even when nothing is new, every time, and each check sends its
    // own request.
    void manualCheckAlwaysShowsTheAnswer()
    {
        FakeUpdateServer server;
        server.response = reply("200 OK", RunningId, "You have the latest version", "");
        UpdateChecker checker(m_store.data());
        makeChecker(checker, server);
        for (int i = 0; i < 2; ++i) {
            QMessageBox *box = runCheck(checker, false);
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("You have the latest version\t"));
            // About the program, not one window: it blocks them all (open()
            // made it modal to a parent it did not have, blocking none).
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            closeBox(checker);
        }
        QCOMPARE(server.requests, 2);
    }

    // Both the heading and the HTML body carry markup and must appear literally. Every non-empty
    // label in the box is required to use Qt::PlainText.
    void serverTextIsPlainText()
    {
        FakeUpdateServer server;
        const QByteArray html = "<html><body><a href=\"http://x.invalid\">click</a></body></html>";
        server.response = reply("200 OK", "Vorma/9", "<b>New</b>", html);
        UpdateChecker checker(m_store.data());
        makeChecker(checker, server);
        QMessageBox *box = runCheck(checker, false);
        QVERIFY(box);
        const auto labels = box->findChildren<QLabel *>();
        QStringList texts;
        for (QLabel *label : labels) {
            if (label->text().isEmpty())
                continue;
            QCOMPARE(label->textFormat(), Qt::PlainText);
            texts << label->text();
        }
        QVERIFY(texts.contains(QString::fromLatin1(html)));
        QVERIFY(texts.contains(QStringLiteral("<b>New</b>\t")));
        closeBox(checker);
    }

    // Expected code per failure. A redirect gives its HTTP status, and a 500 or a body beyond
    // MaxBodyBytes gives a QNetworkReply error. Bytes that are not HTTP, or a connection closed
    // with nothing sent, give -1, where only the message prefix is checked.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("code");
        QTest::newRow("redirect") << reply("302 Found", "Vorma/9", "Moved", "") << 302;
        QTest::newRow("server error") << reply("500 Internal Server Error", "Vorma/9", "Oops", "")
                                      << int(QNetworkReply::InternalServerError);
        QTest::newRow("garbage") << QByteArray("this is not HTTP\r\n\r\n") << -1;
        QTest::newRow("closed early") << QByteArray() << -1;
        QTest::newRow("huge body")
            << reply("200 OK", "Vorma/9", "Big", QByteArray(UpdateChecker::MaxBodyBytes + 10, 'x'))
            << int(QNetworkReply::OperationCanceledError);
    }

    // Each response fails twice: first automatically, in silence and with no version stored, then
    // manually with a box that reports the failure and its code. While that box is open, a further
    // manual check keeps the same box.
    void failures()
    {
        QFETCH(QByteArray, response);
        QFETCH(int, code);
        FakeUpdateServer server;
        server.response = response;
        UpdateChecker checker(m_store.data());
        makeChecker(checker, server);

        // An automatic check fails in silence and leaves the store alone.
        QVERIFY(!runCheck(checker, true));
        QVERIFY(!checker.isBusy());
        QVERIFY(!m_store->contains(checkForUpdateLatestKnownVersionKey()));

        QMessageBox *box = runCheck(checker, false);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Vorma update check failed\t"));
        QVERIFY(box->informativeText().startsWith(
            QStringLiteral("Please check you network configuration and try again.\n\nCode: ")));
        if (code >= 0)
            QVERIFY(box->informativeText().endsWith(QStringLiteral("Code: %1").arg(code)));
        // The next check waits for the box.
        checker.checkForUpdate(false);
        QCOMPARE(checker.messageBox(), box);
        closeBox(checker);
    }

    // Opening and then destroying a listener yields a loopback port on which nothing listens, so
    // the connection is refused. The automatic attempt shows nothing, and the manual one reports
    // ConnectionRefusedError.
    void refusedConnection()
    {
        quint16 port;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        UpdateChecker checker(m_store.data());
        checker.setServer(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        QVERIFY(!runCheck(checker, true));
        QMessageBox *box = runCheck(checker, false);
        QVERIFY(box);
        QVERIFY(box->informativeText().endsWith(
            QStringLiteral("Code: %1").arg(int(QNetworkReply::ConnectionRefusedError))));
        closeBox(checker);
    }

    // The silent listener accepts the connection but never answers. With a 300 ms timeout, the
    // manual check must show its box well within 5 s.
    void silentServerTimesOut()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        UpdateChecker checker(m_store.data());
        checker.setServer(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
        checker.setTimeout(300);
        QElapsedTimer clock;
        clock.start();
        QMessageBox *box = runCheck(checker, false);
        QVERIFY(box);
        QVERIFY(clock.elapsed() < 5000);
        closeBox(checker);
    }

    // Two checks back to back send one request, and a third while the box is open sends none, so
    // the server counts exactly 1.
    void quickSecondCheckIsIgnored()
    {
        FakeUpdateServer server;
        server.response = reply("200 OK", RunningId, "Same", "");
        UpdateChecker checker(m_store.data());
        makeChecker(checker, server);
        checker.checkForUpdate(false);
        checker.checkForUpdate(false);
        QTRY_VERIFY(checker.messageBox());
        checker.checkForUpdate(false);
        QTest::qWait(50);
        QCOMPARE(server.requests, 1);
        closeBox(checker);
    }
};

// The .moc include after this line supplies the meta-object code for the Q_OBJECT test class
// defined in this .cpp file.
VORMA_GUI_TEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"
