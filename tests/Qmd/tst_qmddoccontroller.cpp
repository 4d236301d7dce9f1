// Save, load and template load of the file-backed controller: file names,
// clean state, history, the order of notifications, and failures, also with
// property-list files the way the document layer writes and reads them.
#include "FileSizeLimit.h"
#include "QmdTestSupport.h"

#include "Qmd/QmdDocController.h"
#include "Qmd/QmdMemModel.h"
#include "Qmd/QmdPropertyListExporter.h"
#include "Qmd/QmdPropertyListImporter.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A save that fails with the given error.
class FailingController : public QmdDocController
{
public:
    // Status that every save returns. failedSave sets QFile::NoError first so that one save goes
    // through and gives the controller a file name before the failing save.
    QFile::FileError saveError = QFile::OpenError;

protected:
    // Touches no file. The name and the request id are ignored, and the stored error comes back as
    // the save's status.
    QmdFileStatus saveToFile(const QString &, QmdRequestId) override { return saveError; }
};

// Saves through a temporary file that replaces the target only when the
// whole document was written; loads only a text that is a property list.
class PlistController : public QmdDocController
{
protected:
    QmdFileStatus saveToFile(const QString &fileName, QmdRequestId) override
    {
        QSaveFile file(fileName);
        // If the target cannot be opened for writing, this status is returned before any exporter
        // is made, so nothing is written.
        const QmdFileStatus opened = openForWriting(file);
        if (!opened.isOk())
            return opened;
        QmdPropertyListExporter exporter(model(), &file);
        // The status of the export is the result of the save, which the tests read from
        // fileSaveError.
        return exportDocument(exporter, file);
    }

    QmdFileStatus loadFromFile(const QString &fileName, QmdRequestId) override
    {
        QFile file(fileName);
        // A file that cannot be opened returns QFile's own error. For missing.vrm in
        // failedLoadChangesNothing, that error is QFile::OpenError.
        if (!file.open(QIODevice::ReadOnly))
            return file.error();
        QmdPropertyListImporter importer(model(), &file);
        // For the cut-off property list that failedLoadChangesNothing writes, the test data
        // expects this status to be QFile::ReadError.
        return importDocument(importer);
    }
};

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Returns true only when the file opened and every byte of content was written. WriteOnly
    // replaces what was there, which the export test relies on to reset the target each round.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be read gives a marker instead of an empty array, so it cannot pass for
    // an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestQmdDocController : public QObject
{
    Q_OBJECT

private slots:
    void save();
    void failedSave();
    void loadForgetsHistory_data();
    void loadForgetsHistory();
    void failedLoadChangesNothing_data();
    void failedLoadChangesNothing();
    void propertyListFiles();
    void failedExportKeepsTheTarget();
};

void TestQmdDocController::save()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDocController c;
    c.setModel(&model);
    c.requestSetData("Tempo", 120);
    settle();
    ControllerSignalLog log(&c);

    // The file signals come from inside the slot, the relay afterwards.
    QCOMPARE(c.requestSave("a.vrm"), QmdRequestId(3));
    QCOMPARE(log.take(), (QStringList{"fileSaved(a.vrm) #3", "fileNameChanged(a.vrm) #3"}));
    settle();
    // The clean state is reported only after settle, and it carries the id of the save.
    QCOMPARE(log.take(), (QStringList{"atCleanStateChanged(true) #3", "requestFinished(0) #3"}));
    QCOMPARE(c.fileName(), QStringLiteral("a.vrm"));
    QVERIFY(c.canUndo()); // a save keeps the history

    // A second save under the same name to a document that is already clean gives no name change
    // and no clean-state change.
    c.requestSave("a.vrm");
    settle();
    QCOMPARE(log.take(), (QStringList{"fileSaved(a.vrm) #4", "requestFinished(0) #4"}));
    c.requestSave("b.vrm");
    // A new name brings fileNameChanged back, inside the call as before.
    QCOMPARE(log.take(), (QStringList{"fileSaved(b.vrm) #5", "fileNameChanged(b.vrm) #5"}));
}

