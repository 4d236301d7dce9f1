#ifndef INSPECTOR_STOREDPLAINTEXTEDIT_H
#define INSPECTOR_STOREDPLAINTEXTEDIT_H

#include <QPlainTextEdit>

class QLabel;

// A wrapping editor of a document's text (the comments, a node's notes).
// Its `plainText` property, the one bindings use, is what the editor stands
// for: the stored text while the user has not changed the editor's text,
// and the editor's own text (fieldText) once they have. It shows the
// stored text with its marks bounded (ShownText), so an edit stores the
// marks shown and no others.
//
// What it lays out is bounded by its cost (PlainTextBounds): a stored text
// beyond the bound shows its start, read-only, with a note at the foot of
// the editor that says why, and Select All and Copy take the whole text; a
// paste or drop that would take the text beyond the bound is refused, and
// the editor says why at the cursor. A text with a long stretch without a
// break opportunity wraps anywhere.
class StoredPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QString plainText READ storedText WRITE setStoredText NOTIFY textChanged USER true)

public:
    explicit StoredPlainTextEdit(QWidget *parent = nullptr);

    QString storedText() const;
    // The text from the document, after an undo or redo of typing too. While
    // the editor has the focus the cursor goes to the end of what changed,
    // where a text editor's undo leaves it, not to the start.
    void setStoredText(const QString &text);

    // The editor's own text, character for character (a no-break space or
    // a line separator as it stands), each line break a line feed: not
    // toPlainText(), which turns those into spaces and line feeds.
    QString fieldText() const;
    // The stored text is beyond what the editor lays out: it shows its start.
    bool isTooLong() const { return m_tooLong; }
    // The user has changed the editor's text since it was given the stored
    // text.
    bool isEdited() const { return fieldText() != m_shown; }
    // The document holds the editor's text now: the editor's own undo goes
    // back no further, and Ctrl+Z beyond it is the window's (FieldUndo).
    void markTextStored();

protected:
    // What of a pasted or dropped text the editor takes in: the text as the
    // document stores what a user enters (QmdStorableText::cleanedInput).
    virtual QString enteredText(const QString &text) const;

    bool event(QEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // setPlainText(), never laying a text out at word boundaries that has a
    // long stretch without a break opportunity.
    void replaceText(const QString &text);
    void chooseWrapMode();
    void showTooLong(bool tooLong);
    void placeNote();

    QString m_stored;
    // fieldText() when the editor was given m_stored.
    QString m_shown;
    bool m_tooLong = false;
    bool m_holdWrapMode = false; // while replaceText() sets the text
    // Says why, while the text is too long.
    QLabel *m_note = nullptr;
};

#endif
