#ifndef WIDGETS_TEXTBOXBUDGET_H
#define WIDGETS_TEXTBOXBUDGET_H

#include "Qmd/Qmd.h"
#include "widgets/RichTextBounds.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class QmdVormaController;
class QTextDocument;

// The layout work the text boxes of one document may cause together.
// RichTextBounds holds each box to what lays out in about a second; a
// document of many boxes, each just within it, would still take minutes to
// show. So the work of the boxes (their characters, elements and table
// cells, counted before Qt reads them) is summed in the order of their ids;
// a box that would take the sum beyond MaxWork shows as plain text, as a
// box too large on its own does, and adds nothing to the sum. A box's
// place changes only when the boxes before it change.
//
// Whether a box's text fits is found by Qt's reading of it, once for the
// canvas and the inspector together: the canvas reads the text into the
// document it shows (setHtml), and what that reading found is kept for the
// inspector (showsRichText) until the text changes.
class TextBoxBudget : public QObject
{
    Q_OBJECT

public:
    // In characters (RichTextBounds::work): what lays out in a few seconds.
    static constexpr qint64 MaxWork = 4 * qint64(RichTextBounds::MaxCharacters);

    // The budget of `controller`'s document, made on first use.
    static TextBoxBudget *of(QmdVormaController *controller);

    // Whether the text box `id`, its text being `html`, is within the
    // budget. A text that does not fit on its own is.
    bool admits(QmdItemId id, const QString &html);
    // Reads `html`, the text of the box `id`, into `document` as
    // RichTextBounds::setHtml does when the box is within the budget, and
    // keeps what the reading found; false, with the document emptied, when
    // the box shows its text as plain text.
    bool setHtml(QmdItemId id, const QString &html, QTextDocument *document);
    // Whether the box `id`, its text being `html`, shows it as rich text:
    // within the budget, and fitting by the last reading of that text. A
    // text nobody has read is read here, without its style sheets.
    bool showsRichText(QmdItemId id, const QString &html);

signals:
    // Which boxes the budget admits, or which show as rich text, may have
    // changed.
    void changed();

private:
    enum class Reading { None, Fits, DoesNotFit };

    struct Box
    {
        QString text;
        // -1 when the text does not fit on its own.
        qint64 work = 0;
        bool admitted = true;
        // What Qt's reading of the text found, when it was read.
        Reading reading = Reading::None;
    };

    explicit TextBoxBudget(QmdVormaController *controller);
    // Sums the work of every box in the document anew; a text not changed
    // since is not counted again.
    void recount();

    QPointer<QmdVormaController> m_controller;
    QMap<QmdItemId, Box> m_boxes;
    bool m_counted = false;
};

#endif
