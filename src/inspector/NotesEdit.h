#ifndef INSPECTOR_NOTESEDIT_H
#define INSPECTOR_NOTESEDIT_H

#include "QmdVorma/QmdVormaController.h"
#include "inspector/StoredPlainTextEdit.h"

#include <QFutureWatcher>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QStringList>

class MidiEvent;
class QLabel;
class NotesSyntaxHighlighter;
class QPropertyAnimation;
class QTimer;

// The editor of a node's notes text. It validates the text on every change
// and reports only valid text (textChangedAndValid), so the document never
// holds notes it cannot play; text left invalid for a second gets a pulsing
// orange border; a text too long for the notes language says so in the
// editor's tool tip, one that plays only in part in a label of its page. Lists are coloured as they are typed, Tab completes a
// note, letters outside comments are upper-cased, and notes played on a
// MIDI keyboard are written in, notes held together as a bracketed chord.
// What is validated, and so stored and played, is the editor's own text
// (fieldText): a line separator or a no-break space the notes language
// does not take shows as an error, and typing or pasting one enters the
// line break or the space it looks like.
class NotesEdit : public StoredPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(qreal currentErrorPulseValue READ currentErrorPulseValue WRITE setCurrentErrorPulseValue STORED true)

public:
    // Start position -> (length, kind) of each list the last validation found.
    using TokenMap = QMap<int, QPair<int, QmdVormaController::NotesToken>>;

    // Texts at least this long are validated on a worker thread, so typing
    // stays responsive while the notes language works through them.
    static constexpr int LongTextLength = 10000;

    // Lists are coloured in the first this many characters of a line only:
    // a line is laid out whole, and every change of colour in it adds to the
    // time its layout and painting take (a line of 20,000 coloured notes
    // held the window up for a tenth of a second at each repaint).
    static constexpr int ColouredLineLength = 20000;

    // After a validation the lines are coloured anew in slices of about this
    // many characters, one slice per pass of the event loop, so that
    // colouring a long text never holds the window up.
    static constexpr int ColouringSliceLength = 5000;

    explicit NotesEdit(QWidget *parent = nullptr);

    qreal currentErrorPulseValue() const { return m_currentErrorPulseValue; }
    void setCurrentErrorPulseValue(qreal value) { m_currentErrorPulseValue = value; }

    const TokenMap &tokens() const { return m_tokenMap; }

    // Validates the text now when a long one still waits for its validation
    // aside, so that valid typing is reported (and written) at once: when
    // the editor is left, and before the window saves, undoes or closes.
    // Valid, the text is then the document's, and so is the undo of the
    // typing that made it.
    void validateNow();
    // Holds typing that is not valid notes, which the document therefore
    // does not hold (it keeps the last valid notes). Validates first.
    bool holdsInvalidTyping();

    // From now on the label tells what the user should know of a valid text
    // that does not play as written (more notes at once than one arrival
    // plays), and is hidden while there is nothing to tell.
    void setNoticeLabel(QLabel *label);

signals:
    void textChangedAndValid();
    // The editor took the focus: an edit starts.
    void focusEntered();

protected:
    void customEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    QString enteredText(const QString &text) const override;

private slots:
    void onDocumentContentsChanged();
    void onErrorPulseValueChanged();
    void onValidationFinished();
    void colourSlice();

private:
    struct Validation
    {
        QString text;
        bool valid = false;
        TokenMap tokens;
        QString message; // why the text can never be valid, if it can't
        QString notice;  // for the notice label, if the text plays in part
    };
    static Validation validate(const QString &text);
    void applyValidation(const Validation &validation);
    void showNotice();
    void completeNote();
    bool cursorIsInComment() const;
    void enterMidiMessage(const MidiEvent &event);

    qreal m_currentErrorPulseValue = 0;
    QString m_validatedText; // the text of the last validation started
    QString m_appliedText;   // the text of the last validation applied
    bool m_appliedValid = true;
    NotesSyntaxHighlighter *m_highlighter;
    TokenMap m_tokenMap;
    QString m_notice;
    QPointer<QLabel> m_noticeLabel;
    QPropertyAnimation *m_errorPulseAnimation;
    QTimer *m_errorDelayTimer;
    QTimer *m_colouringTimer;
    int m_nextColouredLine = 0; // the first line of the next slice
    QFutureWatcher<Validation> *m_longTextValidation;
    bool m_chordOpen = false;
    QStringList m_chordEntries;
    QString m_textBeforeChord;
};

#endif
