#include "QmdVorma/QmdVormaImporter.h"

#include "Qmd/QmdModel.h"
#include "QmdVorma/QmdVorma.h"
#include "QmdVorma/ScaleModes.h"
#include "QmdVorma/ValueForms.h"

#include <QBitArray>
#include <QColor>
#include <QPolygonF>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace QmdVorma;

namespace {

// "#rrggbb" then the alpha in two hexadecimal digits; alpha 0 without them.
QColor colorFromText(const QString &lower)
{
    QColor color(lower.left(7));
    const QString alphaText = lower.mid(7, 2);
    const bool hex = alphaText.size() == 2 && std::all_of(alphaText.cbegin(), alphaText.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
    color.setAlpha(hex ? alphaText.toInt(nullptr, 16) : 0);
    return color;
}

// The length of an optionally signed run of ASCII digits at text[from...];
// 0 when none starts there.
int signedDigits(const QString &text, int from)
{
    int i = from;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    const int digits = i;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
        ++i;
    return i > digits ? i - from : 0;
}

// (0, 0) for a text that is not "{x, y}" or whose numbers do not fit.
TickPoint tickPointFromText(const QString &text)
{
    // The form every position is written in, read without the pattern
    // below, which accepts it as well: a paste reads one for each node.
    const int x = signedDigits(text, 1);
    int y = x > 0 && 1 + x < text.size() && text.at(1 + x) == QLatin1Char(',') ? 2 + x : -1;
    while (y > 0 && y < text.size() && text.at(y) == QLatin1Char(' '))
        ++y;
    const int yLength = y > 0 ? signedDigits(text, y) : 0;
    if (text.startsWith(QLatin1Char('{')) && yLength > 0 && y + yLength + 1 == text.size()
        && text.at(y + yLength) == QLatin1Char('}')) {
        bool xOk = false;
        bool yOk = false;
        const TickPoint point(text.midRef(1, x).toLongLong(&xOk), text.midRef(y, yLength).toLongLong(&yOk));
        return xOk && yOk ? point : TickPoint();
    }
    static const QRegularExpression pattern(QStringLiteral("^\\{([+-]?\\d+),\\s*([+-]?\\d+)\\}$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return TickPoint();
    bool xOk = false;
    bool yOk = false;
    const TickPoint point(match.capturedRef(1).toLongLong(&xOk), match.capturedRef(2).toLongLong(&yOk));
    return xOk && yOk ? point : TickPoint();
}

// Curve values drive controller output: a coordinate that is no finite
// number is read as 0 like any other malformed one.
qreal coordinate(const QStringList &parts, int i)
{
    if (i >= parts.size())
        return 0;
    bool ok = false;
    const qreal value = parts.at(i).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

QPolygonF polygonFromText(const QString &lower)
{
    QPolygonF polygon;
    for (const QString &pointText : lower.split(QLatin1Char(';'))) {
        const QStringList parts = pointText.split(QLatin1Char(','));
        polygon << QPointF(coordinate(parts, 0), coordinate(parts, 1));
    }
    return polygon;
}

bool isBitText(const QString &lower)
{
    for (const QChar c : lower) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return false;
    }
    return true;
}

QBitArray bitsFromText(const QString &lower)
{
    QBitArray bits(lower.size());
    for (int i = 0; i < lower.size(); ++i)
        bits.setBit(i, lower.at(i) == QLatin1Char('1'));
    return bits;
}

} // namespace

QmdVormaImporter::QmdVormaImporter(QmdModel *model, QIODevice *device, QObject *parent)
    : QmdPropertyListImporter(model, device, parent)
{
    qRegisterMetaType<TickPoint>("QmdVorma::TickPoint");
}

QVariant QmdVormaImporter::readPlainValue(const Element &element, const QmdIndex &target)
{
    if (element.name != QLatin1String("string"))
        return plainValue(element);
    const QmdModel &m = *model();
    if (ValueForms::isStyleColorEntry(m, target))
        return colorFromText(element.text.toLower());
    return valueBelowRoot(element, target.key(), ValueForms::isElementEntry(m, target));
}

QVariant QmdVormaImporter::valueBelowRoot(const Element &element, const QString &key, bool elementEntry)
{
    if (element.name != QLatin1String("string"))
        return plainValue(element);

    // A position has no letters to lower; most other texts keep theirs.
    if (elementEntry && key == QLatin1String("TickPos"))
        return QVariant::fromValue(tickPointFromText(element.text));
    const bool named = elementEntry && ValueForms::isNamedKey(key);
    if (!named && key != QLatin1String("MidiChannels") && key != QLatin1String("CurvePoints")
        && key != QLatin1String("ChromaticScaleDegreeSet"))
        return plainValue(element);
    if (named)
        return ValueForms::valueOfName(key, element.text);
    const QString lower = element.text.toLower();
    if (key == QLatin1String("MidiChannels") && isBitText(lower))
        return bitsFromText(lower);
    if (key == QLatin1String("CurvePoints"))
        return polygonFromText(lower);
    if (key == QLatin1String("ChromaticScaleDegreeSet"))
        return parseScaleDegreeSet(lower);
    return plainValue(element);
}
