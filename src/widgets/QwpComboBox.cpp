#include "widgets/QwpComboBox.h"

#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

#include "widgets/PlainText.h"

QwpComboBox::QwpComboBox(QWidget *parent) : QComboBox(parent) {}

QVariant QwpComboBox::currentKey() const
{
    return currentIndex() < 0 ? QVariant() : currentData(Qt::UserRole);
}

void QwpComboBox::addKeyedItems(const QStringList &keys)
{
    for (const QString &key : keys)
        addItem(key, key);
}

void QwpComboBox::setCurrentKey(const QVariant &key)
{
    int found = -1;
    if (key.isValid()) {
        for (int i = 0; i < count(); ++i) {
            if (itemData(i, Qt::UserRole) == key) {
                found = i;
                break;
            }
        }
    }
    setCurrentIndex(found);
}

void QwpComboBox::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    update();
}

QString QwpComboBox::fullText() const
{
    return currentIndex() < 0 && !isEditable() ? placeholderText() : currentText();
}

QSize QwpComboBox::textRoom() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The label keeps a pixel off each side of the field, and draws the
    // icon and a gap before the text.
    QSize room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).size();
    room.rwidth() -= 2;
    if (!option.currentIcon.isNull())
        room.rwidth() -= option.iconSize.width() + 4;
    return room;
}

QString QwpComboBox::shownText() const
{
    const QString text = fullText();
    if (m_elideMode == Qt::ElideNone || isEditable())
        return text;
    return fontMetrics().elidedText(text, m_elideMode, textRoom().width());
}

void QwpComboBox::paintEvent(QPaintEvent *event)
{
    const bool placeholder = currentIndex() < 0 && !placeholderText().isEmpty() && !isEditable();
    if (!placeholder && m_elideMode == Qt::ElideNone) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool QwpComboBox::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString text = fullText();
        if (shownText() != text) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), PlainText::toolTip(text), this);
            return true;
        }
    }
    return QComboBox::event(event);
}
