#include "canvas/GraphicsNodeItem.h"

#include "QmdVorma/ScaleFactors.h"
#include "canvas/CanvasTexts.h"
#include "widgets/PlainText.h"

#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

using namespace QmdVorma;

namespace {

constexpr double RadiusPoints = 10;
constexpr int FullCircle = 5760; // sixteenths of a degree
constexpr int FillAlpha = 40;

} // namespace

GraphicsNodeItem::GraphicsNodeItem(QmdItemId elementId, QmdVormaController *controller, NetworkScene *scene,
                                   QGraphicsItem *parent)
    : GraphicsElementItem(elementId, controller, scene, parent)
{
    init();
}

GraphicsNodeItem::GraphicsNodeItem(NetworkScene *scene, QGraphicsItem *parent)
    : GraphicsElementItem(0, nullptr, scene, parent)
{
    init();
}

void GraphicsNodeItem::init()
{
    setRect(-RadiusPoints * pointScaleX, -RadiusPoints * pointScaleY, 2 * RadiusPoints * pointScaleX,
            2 * RadiusPoints * pointScaleY);
    // A click on the label acts on the node.
    setHandlesChildEvents(true);
    if (NetworkScene *scene = networkScene()) {
        setColor(scene->nodesColor());
        m_labelColor = scene->annotationColor();
    }
    // A ghost's label stays shown, empty.
    if (m_elementId == 0)
        makeLabel()->setVisible(true);
}

QGraphicsSimpleTextItem *GraphicsNodeItem::label() const
{
    return const_cast<GraphicsNodeItem *>(this)->makeLabel();
}

// Made once a display needs it (or it is asked for): most nodes never show
// one, and a hidden label was a second item for the scene to index, update
// and delete with every node.
QGraphicsSimpleTextItem *GraphicsNodeItem::makeLabel()
{
    if (m_label)
        return m_label;
    m_label = new QGraphicsSimpleTextItem(this);
    m_label->setFont(smallLabelFont());
    m_label->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    m_label->setVisible(false);
    if (m_labelColor.isValid())
        m_label->setBrush(m_labelColor);
    updateLabelText();
    return m_label;
}

QRectF GraphicsNodeItem::outlineBounds() const
{
    // Qt strokes the outline again after every change of pen to measure it,
    // though every node has the same circle and nearly always the same pen:
    // measured once for each circle and pen, whatever the pen's colour.
    struct Measured
    {
        QRectF rect;
        QPen pen;
        QRectF bounds;
    };
    static Measured last;
    const QPen current = pen();
    const QPen &known = last.pen;
    // The shared pen itself first (Qt compares its data's address before
    // the fields): Qt asks for the bounds of each new node eight times or
    // so, and the fields compared one by one were most of the measuring.
    const auto samePen = [&] {
        return current.style() == known.style() && current.widthF() == known.widthF()
               && current.capStyle() == known.capStyle() && current.joinStyle() == known.joinStyle()
               && current.miterLimit() == known.miterLimit() && current.isCosmetic() == known.isCosmetic();
    };
    const bool same = last.bounds.isValid() && rect() == last.rect && spanAngle() == 360 * 16
                      && current.style() != Qt::CustomDashLine && (current == known || samePen());
    if (same)
        return last.bounds;
    const QRectF bounds = QGraphicsEllipseItem::boundingRect();
    if (spanAngle() == 360 * 16)
        last = {rect(), current, bounds};
    return bounds;
}

QRectF GraphicsNodeItem::boundingRect() const
{
    // Room to the lower right for the glyph.
    const QRectF r = outlineBounds();
    const double m = 1.5 * pointScaleX;
    return QRectF(r.x() - m, r.y() - m, 1.25 * r.width() + m, 1.25 * r.height() + m);
}

void GraphicsNodeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    QPen p = pen();
    p.setCapStyle(Qt::RoundCap);
    const double w = ((option->state & QStyle::State_Selected) ? 3 : 1) * pointScaleX;
    p.setWidthF(w);
    if (m_muted)
        p.setDashPattern({4 / w, 4 / w});
    painter->setPen(p);
    painter->setOpacity(opacity() * painter->opacity());
    const QRectF r = rect();

    const int n = m_activeVoiceCount;
    if (n == 0) {
        painter->setBrush(brush());
        painter->drawEllipse(r);
    } else {
        QmdVormaController *c = controller();
        const int span = FullCircle / n;
        int start = (n == 2 || n == 4) ? 720 : 0;
        painter->save();
        painter->setPen(Qt::NoPen);
        for (auto group = m_activeVoices.cbegin(); group != m_activeVoices.cend(); ++group) {
            const bool hatched = c && c->elementData(group.key(), Keys::DontPlayNote).toBool();
            for (const QColor &color : group.value()) {
                painter->setBrush(QBrush(color, hatched ? Qt::FDiagPattern : Qt::SolidPattern));
                if (n == 1)
                    painter->drawEllipse(r);
                else
                    painter->drawPie(r, start, span);
                start += span;
            }
        }
        painter->restore();
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(r);
    }

    if (m_signallingMethod != 1 && m_signallingMethod != 2)
        return;
    const double d = r.width() / 4;
    painter->save();
    painter->translate(r.center());
    painter->rotate(45);
    if (m_signallingMethod == 1) {
        painter->drawLine(QPointF(d, -d / 3), QPointF(3 * d, -d / 3));
        painter->drawLine(QPointF(d, d / 3), QPointF(3 * d, d / 3));
    } else {
        painter->translate(2 * d, 0);
        painter->rotate(30);
        painter->drawLine(QPointF(-d, 0), QPointF(d, 0));
        painter->rotate(115);
        painter->drawLine(QPointF(-d, 0), QPointF(d, 0));
    }
    painter->restore();
}

