// The images of the inspector's controller and edge-usage editors, drawn by
// the image generator.

#include "InspectorImages.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

// The row's labels are rgb(99, 99, 99); the pictures' numbers match them.
const QColor LabelInk(82, 82, 82);

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QFont labelFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

// A scale mark of the single-value slider: the number alone, tight.
QImage numberPicture(const QString &text)
{
    const QFont font = labelFont(9);
    const QFontMetrics metrics(font);
    QImage image = blank(metrics.horizontalAdvance(text) + 2, 11);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(LabelInk);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// Laid over an edge tile filled with its palette colour: a dark rim and a
// soft light on the upper half.
QImage edgeTileOverlay()
{
    QImage image = blank(30, 20);
    QPainter p(&image);
    QLinearGradient gloss(0, 0, 0, 20);
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(0.5, QColor(255, 255, 255, 20));
    gloss.setColorAt(0.51, QColor(0, 0, 0, 0));
    gloss.setColorAt(1, QColor(0, 0, 0, 40));
    p.fillRect(image.rect(), gloss);
    p.setPen(QPen(QColor(0, 0, 0, 150), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 29, 19));
    return image;
}

} // namespace

bool saveInspectorImages(const QDir &dir, const ImageSaver &save)
{
    const QString minus = QString(QChar(0x2212));
    bool ok = true;
    const struct {
        const char *name;
        QString text;
    } marks[] = {{"SingleValue0", QStringLiteral("0")},          {"SingleValue64", QStringLiteral("64")},
                 {"SingleValue127", QStringLiteral("127")},      {"SingleValue8192", QStringLiteral("8192")},
                 {"SingleValue16383", QStringLiteral("16383")},  {"SingleValueNeg8192", minus + QStringLiteral("8192")},
                 {"SingleValuePos8191", QStringLiteral("+8191")}};
    for (const auto &mark : marks)
        ok &= save(numberPicture(mark.text), dir, QLatin1String(mark.name) + QStringLiteral(".png"));
    ok &= save(edgeTileOverlay(), dir, QStringLiteral("EdgeTileAlpha.png"));
    return ok;
}
