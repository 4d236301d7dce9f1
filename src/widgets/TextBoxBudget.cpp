#include "widgets/TextBoxBudget.h"

#include "QmdVorma/QmdVormaController.h"
#include "QmdVorma/DocumentDefaults.h"
#include "QmdVorma/DocumentKeys.h"

#include <QTextDocument>

TextBoxBudget *TextBoxBudget::of(QmdVormaController *controller)
{
    if (!controller)
        return nullptr;
    auto *budget = controller->findChild<TextBoxBudget *>(QString(), Qt::FindDirectChildrenOnly);
    return budget ? budget : new TextBoxBudget(controller);
}

TextBoxBudget::TextBoxBudget(QmdVormaController *controller)
    : QObject(controller)
    , m_controller(controller)
{
    // What comes in is counted when a box asks; what goes may let a box
    // after it in.
    connect(controller, &QmdVormaController::elementsRemoved, this, [this](const QmdItemIdList &ids) {
        for (QmdItemId id : ids) {
            if (m_boxes.contains(id)) {
                recount();
                return;
            }
        }
    });
    connect(controller, &QmdVormaController::modelReset, this, [this] { m_counted = false; });
}

bool TextBoxBudget::admits(QmdItemId id, const QString &html)
{
    // Asked before its own signal reached the budget, a box brings news.
    const auto box = m_boxes.constFind(id);
    if (!m_counted || box == m_boxes.constEnd() || box->text != html)
        recount();
    return m_boxes.value(id).admitted;
}

bool TextBoxBudget::setHtml(QmdItemId id, const QString &html, QTextDocument *document)
{
    if (!admits(id, html)) {
        document->clear();
        return false;
    }
    const bool fits = RichTextBounds::setHtml(document, html);
    const auto box = m_boxes.find(id);
    const bool known = box != m_boxes.end() && box->text == html;
    if (known) {
        const Reading reading = fits ? Reading::Fits : Reading::DoesNotFit;
        // Read with its style sheets, the text may fit otherwise than when
        // it was read without them.
        const bool changedReading = box->reading != Reading::None && box->reading != reading;
        box->reading = reading;
        if (changedReading)
            emit changed();
    }
    return fits;
}

bool TextBoxBudget::showsRichText(QmdItemId id, const QString &html)
{
    if (!admits(id, html))
        return false;
    const auto box = m_boxes.find(id);
    if (box == m_boxes.end() || box->text != html)
        return RichTextBounds::fits(html);
    if (box->work < 0)
        return false;
    if (box->reading == Reading::None)
        box->reading = RichTextBounds::fits(html) ? Reading::Fits : Reading::DoesNotFit;
    return box->reading == Reading::Fits;
}

void TextBoxBudget::recount()
{
    if (!m_controller)
        return;
    m_counted = true;
    QMap<QmdItemId, Box> boxes;
    const QmdItemIdList ids = m_controller->elementIds();
    for (QmdItemId id : ids) {
        if (m_controller->elementData(id, QmdVorma::Keys::Type).toInt() != QmdVorma::TextBoxElement)
            continue;
        Box box = m_boxes.value(id);
        const QString text = m_controller->elementData(id, QmdVorma::Keys::Text).toString();
        if (!box.text.isSharedWith(text) && box.text != text) {
            box.text = text;
            box.work = RichTextBounds::work(text);
            box.reading = Reading::None;
        }
        boxes.insert(id, box);
    }
    qint64 sum = 0;
    bool moved = false;
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
        Box &box = *it;
        const bool admitted = box.work < 0 || sum + box.work <= MaxWork;
        if (admitted && box.work > 0)
            sum += box.work;
        const auto before = m_boxes.constFind(it.key());
        moved = moved || (before != m_boxes.constEnd() && before->admitted != admitted);
        box.admitted = admitted;
    }
    m_boxes = boxes;
    if (moved)
        emit changed();
}
