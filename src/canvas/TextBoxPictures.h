#ifndef CANVAS_TEXTBOXPICTURES_H
#define CANVAS_TEXTBOXPICTURES_H

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSharedPointer>
#include <QSize>
#include <QVector>

class QUrl;

// The pictures the text boxes of one document show. A few kilobytes of
// compressed picture unpack to tens of megabytes, and one text may name
// one file under any number of addresses (pic.png?1, pic.png?2, ...) and
// at any number of sizes: so a file is decoded once, whatever address
// named it, into a copy of at most MaxSourcePixels, and each size it is
// laid out at is scaled from that copy (through halvings of it, so that a
// small size reads little); only a size larger than that copy is decoded
// at its own size, once. Two budgets hold for the whole document: the
// pixels of the pictures and copies held (MaxPixels), and the pixels read
// to make them, from files or copies (MaxReadPixels), which is what
// decoding and scaling cost. A picture beyond either, or one that can't be
// read, is missing. What a picture cost counts while something holds it.
class TextBoxPictures
{
public:
    // The files a picture is read from, and the pictures decoded whole.
    static constexpr qint64 MaxResourceBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxImagePixels = 8192 * 4096;
    // Of every picture and copy held for a document.
    static constexpr qint64 MaxPixels = 64 * 1024 * 1024;
    // Of every file and copy read for the pictures held: four of the
    // largest files, a second or two of decoding.
    static constexpr qint64 MaxReadPixels = 4 * MaxImagePixels;
    // The copy a file is decoded into, to scale the sizes it is shown at.
    static constexpr qint64 MaxSourcePixels = 1024 * 1024;

    using Picture = QSharedPointer<const QPixmap>;

    TextBoxPictures();

    // The size the picture at `name` has, read from its header; an empty
    // size when there is none to read.
    QSize naturalSize(const QUrl &name);
    // The picture at `name` decoded at `size` (its own when empty), or
    // null when it is missing.
    Picture picture(const QUrl &name, const QSize &size = QSize());
    // The pixels of the pictures and copies held.
    qint64 decodedPixels() const;

    // What a local file, or one of the program's resources, holds: nothing
    // unless it is a regular file of at most MaxResourceBytes.
    static QByteArray fileBytes(const QString &path);
    // The bytes an address names, as Qt would find them, or nothing.
    static QByteArray resourceBytes(const QUrl &name);

private:
    // A file decoded once, and the halvings of it made so far; held by the
    // pictures scaled from it.
    struct Source
    {
        QVector<QImage> levels;
        // What the levels hold and what was read to make them.
        qint64 pixels = 0;
        qint64 read = 0;
    };
    using SourceRef = QSharedPointer<Source>;

    struct Ledger
    {
        qint64 pixels = 0;
        qint64 read = 0;
        QHash<QString, QWeakPointer<const QPixmap>> decoded;
        QHash<QString, QWeakPointer<Source>> sources;
        QHash<QString, QSize> sizes;

        bool affords(qint64 morePixels, qint64 moreRead) const
        {
            return pixels + morePixels <= MaxPixels && read + moreRead <= MaxReadPixels;
        }
    };

    // One file has one key, whichever address names it; empty when the
    // address names nothing a picture may come from.
    static QString fileKey(const QUrl &name);
    // The file at `name` decoded at `size`, or a null image.
    static QImage decode(const QUrl &name, const QSize &natural, const QSize &size);
    // The copy of the file `key` pictures are scaled from, at `size`,
    // decoded now unless held; null beyond the budgets.
    SourceRef source(const QString &key, const QUrl &name, const QSize &natural, const QSize &size);
    // The smallest halving of `source` at least `size`, made as far as the
    // budgets let.
    QImage level(Source *source, const QSize &size);

    // Shared with every picture given out, which may outlive this.
    QSharedPointer<Ledger> m_ledger;
};

#endif
