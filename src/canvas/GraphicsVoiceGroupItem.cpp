#include "canvas/GraphicsVoiceGroupItem.h"

#include "QmdVorma/ScaleFactors.h"
#include "QmdVorma/ShownText.h"
#include "widgets/PlainText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include <array>

using namespace QmdVorma;

namespace {

// The marker's tip lies on the left rim of the start node's circle.
constexpr double TipOffsetPoints = 10;

// The colours of a group without an instrument colour: the ghost's.
const QColor NeutralFill(170, 200, 255, 127);
const QColor NeutralOutline(44, 101, 169);

const QPainterPath &markerPath()
{
    static const QPainterPath path = [] {
        QPainterPath p;
        const double dx = -TipOffsetPoints * pointScaleX;
        p.moveTo(-17 * pointScaleX + dx, 0);
        p.lineTo(-17 * pointScaleX + dx, -12 * pointScaleY);
        p.lineTo(dx, 0);
        p.lineTo(-17 * pointScaleX + dx, 12 * pointScaleY);
        p.closeSubpath();
        return p;
    }();
    return path;
}

// Drawing one translucent picture over itself again and again moves each
// channel of each pixel it covers the same way, a level or more at a time,
// until one drawing changes nothing, and then none does: after as many
// drawings as a channel has levels (1,024 in the deepest windows, of 10 bits)
// one more leaves every pixel as it is.
constexpr int PaintsThatShow = 1024;

// The outline's width, selected or not.
double outlineWidth(bool selected)
{
    return (selected ? 3 : 1) * pointScaleX;
}

// The marker with its outline drawn around it.
QPainterPath outlinedMarker(bool selected)
{
    QPainterPathStroker stroker;
    stroker.setWidth(outlineWidth(selected));
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath p = stroker.createStroke(markerPath());
    p.addPath(markerPath());
    return p;
}

// Exactly the same path: Qt's comparison allows a small difference.
bool sameElements(const QPainterPath &a, const QPainterPath &b)
{
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element x = a.elementAt(i);
        const QPainterPath::Element y = b.elementAt(i);
        if (x.type != y.type || x.x != y.x || x.y != y.y)
            return false;
    }
    return true;
}

