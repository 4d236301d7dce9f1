#include "canvas/TextBoxDocument.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QThread>
#include <QUrl>

namespace {

// A data: address's bytes; the text holding them bounds their size.
QByteArray dataUrlBytes(const QUrl &url)
{
    const QByteArray text = url.toEncoded(QUrl::RemoveScheme);
    const int comma = text.indexOf(',');
    if (comma < 0)
        return QByteArray();
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    return text.left(comma).endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

// What a local file, or one of the program's resources, holds: nothing
// unless it is a regular file of at most MaxResourceBytes. Checked before
// opening: opening a named pipe blocks until a writer comes.
QByteArray fileBytes(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > TextBoxDocument::MaxResourceBytes)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file that grew since it was looked at is read only as far as it was.
    return file.read(info.size());
}

// The bytes an address names, as Qt would find them, or nothing. A name
// without a scheme is a path, relative to the working folder as in Qt.
QByteArray resourceBytes(const QUrl &name)
{
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return dataUrlBytes(name);
    if (scheme == QLatin1String("qrc"))
        return fileBytes(QLatin1Char(':') + name.path());
    if (scheme == QLatin1String("file"))
        return fileBytes(name.toLocalFile());
    if (scheme.isEmpty())
        return fileBytes(name.path());
    return QByteArray();
}

QImage decodedImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    // A few kilobytes of compressed picture can unpack to gigabytes.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > TextBoxDocument::MaxImagePixels)
        return QImage();
    return reader.read();
}

QImage missingImage()
{
    // The picture Qt shows for an image it can't find. Some picture must be
    // given: for none, Qt would read the file named itself.
    QImage image(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
    if (image.isNull()) {
        image = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image;
}

} // namespace

TextBoxDocument::TextBoxDocument(QObject *parent)
    : QTextDocument(parent)
{
}

QVariant TextBoxDocument::loadResource(int type, const QUrl &name)
{
    const QByteArray bytes = resourceBytes(name);
    QVariant resource;
    if (type == ImageResource) {
        QImage image = decodedImage(bytes);
        if (image.isNull())
            image = missingImage();
        // Pixmaps only on the GUI thread, as Qt does.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            resource = QPixmap::fromImage(image);
        else
            resource = image;
    } else {
        resource = bytes;
    }
    // Kept, as Qt keeps what it loads itself, so that drawing the box
    // again reads nothing.
    addResource(type, name, resource);
    return resource;
}