void GraphicsNodeItem::onElementDataChanged(QmdItemId id, const QStringList &keys, QmdRequestId rid)
{
    GraphicsElementItem::onElementDataChanged(id, keys, rid);
    QmdVormaController *c = controller();
    if (!c || id != m_elementId)
        return;
    // A move changes the position alone, which the base has followed: the
    // look read again and repainted for each node of a dragged selection
    // cost a lookup and a repaint apiece.
    const bool muted = keys.contains(Keys::DontPlayNote);
    const bool signalling = keys.contains(Keys::SignallingMethod);
    if (!muted && !signalling)
        return;
    m_ready = false;
    if (muted)
        m_muted = elementValue(id, Keys::DontPlayNote).toBool();
    if (signalling)
        m_signallingMethod = elementValue(id, Keys::SignallingMethod).toInt();
    update();
    m_ready = true;
}

QString GraphicsNodeItem::toolTipText() const
{
    QmdVormaController *c = controller();
    return c ? PlainText::toolTip(CanvasTexts::nodeToolTip(c->elementData(m_elementId, Keys::Notes).toString()))
             : QString();
}

void GraphicsNodeItem::setColor(const QColor &color)
{
    // Nearly every node has the document's one colour: its pen and brush are
    // shared by all of them, not a copy of each made for every node.
    struct Paint
    {
        QColor color;
        QPen pen;
        QBrush brush;
    };
    static Paint shared;
    if (!shared.color.isValid() || shared.color != color) {
        QColor fill = color;
        fill.setAlpha(FillAlpha);
        shared = {color, QPen(color), QBrush(fill)};
    }
    setPen(shared.pen);
    setBrush(shared.brush);
    update();
}

void GraphicsNodeItem::setLabelColor(const QColor &color)
{
    m_labelColor = color;
    if (!m_label)
        return;
    m_label->setBrush(color);
    m_label->update();
}

void GraphicsNodeItem::setCounter(unsigned counter)
{
    m_counter = counter;
    if (m_counterVisible)
        updateLabelText();
}

void GraphicsNodeItem::setCounterVisible(bool visible)
{
    if (m_counterVisible == visible)
        return;
    m_counterVisible = visible;
    showLabel();
}

void GraphicsNodeItem::setLastNotesSentText(const QString &text)
{
    m_lastNotesSentText = text;
    if (m_lastNotesSentVisible)
        updateLabelText();
}

void GraphicsNodeItem::setLastNotesSentVisible(bool visible)
{
    if (m_lastNotesSentVisible == visible)
        return;
    m_lastNotesSentVisible = visible;
    showLabel();
}

void GraphicsNodeItem::showLabel()
{
    const bool shown = m_counterVisible || m_lastNotesSentVisible;
    if (!m_label && !shown)
        return;
    makeLabel();
    updateLabelText();
    m_label->setVisible(shown);
}

void GraphicsNodeItem::updateLabelText()
{
    if (!m_label)
        return;
    QString text;
    if (m_counterVisible)
        text = QString::number(m_counter);
    if (m_lastNotesSentVisible && !m_lastNotesSentText.isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += m_lastNotesSentText;
    }
    m_label->setText(text);
    updateLabelPos();
}

void GraphicsNodeItem::updateLabelPos()
{
    // The last line ends on the rim at 45 degrees up and to the right; more
    // lines grow upward.
    const int lines = m_label->text().count(QLatin1Char('\n'));
    const QFontMetricsF metrics(m_label->font());
    const double c = std::cos(M_PI / 4);
    m_label->setPos(RadiusPoints * pointScaleX * c,
                    -metrics.height() - lines * metrics.lineSpacing() - RadiusPoints * pointScaleY * c);
}

void GraphicsNodeItem::addActiveVoice(int voiceGroupId, int voiceId, const QColor &color, bool deferRepaint)
{
    m_activeVoices[voiceGroupId][voiceId] = color;
    countActiveVoices();
    if (!deferRepaint)
        update();
}

void GraphicsNodeItem::removeActiveVoice(int voiceGroupId, int voiceId, bool deferRepaint)
{
    auto group = m_activeVoices.find(voiceGroupId);
    if (group != m_activeVoices.end()) {
        group->remove(voiceId);
        if (group->isEmpty())
            m_activeVoices.erase(group);
    }
    countActiveVoices();
    if (!deferRepaint)
        update();
}

void GraphicsNodeItem::clearActiveVoices(bool deferRepaint)
{
    m_activeVoices.clear();
    m_activeVoiceCount = 0;
    if (!deferRepaint)
        update();
}

void GraphicsNodeItem::countActiveVoices()
{
    int n = 0;
    for (const auto &group : qAsConst(m_activeVoices))
        n += group.size();
    m_activeVoiceCount = n;
}
