#include "canvas/ZoomScrollBar.h"

#include "widgets/QwpComboBox.h"

#include <QFontMetrics>

ZoomScrollBar::ZoomScrollBar(QwpComboBox *zoomBox, QWidget *parent)
    : QScrollBar(Qt::Horizontal, parent),
      m_zoomBox(zoomBox)
{
}

QSize ZoomScrollBar::sizeHint() const
{
    QSize hint = QScrollBar::sizeHint();
    if (!m_zoomBox)
        return hint;
    // Scales are digits and a percent sign: their inked height is what must
    // show, beside the frame the box draws around it.
    const QFontMetrics metrics = m_zoomBox->fontMetrics();
    int text = 0;
    for (int i = 0; i < m_zoomBox->count(); ++i)
        text = qMax(text, metrics.tightBoundingRect(m_zoomBox->itemText(i)).height());
    const int frame = m_zoomBox->height() - m_zoomBox->textRoom().height();
    hint.setHeight(qMax(hint.height(), text + frame));
    return hint;
}
