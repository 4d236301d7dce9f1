#include "Qmd/QmdDocController.h"

#include "Qmd/QmdPropertyListExporter.h"
#include "Qmd/QmdPropertyListImporter.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSignalBlocker>

#include <cerrno>

#include <unistd.h>

QmdDocController::QmdDocController(QObject *parent)
    : QmdController(parent)
{
    qRegisterMetaType<QFile::FileError>("QFile::FileError");
    qRegisterMetaType<QmdFileStatus>();
}

QmdDocController::~QmdDocController() = default;

QString QmdDocController::fileName() const
{
    readLock();
    const QString name = m_fileName;
    readUnlock();
    return name;
}

QmdRequestId QmdDocController::requestSave(const QString &fileName)
{
    return runFileRequest(Operation::Save, fileName);
}

QmdRequestId QmdDocController::requestLoad(const QString &fileName)
{
    return runFileRequest(Operation::Load, fileName);
}

QmdRequestId QmdDocController::requestLoadTemplate(const QString &fileName)
{
    return runFileRequest(Operation::LoadTemplate, fileName);
}

QmdRequestId QmdDocController::runFileRequest(Operation operation, const QString &fileName)
{
    const bool saving = operation == Operation::Save;
    const QString oldName = QmdDocController::fileName();
    const QmdRequestId rid = nextRequestId();
    beginRequest(rid, Qmd::NoUndo, saving ? tr("Save") : tr("Load"));
    const QmdFileStatus status = saving ? saveToFile(fileName, rid) : loadFromFile(fileName, rid);
    const bool ok = status.isOk();
    if (ok) {
        if (operation != Operation::LoadTemplate)
            m_fileName = fileName;
        // The old steps would apply to content that is no longer there.
        if (!saving)
            model()->clearUndoRedoHistory();
        model()->markAsCleanState();
        // A step that went on after the save would carry the saved state
        // away with it.
        startNewMergedSteps();
    }
    model()->setRequestStatus(ok ? 0 : -1);
    const QString newName = m_fileName;
    endRequest(rid);

    switch (operation) {
    case Operation::Save:
        if (ok)
            emit fileSaved(newName, rid);
        else
            emit fileSaveError(fileName, status, rid);
        break;
    case Operation::Load:
        if (ok) {
            reset();
            emit fileLoaded(newName, rid);
        } else {
            emit fileLoadError(fileName, status, rid);
        }
        break;
    case Operation::LoadTemplate:
        if (ok) {
            reset();
            emit templateLoaded(newName, rid);
        } else {
            emit templateLoadError(fileName, status, rid);
        }
        break;
    }
    if (ok && newName != oldName)
        emit fileNameChanged(newName, rid);
    return rid;
}

QmdFileStatus QmdDocController::saveToFile(const QString &, QmdRequestId)
{
    return QFile::NoError;
}

QmdFileStatus QmdDocController::loadFromFile(const QString &, QmdRequestId)
{
    return QFile::NoError;
}

QmdFileStatus QmdDocController::openForWriting(QSaveFile &file)
{
    if (file.open(QIODevice::WriteOnly))
        return QFile::NoError;
    // QSaveFile refuses an existing file it may not write without saying
    // why: on a read-only file system, say, or one the user may not change.
    const QFileInfo target(file.fileName());
    if (target.exists() && !target.isDir()
        && ::access(QFile::encodeName(file.fileName()).constData(), W_OK) != 0) {
        const int why = errno;
        return QmdFileStatus::failed(file.error() != QFile::NoError ? file.error() : QFile::OpenError,
                                     qt_error_string(why));
    }
    return failureOf(file, QFile::OpenError);
}

QmdFileStatus QmdDocController::exportDocument(QmdPropertyListExporter &exporter, QSaveFile &file)
{
    // Flushed here, so that a last write that fails is seen before the
    // commit, which would otherwise put the cut-off file in the target's
    // place.
    if (!exporter.exportIndex(QmdIndex()) || !file.flush()) {
        // A write that stops part-way, as a full disk stops one, comes with
        // no reason: the system gives one for a write that stores nothing,
        // which the next one is. The file is cancelled anyway. The reason
        // is taken before cancelling, which puts one of its own in its place.
        file.write("\n", 1);
        file.flush();
        QmdFileStatus failure = failureOf(file, QFile::WriteError);
        if (failure.reason().isEmpty())
            failure = QmdFileStatus::failed(QFile::WriteError, tr("The file could not be written completely."));
        file.cancelWriting();
        return failure;
    }
    if (file.commit())
        return QFile::NoError;
    return failureOf(file, QFile::WriteError);
}

QmdFileStatus QmdDocController::failureOf(const QFileDevice &file, QFile::FileError otherwise)
{
    if (file.error() == QFile::NoError)
        return otherwise;
    return QmdFileStatus::failed(file.error(), file.errorString());
}

QmdFileStatus QmdDocController::openForReading(QFile &file, QIODevice::OpenMode mode)
{
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile())
        return QmdFileStatus::invalidContent(0, 0, info.isDir() ? tr("It is a folder, not a file.")
                                                                : tr("It is a device or a pipe, not a file."));
    if (!file.open(mode | QIODevice::ReadOnly))
        return file.error() != QFile::NoError ? file.error() : QFile::OpenError;
    return QFile::NoError;
}

QmdFileStatus QmdDocController::importDocument(QmdPropertyListImporter &importer)
{
    if (!importer.parse())
        return importer.status();
    model()->clear(QmdIndex());
    const QSignalBlocker blocker(model());
    importer.importIndex(QmdIndex());
    return QFile::NoError;
}
