#ifndef TESTS_SHOWNTEXTSUPPORT_H
#define TESTS_SHOWNTEXTSUPPORT_H

#include <QString>
#include <QTextDocument>

// What a tool tip or label shows of its text: Qt takes a text for rich text
// when it looks like markup.
inline QString shownText(const QString &text)
{
    QTextDocument document;
    if (Qt::mightBeRichText(text))
        document.setHtml(text);
    else
        document.setPlainText(text);
    return document.toPlainText().replace(QChar(QChar::Nbsp), QLatin1Char(' '));
}

#endif