void TestQmdDocController::failedSave()
{
    QmdMemModel model(Qmd::StrDict);
    FailingController c;
    c.setModel(&model);
    c.saveError = QFile::NoError;
    c.requestSave("a.vrm");
    c.requestSetData("Tempo", 120);
    settle();
    ControllerSignalLog log(&c);

    c.saveError = QFile::OpenError;
    c.requestSave("b.vrm");
    settle();
    // The save was #2 and the write #3, so the failing save is #4. Its error carries the target
    // and the error code as an int, and the request finishes with -1.
    QCOMPARE(log.take(), (QStringList{QStringLiteral("fileSaveError(b.vrm, %1) #4").arg(int(QFile::OpenError)),
                                      "requestFinished(-1) #4"}));
    // A failed save keeps the earlier name and leaves the document unclean.
    QCOMPARE(c.fileName(), QStringLiteral("a.vrm"));
    QVERIFY(!c.isAtCleanState());
}

void TestQmdDocController::loadForgetsHistory_data()
{
    QTest::addColumn<bool>("asTemplate");
    QTest::newRow("load") << false;
    QTest::newRow("template") << true;
}

// The replaced document's steps must not be undone or redone into the
// loaded one.
void TestQmdDocController::loadForgetsHistory()
{
    QFETCH(bool, asTemplate);
    QmdMemModel model(Qmd::StrDict);
    QmdDocController c;
    c.setModel(&model);
    c.requestSetData("a", 1);
    c.requestSetData("b", 2);
    c.requestUndo();
    settle();
    QVERIFY(c.canUndo() && c.canRedo());
    ControllerSignalLog log(&c);

    const QmdRequestId rid = asTemplate ? c.requestLoadTemplate("t.vrm") : c.requestLoad("x.vrm");
    // The two writes are #2 and #3 and the undo is #4, so the load is #5.
    QCOMPARE(rid, QmdRequestId(5));
    // modelReset comes first, inside the call. A template load names no file, while a plain load
    // names the file and takes it as the file name.
    if (asTemplate)
        QCOMPARE(log.take(), (QStringList{"modelReset()", "templateLoaded() #5"}));
    else
        QCOMPARE(log.take(), (QStringList{"modelReset()", "fileLoaded(x.vrm) #5", "fileNameChanged(x.vrm) #5"}));
    settle();
    // After settle, all the history signals arrive together: the document is clean, there is
    // nothing to redo or undo, the texts are empty, and then the request finishes.
    QCOMPARE(log.take(), (QStringList{"atCleanStateChanged(true) #5", "canRedoChanged(false) #5",
                                      "canUndoChanged(false) #5", "redoTextChanged() #5", "undoTextChanged() #5",
                                      "requestFinished(0) #5"}));
    QCOMPARE(c.fileName(), asTemplate ? QString() : QStringLiteral("x.vrm"));
    // The history is gone, so neither call changes the tree. It keeps the {a: 1} it held when the
    // load finished.
    c.requestRedo();
    c.requestUndo();
    settle();
    QCOMPARE(dumpTree(&model), QStringLiteral("{a: 1}"));
    QVERIFY(c.isAtCleanState());
}

void TestQmdDocController::failedLoadChangesNothing_data()
{
    QTest::addColumn<bool>("asTemplate");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("error");
    // A property list cut off after its first key cannot be parsed and gives QFile::ReadError. A
    // file that does not exist cannot be opened and gives QFile::OpenError.
    QTest::newRow("load, not a property list") << false << "damaged.vrm" << int(QFile::ReadError);
    QTest::newRow("load, missing file") << false << "missing.vrm" << int(QFile::OpenError);
    QTest::newRow("template, not a property list") << true << "damaged.vrm" << int(QFile::ReadError);
}

void TestQmdDocController::failedLoadChangesNothing()
{
    QFETCH(bool, asTemplate);
    QFETCH(QString, file);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString named = dir.filePath("named.vrm");
    const QString path = dir.filePath(file);
    QVERIFY(writeFile(dir.filePath("damaged.vrm"), "<plist version=\"1.0\"><dict><key>a</key>"));

    QmdMemModel model(Qmd::StrDict);
    PlistController c;
    c.setModel(&model);
    c.requestSetData("a", 1);
    // Saving between the two writes leaves exactly one step between the clean state and now, and
    // the undo at the end walks that step back.
    c.requestSave(named);
    c.requestSetData("b", 2);
    settle();
    ControllerSignalLog log(&c);

    // This debug message is printed only for parse failures, so it is expected only in those rows.
    if (error == QFile::ReadError)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Parse error"));
    const QmdRequestId rid = asTemplate ? c.requestLoadTemplate(path) : c.requestLoad(path);
    settle();
    // Only the error and a finish of -1 are logged. No modelReset is emitted, so views are not
    // told of any change.
    QCOMPARE(log.take(), (QStringList{QStringLiteral("%1(%2, %3) #%4")
                                          .arg(asTemplate ? "templateLoadError" : "fileLoadError", path)
                                          .arg(error)
                                          .arg(rid),
                                      QStringLiteral("requestFinished(-1) #%1").arg(rid)}));
    // The content, file name, clean state and history are all the same as before the load.
    QCOMPARE(dumpTree(&model), QStringLiteral("{a: 1, b: 2}"));
    QCOMPARE(c.fileName(), named);
    QVERIFY(!c.isAtCleanState());
    QCOMPARE(c.undoText(), QStringLiteral("Set Data"));
    c.requestUndo();
    settle();
    QVERIFY(c.isAtCleanState());
}