QFont labelFont(int pointSize, int weight)
{
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace

GraphicsVoiceGroupItem::GraphicsVoiceGroupItem(QmdItemId elementId, QmdVormaController *controller,
                                               NetworkScene *scene, QGraphicsItem *parent)
    : GraphicsElementItem(elementId, controller, scene, parent)
{
    init();
}

GraphicsVoiceGroupItem::GraphicsVoiceGroupItem(NetworkScene *scene, QGraphicsItem *parent)
    : GraphicsElementItem(0, nullptr, scene, parent)
{
    init();
}

void GraphicsVoiceGroupItem::init()
{
    setBrush(NeutralFill);
    setPath(markerPath());
    // Clicks on the labels act on the marker.
    setHandlesChildEvents(true);
}

// The labels are made when first shown: most groups never show either, and
// the two items and the shadow of each group made up most of what a document
// of many groups cost to open and to hold.
QGraphicsSimpleTextItem *GraphicsVoiceGroupItem::shownWarningLabel()
{
    if (!m_warningLabel) {
        m_warningLabel =
            new QGraphicsSimpleTextItem(QCoreApplication::translate("GraphicsVoiceGroupItem", "!"), this);
        m_warningLabel->setFont(labelFont(16, QFont::Bold));
        m_warningLabel->setBrush(Qt::white);
        auto *shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(2);
        shadow->setColor(QColor(0, 0, 0, 180));
        shadow->setOffset(0, 2);
        m_warningLabel->setGraphicsEffect(shadow);
        m_warningLabel->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        const QFontMetricsF warningMetrics(m_warningLabel->font());
        m_warningLabel->setPos(-TipOffsetPoints * pointScaleX - 10.96774193548387 * pointScaleX
                                   - warningMetrics.horizontalAdvance(m_warningLabel->text()) / 2,
                               -warningMetrics.height() / 1.9);
    }
    return m_warningLabel;
}

QGraphicsSimpleTextItem *GraphicsVoiceGroupItem::shownPitchLabel()
{
    if (!m_pitchLabel) {
        m_pitchLabel = new QGraphicsSimpleTextItem(this);
        m_pitchLabel->setFont(labelFont(12, QFont::Normal));
        m_pitchLabel->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        if (NetworkScene *scene = networkScene())
            m_pitchLabel->setBrush(scene->annotationColor());
    }
    return m_pitchLabel;
}

QRectF GraphicsVoiceGroupItem::boundingRect() const
{
    // Room for the selected outline whatever the state, measured once: a
    // selection then changes no geometry the scene would file again.
    static const QRectF bounds = outlinedMarker(true).controlPointRect();
    return bounds;
}

QPainterPath GraphicsVoiceGroupItem::shape() const
{
    // The marker with its outline at rest, made once for every marker: a
    // click over many markers on one node asks each of them.
    static const QPainterPath outline = outlinedMarker(false);
    return outline;
}

bool GraphicsVoiceGroupItem::collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const
{
    // Every marker has the one shape, and the markers on one node meet a
    // click or a rubber band at the same place of it: a click on 100,000 of
    // them intersected the same two outlines 100,000 times. The last answer
    // serves the next marker asked the same.
    static QPainterPath lastPath;
    static Qt::ItemSelectionMode lastMode = Qt::ContainsItemShape;
    static bool lastAnswer = false;
    static bool known = false;
    if (!(known && mode == lastMode && sameElements(path, lastPath))) {
        lastAnswer = QGraphicsPathItem::collidesWithPath(path, mode);
        lastPath = path;
        lastMode = mode;
        known = true;
    }
    return lastAnswer;
}

QPointF GraphicsVoiceGroupItem::tipScenePos() const
{
    return mapToScene(-TipOffsetPoints * pointScaleX, 0);
}

QPen GraphicsVoiceGroupItem::pen() const
{
    // Kept out of Qt's own pen, whose every change is a new geometry to the
    // scene: muting 100,000 markers on one node filed each of them again
    // among all the others.
    QColor color = m_instrumentColor.isValid() ? m_instrumentColor : NeutralOutline;
    color.setAlpha(255);
    const double w = outlineWidth(isSelected());
    QPen p(color, w, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    if (m_muted)
        p.setDashPattern({4 / w, 4 / w});
    return p;
}

void GraphicsVoiceGroupItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Selection shows as the wider outline, never as Qt's frame.
    const QPen outline = pen();
    const QBrush fill = brush();
    if (NetworkScene *scene = networkScene()) {
        // The markers on one node lie over one another and their fills add
        // up, so each is drawn while it can still change the picture: 100,000
        // groups on one node drew the same marker 100,000 times at every
        // repaint.
        const QPointF at = scenePos();
        const quint64 outlineColor = outline.color().rgba64();
        const quint64 fillColor = fill.color().rgba64();
        const std::array<double, 10> look{double(Type), at.x(), at.y(), outline.widthF(), double(m_muted),
                                          double(outlineColor >> 32), double(outlineColor & 0xffffffffu),
                                          double(fillColor >> 32), double(fillColor & 0xffffffffu),
                                          double(fill.style())};
        if (scene->timesPaintedInPass(painter, QByteArray(reinterpret_cast<const char *>(look.data()),
                                                          int(look.size() * sizeof(double))))
            >= PaintsThatShow)
            return;
    }
    painter->setPen(outline);
    painter->setBrush(fill);
    painter->drawPath(path());
}

void GraphicsVoiceGroupItem::onElementDataChanged(QmdItemId id, const QStringList &keys, QmdRequestId rid)
{
    GraphicsElementItem::onElementDataChanged(id, keys, rid);
    QmdVormaController *c = controller();
    if (!c)
        return;
    m_ready = false;
    const bool own = id == m_elementId;
    const bool startChanged = own && keys.contains(Keys::ToNode);
    if (startChanged)
        m_startNodeId = elementValue(id, Keys::ToNode).toUInt();
    if (startChanged || (m_startNodeId != 0 && id == m_startNodeId && keys.contains(Keys::TickPos)))
        setPos(m_startNodeId != 0 ? tickPosOf(m_startNodeId) : QPointF());
    if (own) {
        if (keys.contains(Keys::InitialInstrument))
            applyInstrument(elementValue(id, Keys::InitialInstrument).toUInt());
        if (keys.contains(Keys::DontPlayNote)) {
            m_muted = elementValue(id, Keys::DontPlayNote).toBool();
            updateBrush();
        }
        if (keys.contains(Keys::TriggeringMidiPitchList)) {
            const QString text = elementValue(id, Keys::TriggeringMidiPitchList).toString();
            if (text.isEmpty()) {
                if (m_pitchLabel)
                    m_pitchLabel->hide();
            } else {
                QGraphicsSimpleTextItem *label = shownPitchLabel();
                label->setText(text);
                const QFontMetricsF metrics(label->font());
                label->setPos(-TipOffsetPoints * pointScaleX - 8.5 * pointScaleX - metrics.horizontalAdvance(text) / 2,
                              -24 * 0.7 * pointScaleY - metrics.height());
                label->show();
            }
        }
    }
    m_ready = true;
}

QmdItemIdList GraphicsVoiceGroupItem::shownElementIds() const
{
    return m_startNodeId != 0 ? QmdItemIdList{m_startNodeId} : QmdItemIdList();
}

void GraphicsVoiceGroupItem::onInstrumentDataChanged(QmdItemId id, const QStringList &keys, QmdRequestId)
{
    QmdVormaController *c = controller();
    if (!c || (!keys.contains(Keys::Color) && !keys.contains(Keys::Label)))
        return;
    m_ready = false;
    if (id == c->elementData(m_elementId, Keys::InitialInstrument).toUInt())
        applyInstrument(id);
    m_ready = true;
}

void GraphicsVoiceGroupItem::applyInstrument(QmdItemId instrumentId)
{
    QmdVormaController *c = controller();
    m_instrumentColor = c->instrumentData(instrumentId, Keys::Color).value<QColor>();
    updateBrush();
    setToolTip(PlainText::toolTip(ShownText::cut(c->instrumentData(instrumentId, Keys::Label).toString())));
}

void GraphicsVoiceGroupItem::updateBrush()
{
    // A group without a usable colour would vanish as black on the dark
    // canvas: it keeps the neutral colours of a ghost.
    QColor color = m_instrumentColor.isValid() ? m_instrumentColor : NeutralFill;
    color.setAlphaF(color.alphaF() * m_pulseValue * (m_activeVoiceCount != 0 ? 0.7 : 0.3));
    const Qt::BrushStyle style = m_muted ? Qt::FDiagPattern : Qt::SolidPattern;
    // Groups look alike by the thousand: the brush the last one took is
    // shared, not made again for each of them.
    static QBrush last;
    if (last.color() != color || last.style() != style)
        last = QBrush(color, style);
    setBrush(last);
}

void GraphicsVoiceGroupItem::setActiveVoiceCount(int count)
{
    m_activeVoiceCount = count;
    updateBrush();
}

void GraphicsVoiceGroupItem::setPulseValue(double value)
{
    m_pulseValue = value;
    updateBrush();
}

void GraphicsVoiceGroupItem::setNoFreeVoiceWarningVisible(bool visible)
{
    if (visible)
        shownWarningLabel()->show();
    else if (m_warningLabel)
        m_warningLabel->hide();
}

void GraphicsVoiceGroupItem::setAnnotationColor(const QColor &color)
{
    if (m_pitchLabel)
        m_pitchLabel->setBrush(color);
}
