#include "canvas/GraphicsTextBoxItem.h"

#include "canvas/GraphicsTextBoxEdit.h"
#include "canvas/NetworkScene.h"
#include "canvas/TextBoxDocument.h"
#include "QmdVorma/ShownText.h"
#include "widgets/RichTextBounds.h"
#include "widgets/TextBoxBudget.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMetaMethod>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The window's signal before a save, an undo or redo, or closing: the open
// editor writes its text first.
const char *const writeFirstSignal = "openEditsWriteRequested()";

// What a text nested too deeply shows of its markup: this many characters
// at most, in lines of about this many.
constexpr int PlainTextShown = 1000;
constexpr int PlainTextColumns = 80;

} // namespace

GraphicsTextBoxItem::GraphicsTextBoxItem(QmdItemId elementId, QmdVormaController *controller,
                                         NetworkScene *scene, QGraphicsItem *parent)
    : GraphicsElementItem(elementId, controller, scene, parent)
{
    init();
}

GraphicsTextBoxItem::GraphicsTextBoxItem(NetworkScene *scene, QGraphicsItem *parent)
    : GraphicsElementItem(0, nullptr, scene, parent)
{
    init();
}

GraphicsTextBoxItem::~GraphicsTextBoxItem()
{
    // Going with an open editor (undo of the box, a delete, a reset or a
    // load) writes nothing. The editors (the open one and a closed one not
    // yet deleted) go first, cut off from closeEditor, while the document
    // their text edit works on is still whole; as plain child items they
    // would go only after the text item's own parts.
    disconnectWindow();
    const QList<QGraphicsItem *> children = childItems();
    for (QGraphicsItem *child : children) {
        if (auto *editor = dynamic_cast<GraphicsTextBoxEdit *>(child)) {
            editor->disconnect(this);
            delete editor;
        }
    }
}

GraphicsTextBoxEdit *GraphicsTextBoxItem::editor() const
{
    return m_editor;
}

void GraphicsTextBoxItem::init()
{
    // The editor paints over the item while it is open, and text changes
    // with every keystroke: a cached picture would only go stale.
    m_cachesByNature = false;
    // The item's text control exists first (document() makes it) and is
    // destroyed before the document, which it refers to until its end.
    document();
    auto *textDocument = new TextBoxDocument(this);
    if (NetworkScene *scene = networkScene())
        textDocument->setPictures(scene->textBoxPictures());
    setDocument(textDocument);
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    document()->setDefaultFont(font);
    document()->setDefaultStyleSheet(GraphicsTextBoxEdit::defaultStyleSheet());
    document()->setUseDesignMetrics(true);
    if (NetworkScene *scene = networkScene())
        setAnnotationColor(scene->annotationColor());
    // A box before this one that grew, or went, may move it across the
    // document's budget; an open editor keeps its box where it is until it
    // closes, so that nothing typed is lost.
    if (TextBoxBudget *budget = TextBoxBudget::of(controller()))
        connect(budget, &TextBoxBudget::changed, this, [this] {
            if (!m_editor)
                followBudget();
        });
}

void GraphicsTextBoxItem::followBudget()
{
    TextBoxBudget *budget = TextBoxBudget::of(controller());
    if (m_ready && budget && budget->admits(m_elementId, m_knownHtml) != m_withinBudget)
        showText(m_knownHtml);
}

void GraphicsTextBoxItem::setAnnotationColor(const QColor &color)
{
    QColor opaque = color;
    opaque.setAlpha(255);
    if (opaque == defaultTextColor())
        return;
    setDefaultTextColor(opaque);
    // The editor paints the shared document itself, in this colour.
    if (m_editor)
        m_editor->update();
}

void GraphicsTextBoxItem::onElementDataChanged(QmdItemId id, const QStringList &keys, QmdRequestId rid)
{
    GraphicsElementItem::onElementDataChanged(id, keys, rid);
    QmdVormaController *c = controller();
    if (!c || id != m_elementId || !keys.contains(QmdVorma::Keys::Text))
        return;
    m_ready = false;
    const QString html = elementValue(id, QmdVorma::Keys::Text).toString();
    // Setting the same text again would move an open editor's cursor to the
    // start and drop its selection.
    if (html != m_knownHtml) {
        m_knownHtml = html;
        showText(html);
        m_htmlAtOpen = toHtml();
    }
    m_ready = true;
}

