/*
 * Builds the texts of the boxes that report a failed save, load, template load or paste from a
 * QmdFileStatus. The helpers reshape the reason carried by the status in two ways: as the end of a
 * sentence, lowercased, without a final dot and with the reader's position in front when it has
 * one, or as a sentence of its own. The informative text carries the numeric error code only in
 * the unknown-error cases. Template and paste messages add their own line to it.
 */
#include "app/FileErrorMessage.h"

#include "Qmd/QmdQuote.h"
#include "app/ProductInfo.h"
#include "widgets/PlainText.h"

namespace {

QString code(QFile::FileError error)
{
    // The integer value of the enum, shown only where the message itself cannot name the cause.
    return FileErrorMessage::tr("Code: %1").arg(int(error));
}

// A reader's message as the end of a sentence: "Premature end of document."
// becomes "premature end of document"; a leading abbreviation ("XML ...")
// keeps its capitals.
QString reasonClause(QString reason)
{
    reason = reason.trimmed();
    // Every trailing dot goes ("end..." becomes "end"), because the callers' texts end with a dot
    // of their own.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    // "Premature end" becomes "premature end", but "XML error" keeps its capital because 'M' is
    // upper case too. A one-character reason is left as it is.
    if (reason.size() >= 2 && reason.at(0).isUpper() && !reason.at(1).isUpper())
        reason[0] = reason.at(0).toLower();
    return reason;
}

// Where and why a reader stopped: "line 3, column 7: premature end of
// document", or the reason alone when it gave no position.
QString whereAndWhy(const QmdFileStatus &status)
{
    const QString reason = reasonClause(status.reason());
    // A line of 0 or below means the reader gave no position, and the column is then dropped as
    // well.
    if (status.line() > 0)
        return FileErrorMessage::tr("line %1, column %2: %3")
            .arg(QString::number(status.line()), QString::number(status.column()), reason);
    return reason;
}

// A reason as a sentence of its own: "No space left on device" becomes
// "No space left on device.".
QString sentence(QString reason)
{
    reason = reason.trimmed();
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toUpper();
    if (!reason.endsWith(QLatin1Char('.')))
        reason.append(QLatin1Char('.'));
    return reason;
}

} // namespace

QString FileErrorMessage::quotedName(const QString &fileName)
{
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    // Only '/' is searched: "/a/b.vrm" shows as b.vrm, and a name without any '/', an empty one
    // included, shows as "Untitled".
    const QString shown = slash < 0 ? tr("Untitled") : PlainText::fileName(QmdQuote::elided(fileName.mid(slash + 1)));
    return tr("\u201c%1\u201d").arg(shown);
}

FileErrorMessage FileErrorMessage::forSave(const QString &fileName, const QmdFileStatus &status)
{
    const QString name = quotedName(fileName);
    // A reason from the status wins over the error code, whatever the code is.
    if (!status.reason().isEmpty())
        return {tr("The network could not be saved as %1. %2").arg(name, sentence(status.reason())), QString()};
    const QFile::FileError error = status.error();
    // Any error other than these three, NoError included, falls through to the unknown-error text
    // with its code.
    if (error == QFile::WriteError || error == QFile::OpenError || error == QFile::PermissionsError)
        return {tr("The network could not be saved as %1. You may not have permission.").arg(name), QString()};
    return {tr("The network could not be saved as %1. An unknown error occurred.").arg(name), code(error)};
}

FileErrorMessage FileErrorMessage::forLoad(const QString &fileName, const QmdFileStatus &status)
{
    const QString name = quotedName(fileName);
    // Invalid content is tested before the error code, so a file that was read but damaged is
    // never reported as a permission problem.
    if (status.isInvalidContent())
        return {tr("The network %1 is not a valid %2 document: %3.")
                    .arg(name, productDisplayName(), whereAndWhy(status)),
                QString()};
    const QFile::FileError error = status.error();
    if (error == QFile::ReadError || error == QFile::OpenError || error == QFile::PermissionsError)
        return {tr("The network %1 could not be opened. You may not have permission.").arg(name), QString()};
    return {tr("The network %1 could not be opened. An unknown error occurred.").arg(name), code(error)};
}

FileErrorMessage FileErrorMessage::forTemplate(const QString &fileName, const QmdFileStatus &status)
{
    FileErrorMessage message = forLoad(fileName, status);
    const QString instead = tr("New networks start from the built-in template.");
    // With an unknown error the informative text becomes the template line, a newline, then "Code:
    // 5". Otherwise it is the template line alone.
    message.informativeText =
        message.informativeText.isEmpty() ? instead : instead + QLatin1Char('\n') + message.informativeText;
    return message;
}

FileErrorMessage FileErrorMessage::forPaste(const QmdFileStatus &status)
{
    return {tr("The elements on the clipboard could not be pasted: %1.").arg(whereAndWhy(status)),
            tr("The network is unchanged.")};
}
