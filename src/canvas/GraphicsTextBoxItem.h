#ifndef CANVAS_GRAPHICSTEXTBOXITEM_H
#define CANVAS_GRAPHICSTEXTBOXITEM_H

#include "canvas/GraphicsElementItem.h"

#include <QGraphicsTextItem>
#include <QPointer>

class GraphicsTextBoxEdit;

// A text box: the element's `Text` (HTML) at its position. A click on the
// box while it is selected edits it in place; the edited text is written to
// the document as one step when editing ends, and before the window saves,
// undoes, redoes or closes, which leave the editor open.
// Qt's rich-text engine reads the HTML, and what it read is bounded before
// any of it is laid out; HTML nested too deeply or larger than the engine
// can lay out in time (RichTextBounds) shows as the start of its markup, in
// plain text, and is not edited; so does a box beyond the budget of
// layout work of the document's boxes together (TextBoxBudget). The element keeps its text as it is.
// The pictures the HTML names load as a TextBoxDocument lets them.
class GraphicsTextBoxItem : public GraphicsElementItem<QGraphicsTextItem>
{
    Q_OBJECT

public:
    GraphicsTextBoxItem(QmdItemId elementId, QmdVormaController *controller, NetworkScene *scene,
                        QGraphicsItem *parent = nullptr);
    // A ghost of the view: no element, no controller.
    explicit GraphicsTextBoxItem(NetworkScene *scene, QGraphicsItem *parent = nullptr);
    ~GraphicsTextBoxItem() override;

    enum { Type = TextBoxItemType };
    int type() const override { return Type; }

    // The open in-place editor, null when none.
    GraphicsTextBoxEdit *editor() const;
    // The element's text nests too deeply or is too large to show as rich
    // text.
    bool isShownAsPlainText() const { return m_shownAsPlainText; }

    // The document's annotation colour: the colour of text that its HTML
    // gives none, always opaque so the text stays legible.
    void setAnnotationColor(const QColor &color);

    void onElementDataChanged(QmdItemId id, const QStringList &keys, QmdRequestId rid) override;
    // Why a box shows its text as stored, when it does; else none.
    QString toolTipText() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

public slots:
    // Opens the editor with its cursor at the character nearest `pos` (item
    // coordinates); nothing when one is open.
    void openEditor(const QPointF &pos);
    // Writes a changed text as one "Text" step and closes the editor.
    void closeEditor();
    // Writes a changed text as one "Text" step and leaves the editor open,
    // its cursor and selection where they were: typing goes on in it. What
    // was typed before is the document's to undo from then on.
    void writeEdits();
    void selectAll();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void init();
    void showText(const QString &html);
    // Closes the editor, writing its text when `write` is set.
    void endEditing(bool write);
    // True when the document holds the item's text, written or as it was.
    bool writeText();
    void disconnectWindow();
    // Shows the text again when the document's budget now places the box
    // otherwise.
    void followBudget();

    QPointer<GraphicsTextBoxEdit> m_editor;
    // The window's openEditsWriteRequested() writes the open editor's text
    // first.
    QMetaObject::Connection m_windowConnection;
    // The HTML last taken from or written to the element: Qt's own HTML of a
    // text never equals what another writer stored, so the item compares
    // with this to tell a real change from the echo of one.
    QString m_knownHtml;
    // The item's own HTML when the editor opened or last wrote it: closing
    // with the same text writes nothing.
    QString m_htmlAtOpen;
    bool m_wasSelected = false;
    bool m_shownAsPlainText = false;
    // Within the layout work the document's boxes may cause together
    // (TextBoxBudget) when the text was last shown.
    bool m_withinBudget = true;
};

#endif
