#ifndef WIDGETS_STOREDTEXTLINEEDIT_H
#define WIDGETS_STOREDTEXTLINEEDIT_H

#include <QLineEdit>

// A line editor of a document's text. Its `text` property, the one
// bindings use, is what the editor stands for: the stored text while the
// user has not changed the editor's text, and the editor's own text, as it
// stands, once they have. It shows the stored text with its marks bounded
// (ShownText), so an edit stores the marks shown and no others. A text the
// editor cannot hold whole (more than its maximum length) shows its start,
// read-only, with a mark at its end whose tool tip says why: an edit there
// would drop the rest unseen; Select All and Copy take the whole text.
// Pasted or dropped text goes in as one line: each line break as a space,
// which is what the field would show of it. Once an edit is finished (and
// written), what was typed is the document's to undo (FieldUndo).
class StoredTextLineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString text READ storedText WRITE setStoredText USER true)

public:
    explicit StoredTextLineEdit(QWidget *parent = nullptr);

    QString storedText() const;
    void setStoredText(const QString &text);

    // Text entered from elsewhere as the field takes it in.
    static QString enteredText(const QString &text);

public slots:
    // In place of QLineEdit's, for the Edit menu and the context menu,
    // which find the slots by name.
    void copy() const;
    void paste();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void insertEntered(const QString &text);
    void markTextStored();

    QString m_stored;
    // The editor's text when it was given m_stored.
    QString m_shown;
    QAction *m_tooLongMark = nullptr;
    bool m_tooLong = false;
};

#endif