void TestQmdDocController::propertyListFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.vrm");
    QmdMemModel model(Qmd::StrDict);
    PlistController c;
    c.setModel(&model);
    c.requestSetType("Elements", Qmd::IntDict);
    // Elements is keyed by ids. The dictionary added to it takes the first id, 1, which the next
    // line writes into.
    c.requestAddType(Qmd::StrDict, c.index("Elements"));
    // The angle brackets in this text must survive the round trip through the markup of the file.
    c.requestSetData("Notes", "C3 <D3>", c.index(1, c.index("Elements")));
    c.requestSetData("Tempo", 120.5);
    c.requestSave(path);
    settle();
    const QString saved = dumpTree(&model);
    // The document was written whole, since the file ends with the closing tag.
    QVERIFY(readFile(path).endsWith("</plist>"));

    QmdMemModel other(Qmd::StrDict);
    PlistController reader;
    reader.setModel(&other);
    // An entry that must not survive the load. This write is #2, which makes the load #3.
    reader.requestSetData("Stale", true);
    settle();
    ControllerSignalLog log(&reader);
    reader.requestLoad(path);
    settle();
    // The load replaces the tree entirely: Stale is gone and everything else matches the saved
    // tree.
    QCOMPARE(dumpTree(&other), saved);
    // Views learn of the new content from the reset alone.
    QCOMPARE(log.take().filter(QRegularExpression("^(modelReset|root|item|file)")),
             (QStringList{"modelReset()", QStringLiteral("fileLoaded(%1) #3").arg(path),
                          QStringLiteral("fileNameChanged(%1) #3").arg(path), "rootChanged() #3"}));
    QCOMPARE(reader.fileName(), path);
    QVERIFY(reader.isAtCleanState());
}

// A document that cannot be written whole leaves the file it would replace
// as it was, nothing beside it, and says why in the system's words: whether
// the writes stop in the middle of the document or only its last bytes
// find no room.
void TestQmdDocController::failedExportKeepsTheTarget()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.vrm");
    QmdMemModel model(Qmd::StrDict);
    PlistController c;
    c.setModel(&model);
    c.requestSetData("Text", QString(100000, 'x'));
    c.requestSave(path);
    settle();
    // This is the size of the file holding 100000 characters. The next document has one character
    // more, so it cannot fit within this size.
    const qint64 size = QFileInfo(path).size();
    c.requestSetData("Text", QString(100001, 'x'));
    settle();

    // Half the size stops the writes in the middle of the document. The full size lets everything
    // in except the last byte.
    for (const qint64 room : {size / 2, size}) {
        QVERIFY(writeFile(path, "earlier content"));
        ControllerSignalLog log(&c);
        QmdFileStatus failure;
        // The log records only signal names, so this connection captures the status to read its
        // reason.
        const QMetaObject::Connection reason =
            connect(&c, &QmdDocController::fileSaveError,
                    [&](const QString &, const QmdFileStatus &status) { failure = status; });
        {
            // The limit lives only until the end of this block, so only this save runs under it.
            FileSizeLimit limit{rlim_t(room)};
            QVERIFY(limit.isSet());
            c.requestSave(path);
        }
        // The lambda refers to this round's failure variable, so it must not stay connected into
        // the next round.
        disconnect(reason);
        QCOMPARE(log.take(QStringLiteral("fileSaveError")).size(), 1);
        QCOMPARE(failure.reason(), QStringLiteral("File too large"));
        QCOMPARE(readFile(path), QByteArray("earlier content"));
        // Nothing else is left in the directory beside the target.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.vrm"});
        QVERIFY(!c.isAtCleanState());
    }
}

QTEST_GUILESS_MAIN(TestQmdDocController)
#include "tst_qmddoccontroller.moc"
