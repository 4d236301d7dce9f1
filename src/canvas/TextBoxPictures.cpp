#include "canvas/TextBoxPictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QUrl>

#include <cmath>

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

// The path of a local file an address names: a name without a scheme is
// a path, relative to the working folder as in Qt.
QString localPath(const QUrl &name, const QString &scheme)
{
    if (scheme == QLatin1String("qrc"))
        return QLatin1Char(':') + name.path();
    if (scheme == QLatin1String("file"))
        return name.toLocalFile();
    if (scheme.isEmpty())
        return name.path();
    return QString();
}

qint64 area(const QSize &size)
{
    return qint64(size.width()) * size.height();
}

// The copy a file of `natural` size is decoded into: its own size, or as
// much smaller as keeps it within MaxSourcePixels, in its proportions.
QSize sourceSize(const QSize &natural)
{
    const qint64 pixels = area(natural);
    if (pixels <= TextBoxPictures::MaxSourcePixels)
        return natural;
    const double scale = std::sqrt(double(TextBoxPictures::MaxSourcePixels) / double(pixels));
    return QSize(qMax(1, int(natural.width() * scale)), qMax(1, int(natural.height() * scale)));
}

} // namespace

TextBoxPictures::TextBoxPictures()
    : m_ledger(new Ledger)
{
}

QByteArray TextBoxPictures::fileBytes(const QString &path)
{
    // Checked before opening: opening a named pipe blocks until a writer
    // comes, and a device such as /dev/zero never ends.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxResourceBytes)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file that grew since it was looked at is read only as far as it was.
    return file.read(info.size());
}

QByteArray TextBoxPictures::resourceBytes(const QUrl &name)
{
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return dataUrlBytes(name);
    const QString path = localPath(name, scheme);
    return path.isEmpty() ? QByteArray() : fileBytes(path);
}

QString TextBoxPictures::fileKey(const QUrl &name)
{
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return name.toString();
    const QString path = localPath(name, scheme);
    if (path.isEmpty())
        return QString();
    // The file itself: its address's query and any links to it left out.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QString() : QStringLiteral("file:") + canonical;
}

QSize TextBoxPictures::naturalSize(const QUrl &name)
{
    const QString key = fileKey(name);
    if (key.isEmpty())
        return QSize();
    const auto known = m_ledger->sizes.constFind(key);
    if (known != m_ledger->sizes.constEnd())
        return *known;
    QByteArray bytes = resourceBytes(name);
    QBuffer buffer(&bytes);
    QSize size;
    if (buffer.open(QIODevice::ReadOnly)) {
        QImageReader reader(&buffer);
        size = reader.size();
        // Decoded whole, a larger one would take too much memory.
        if (!size.isValid() || qint64(size.width()) * size.height() > MaxImagePixels)
            size = QSize();
    }
    m_ledger->sizes.insert(key, size);
    return size;
}

TextBoxPictures::Picture TextBoxPictures::picture(const QUrl &name, const QSize &size)
{
    // Pixmaps only on the GUI thread, as Qt does.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return Picture();
    const QSize natural = naturalSize(name);
    if (natural.isEmpty())
        return Picture();
    // Never decoded larger than the file holds it.
    QSize decoded = natural;
    if (!size.isEmpty() && (size.width() < natural.width() || size.height() < natural.height()))
        decoded = size.boundedTo(natural);
    const QString file = fileKey(name);
    const QString key = file + QStringLiteral("@%1x%2").arg(decoded.width()).arg(decoded.height());
    const auto found = m_ledger->decoded.constFind(key);
    if (found != m_ledger->decoded.constEnd()) {
        if (Picture held = found->toStrongRef())
            return held;
    }
    const qint64 pixels = area(decoded);
    QImage image;
    qint64 read = 0;
    SourceRef from;
    const QSize kept = sourceSize(natural);
    if (decoded.width() <= kept.width() && decoded.height() <= kept.height()) {
        from = source(file, name, natural, kept);
        if (!from)
            return Picture();
        const QImage nearest = level(from.data(), decoded);
        read = area(nearest.size());
        if (!m_ledger->affords(pixels, read))
            return Picture();
        image = nearest.size() == decoded ? nearest
                                          : nearest.scaled(decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        read = area(natural);
        if (!m_ledger->affords(pixels, read))
            return Picture();
        image = decode(name, natural, decoded);
    }
    if (image.isNull())
        return Picture();
    m_ledger->pixels += pixels;
    m_ledger->read += read;
    const QSharedPointer<Ledger> ledger = m_ledger;
    // The copy holds what it was scaled from, for the file's other sizes.
    const Picture picture(new QPixmap(QPixmap::fromImage(image)),
                          [ledger, key, pixels, read, from](const QPixmap *pixmap) {
                              ledger->pixels -= pixels;
                              ledger->read -= read;
                              if (ledger->decoded.value(key).isNull())
                                  ledger->decoded.remove(key);
                              delete pixmap;
                          });
    m_ledger->decoded.insert(key, picture);
    return picture;
}

QImage TextBoxPictures::decode(const QUrl &name, const QSize &natural, const QSize &size)
{
    QByteArray bytes = resourceBytes(name);
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    if (size != natural)
        reader.setScaledSize(size);
    return reader.read();
}

TextBoxPictures::SourceRef TextBoxPictures::source(const QString &key, const QUrl &name, const QSize &natural,
                                                   const QSize &size)
{
    if (SourceRef held = m_ledger->sources.value(key).toStrongRef())
        return held;
    const qint64 pixels = area(size);
    const qint64 read = area(natural);
    if (!m_ledger->affords(pixels, read))
        return SourceRef();
    const QImage image = decode(name, natural, size);
    if (image.isNull())
        return SourceRef();
    m_ledger->pixels += pixels;
    m_ledger->read += read;
    const QSharedPointer<Ledger> ledger = m_ledger;
    const SourceRef source(new Source{{image}, pixels, read}, [ledger, key](Source *gone) {
        ledger->pixels -= gone->pixels;
        ledger->read -= gone->read;
        if (ledger->sources.value(key).isNull())
            ledger->sources.remove(key);
        delete gone;
    });
    m_ledger->sources.insert(key, source);
    return source;
}

QImage TextBoxPictures::level(Source *source, const QSize &size)
{
    for (int i = 0;; ++i) {
        const QImage current = source->levels.at(i);
        const QSize half((current.width() + 1) / 2, (current.height() + 1) / 2);
        if (half.width() < size.width() || half.height() < size.height() || half == current.size())
            return current;
        if (i + 1 == source->levels.size()) {
            const qint64 pixels = area(half);
            const qint64 read = area(current.size());
            if (!m_ledger->affords(pixels, read))
                return current;
            source->levels.append(current.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            source->pixels += pixels;
            source->read += read;
            m_ledger->pixels += pixels;
            m_ledger->read += read;
        }
    }
}

qint64 TextBoxPictures::decodedPixels() const
{
    return m_ledger->pixels;
}
