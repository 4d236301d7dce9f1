#ifndef APP_FILEERRORMESSAGE_H
#define APP_FILEERRORMESSAGE_H

#include "Qmd/QmdFileStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

// The texts of the boxes that report a failed save, load or paste, apart from the
// boxes so they can be checked without showing one.
class FileErrorMessage
{
    Q_DECLARE_TR_FUNCTIONS(FileErrorMessage)

public:
    QString text;
    // Empty when the error is one the text already explains.
    QString informativeText;

    // The system's reason when the status carries one ("No space left on
    // device"), else a guess from the error.
    static FileErrorMessage forSave(const QString &fileName, const QmdFileStatus &status);
    // A file that was read but holds no valid document is named damaged, with
    // the reader's position and reason; one that could not be read, not.
    static FileErrorMessage forLoad(const QString &fileName, const QmdFileStatus &status);
    // A template that could not be read, so that new networks start from
    // the next one.
    static FileErrorMessage forTemplate(const QString &fileName, const QmdFileStatus &status);
    // Elements on the clipboard whose text was refused (`status`: where and
    // why).
    static FileErrorMessage forPaste(const QmdFileStatus &status);

    // The file's name as the messages quote it: what follows the last "/",
    // elided to a bound, or "Untitled" for a name without one.
    static QString quotedName(const QString &fileName);
};

#endif
