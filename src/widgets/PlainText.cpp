#include "widgets/PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

QString PlainText::toolTip(const QString &text)
{
    if (text.isEmpty())
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

void PlainText::applyTo(QMessageBox *box)
{
    box->setTextFormat(Qt::PlainText);
    const auto labels = box->findChildren<QLabel *>();
    for (QLabel *label : labels)
        label->setTextFormat(Qt::PlainText);
}