void GraphicsTextBoxItem::showText(const QString &html)
{
    // Qt's rich-text engine takes seconds for a few nested tables,
    // overflows the stack on deep nesting, and never finishes laying out
    // lengths or heights beyond its reach: the text is read and bounded
    // before any of it is laid out.
    // The page is set first: the text is then laid out once, after it is
    // bounded.
    TextBoxBudget *budget = TextBoxBudget::of(controller());
    m_withinBudget = !budget || budget->admits(m_elementId, html);
    setTextWidth(-1);
    if (auto *textDocument = qobject_cast<TextBoxDocument *>(document()))
        textDocument->releasePictures();
    // The budget keeps what the reading found for the inspector.
    const bool plain = budget ? !budget->setHtml(m_elementId, html, document())
                              : !RichTextBounds::setHtml(document(), html);
    m_shownAsPlainText = plain;
    if (!plain)
        return;
    if (m_editor)
        endEditing(false);
    QString shown = html.left(PlainTextShown);
    if (!shown.isEmpty() && shown.at(shown.size() - 1).isHighSurrogate())
        shown.chop(1);
    if (shown.size() < html.size())
        shown += QChar(0x2026); // ellipsis
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    setPlainText(ShownText::bounded(shown));
    setTextWidth(QFontMetricsF(document()->defaultFont()).averageCharWidth() * PlainTextColumns);
}

QString GraphicsTextBoxItem::toolTipText() const
{
    return m_shownAsPlainText ? tr("This text box’s formatting is too large to show: the box shows the start "
                                   "of its text as stored, formatting codes and all.")
                              : QString();
}

void GraphicsTextBoxItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (!m_editor)
        QGraphicsTextItem::paint(painter, option, widget);
}

void GraphicsTextBoxItem::openEditor(const QPointF &pos)
{
    if (m_editor || m_shownAsPlainText)
        return;
    const int cursorPosition = document()->documentLayout()->hitTest(pos, Qt::FuzzyHit);
    m_htmlAtOpen = toHtml();
    // Each visit's undo history is its own: what an earlier visit typed has
    // been written, and is the document's to undo.
    document()->clearUndoRedoStacks();
    m_editor = new GraphicsTextBoxEdit(this, qMax(0, cursorPosition));
    connect(m_editor, &GraphicsTextBoxEdit::editingFinished, this, &GraphicsTextBoxItem::closeEditor);
    if (NetworkScene *scene = networkScene())
        scene->setTextBoxEditor(m_editor);
    const QList<QGraphicsView *> views = scene() ? scene()->views() : QList<QGraphicsView *>();
    QWidget *window = views.isEmpty() ? nullptr : views.first()->window();
    const int signal = window ? window->metaObject()->indexOfSignal(writeFirstSignal) : -1;
    if (signal >= 0)
        m_windowConnection = connect(window, window->metaObject()->method(signal), this,
                                     metaObject()->method(metaObject()->indexOfSlot("writeEdits()")));
    update();
}

void GraphicsTextBoxItem::closeEditor()
{
    const bool wasOpen = m_editor;
    endEditing(true);
    // Held in place while it was edited, the box now takes the place the
    // document's budget gives it.
    if (wasOpen)
        followBudget();
}

void GraphicsTextBoxItem::endEditing(bool write)
{
    disconnectWindow();
    if (!m_editor)
        return;
    GraphicsTextBoxEdit *editor = m_editor;
    m_editor = nullptr;
    NetworkScene *scene = networkScene();
    if (scene && scene->textBoxEditorField() == editor->textEdit())
        scene->setTextBoxEditor(nullptr);
    editor->disconnect(this);
    editor->restoreItemLayout();
    if (write)
        writeText();
    editor->hide();
    editor->deleteLater();
    update();
}

void GraphicsTextBoxItem::selectAll()
{
    if (m_editor)
        m_editor->textEdit()->selectAll();
}

void GraphicsTextBoxItem::writeEdits()
{
    if (!m_editor || !writeText())
        return;
    // A later write holds only what is typed from now on, and the editor's
    // undo goes back no further.
    m_htmlAtOpen = toHtml();
    document()->clearUndoRedoStacks();
}

bool GraphicsTextBoxItem::writeText()
{
    QmdVormaController *c = controller();
    if (!c || !m_ready)
        return false;
    const QmdIndex index = c->elementIndex(m_elementId);
    if (!index.isValid())
        return false;
    const QString html = toHtml();
    if (html == m_htmlAtOpen || html == c->elementData(m_elementId, QmdVorma::Keys::Text).toString())
        return true;
    m_knownHtml = html;
    c->requestSetData(QmdVorma::Keys::Text, html, index, QmdRequestOptions{0, tr("Text"), 0});
    return true;
}

void GraphicsTextBoxItem::disconnectWindow()
{
    disconnect(m_windowConnection);
}

void GraphicsTextBoxItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_wasSelected = isSelected();
    QGraphicsTextItem::mousePressEvent(event);
}

void GraphicsTextBoxItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsTextItem::mouseReleaseEvent(event);
    // Dragging a selected box moves it; only a click edits it.
    const QPoint travel = event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton);
    if (m_wasSelected && !m_editor && travel.manhattanLength() < QApplication::startDragDistance())
        openEditor(event->pos());
    m_wasSelected = false;
}
