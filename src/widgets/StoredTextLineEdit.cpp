#include "widgets/StoredTextLineEdit.h"

#include "QmdVorma/ShownText.h"

#include <QAction>
#include <QLocale>
#include <QStyle>
#include <QToolTip>

QString StoredTextLineEdit::storedText() const
{
    const QString now = QLineEdit::text();
    return now == m_shown ? m_stored : now;
}

void StoredTextLineEdit::setStoredText(const QString &text)
{
    m_stored = text;
    QString shown = ShownText::bounded(text);
    const bool tooLong = shown.size() > maxLength();
    if (tooLong) {
        shown = ShownText::cut(text);
        const QLocale locale;
        setToolTip(tr("This text is too long to edit here: it has %1 characters, and this field holds %2. The "
                      "field shows its start and keeps the whole text.")
                       .arg(locale.toString(text.size()), locale.toString(maxLength())));
        if (!m_tooLongMark) {
            m_tooLongMark = addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation), TrailingPosition);
            // Its tool tip is the field's.
            connect(m_tooLongMark, &QAction::triggered, this, [this] {
                QToolTip::showText(mapToGlobal(rect().bottomLeft()), toolTip(), this);
            });
        }
    } else if (isReadOnly()) {
        setToolTip(QString());
    }
    if (m_tooLongMark) {
        m_tooLongMark->setToolTip(toolTip());
        m_tooLongMark->setVisible(tooLong);
    }
    setReadOnly(tooLong);
    // Given its own text again, a line editor would move the cursor to the
    // end.
    if (shown != QLineEdit::text()) {
        QLineEdit::setText(shown);
        // What it shows of a text too long is its start.
        if (tooLong)
            setCursorPosition(0);
    }
    m_shown = QLineEdit::text();
}
