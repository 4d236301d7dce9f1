/*
 * Builds the invalid-content and failed statuses, each carrying a reason.
 */
#include "Qmd/QmdFileStatus.h"

QmdFileStatus QmdFileStatus::invalidContent(qint64 line, qint64 column, const QString &reason)
{
    // ReadError keeps isOk() false; m_invalidContent tells this case from a failed read.
    QmdFileStatus status(QFile::ReadError);
    status.m_invalidContent = true;
    status.m_line = line;
    status.m_column = column;
    status.m_reason = reason;
    return status;
}

QmdFileStatus QmdFileStatus::failed(QFile::FileError error, const QString &reason)
{
    QmdFileStatus status(error);
    status.m_reason = reason;
    return status;
}
