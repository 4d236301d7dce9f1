// The fields that edit a document's text (title, author, labels: a line
// editor; comments and notes: wrapping editors), driven by keys and read as
// their bindings read them (their user property). One rule holds in every
// one: a field left as it was stands for the stored text, whatever it could
// not show; an edited field stands for its own text, character for
// character, each line break a line feed; and a text a field cannot hold
// whole shows its start, read-only.

#include "inspector/NotesEdit.h"
#include "inspector/PitchListEdit.h"
#include "inspector/PlainTextBounds.h"
#include "inspector/QPlainTextEditPlus.h"
#include "widgets/StoredTextLineEdit.h"

#include "GuiTestMain.h"

#include "QmdVorma/ShownText.h"

#include <QClipboard>
#include <QLabel>
#include <QMetaProperty>
#include <QMimeData>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

QString marks(int n, uint mark = 0x0301)
{
    return QString::fromUcs4(std::u32string(n, char32_t(mark)).c_str());
}

// A shown window holding one field of the kind named, with the focus.
struct Field
{
    QWidget window;
    QWidget *widget = nullptr;

    explicit Field(const QString &kind)
    {
        if (kind == QLatin1String("line"))
            widget = new StoredTextLineEdit;
        else if (kind == QLatin1String("pitches"))
            widget = new PitchListEdit;
        else if (kind == QLatin1String("comments"))
            widget = new QPlainTextEditPlus;
        else
            widget = new NotesEdit;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(widget);
        layout->addWidget(new QLineEdit);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        const bool active = QTest::qWaitForWindowActive(&window);
        Q_ASSERT(active);
        Q_UNUSED(active)
    }

    QMetaProperty bound() const { return widget->metaObject()->userProperty(); }
    QString read() const { return bound().read(widget).toString(); }
    void write(const QString &text) { bound().write(widget, text); }
    bool isReadOnly() const { return widget->property("readOnly").toBool(); }

    // Keys in turn: "type:TEXT" types the text; "paste:TEXT" pastes it with
    // the keys; any other step names a key, with "Ctrl+" before it where
    // held.
    void act(const QStringList &steps)
    {
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("type:"))) {
                QTest::keyClicks(widget, step.mid(5));
                continue;
            }
            if (step.startsWith(QLatin1String("paste:"))) {
                QGuiApplication::clipboard()->setText(step.mid(6));
                QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
                continue;
            }
            const QKeySequence keys(step);
            QTest::keyClick(widget, Qt::Key(keys[0] & ~Qt::KeyboardModifierMask),
                            Qt::KeyboardModifiers(keys[0] & Qt::KeyboardModifierMask));
        }
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestStoredTextFields : public QObject
{
    Q_OBJECT

private slots:
    void editedFieldsStoreWhatTheyShow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("result");

        const QString marked = "Band x" + marks(40) + " live";
        QTest::newRow("title with 40 marks, edited at both ends")
            << "line" << marked << QStringList{"Home", "type:The ", "End", "type:!", "Tab"}
            << "The Band x" + marks(30) + " live!";
        QTest::newRow("title with 40 marks, edited at the end")
            << "line" << marked << QStringList{"End", "type:!", "Tab"} << "Band x" + marks(30) + " live!";
        QTest::newRow("comments with CR LF, the line break deleted")
            << "comments" << "a\r\nb" << QStringList{"Ctrl+Home", "End", "Delete"} << "ab";
        QTest::newRow("notes with CR LF after a comment, the lines joined")
            << "notes" << "C4 // off\r\nD4" << QStringList{"Ctrl+Home", "End", "Delete"} << "C4 // offD4";
        const QString kept = QStringLiteral("no\u00a0break, lone\rCR, line\u2028separator, ") + "q" + marks(40);
        QTest::newRow("comments with their own characters, edited elsewhere")
            << "comments" << kept << QStringList{"Ctrl+End", "type:!"}
            << QStringLiteral("no\u00a0break, lone\nCR, line\u2028separator, ") + "q" + marks(30) + "!";
        QTest::newRow("comments with their own characters, left as they were")
            << "comments" << kept << QStringList{"Ctrl+End", "type:!", "Backspace"} << kept;
        QTest::newRow("comments, a line separator typed")
            << "comments" << "a" << QStringList{"End", "Shift+Return", "type:b"} << QStringLiteral("a\u2028b");
        // The notes language takes neither: what they look like goes in.
        QTest::newRow("notes, a line separator and a no-break space typed")
            << "notes" << "C4" << QStringList{"End", "Shift+Return", "type:D4\u00a0E4"} << "C4\nD4 E4";
        // A line editor shows a line break as a space, a CR LF as two.
        QTest::newRow("author, lines pasted")
            << "line" << "Ann" << QStringList{"End", "paste:,\r\nBob\nCy\u2028Di", "Tab"} << "Ann, Bob Cy Di";
        QTest::newRow("author longer than the editor holds, replaced")
            << "line" << "A" + QString(39999, 'b') << QStringList{"Ctrl+A", "type:b", "Tab"}
            << "A" + QString(39999, 'b');
        QTest::newRow("title with 40 combining symbols, typed before the clef")
            << "line" << "n" + marks(40, 0x1D167) + QString::fromUcs4(U"\U0001D11E") << QStringList{"End", "Left", "type:Z"}
            << "n" + marks(30, 0x1D167) + "Z" + QString::fromUcs4(U"\U0001D11E");
    }

    void editedFieldsStoreWhatTheyShow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        QFETCH(QStringList, steps);
        Field field(kind);
        field.write(stored);
        QCOMPARE(field.read(), stored);
        field.act(steps);
        QTEST(field.read(), "result");
        // The notes that play are the notes the editor validated and
        // coloured.
        if (auto *notes = qobject_cast<NotesEdit *>(field.widget)) {
            NotesEdit::TokenMap played;
            QmdVormaController::validateNotes(field.read(), played);
            QCOMPARE(played, notes->tokens());
        }
    }

    // Laid out whole, 10 MB of words took 19 s and 530 MB, and a megabyte of
    // line separators or of tabs seconds; a line editor holds 32,767
    // characters. Beyond that, a field shows the start of the text, the
    // whole of which it keeps and copies.
    void textsBeyondWhatAFieldHoldsShowTheirStartReadOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored");
        const int megabyte = 1 << 20;
        QTest::newRow("comments, 10 MB on one line") << "comments" << QStringLiteral("lorem ipsum ").repeated(10 * megabyte / 12);
        QTest::newRow("comments, 1 MB of line separators") << "comments" << QString(megabyte, QChar::LineSeparator);
        QTest::newRow("comments, 1 MB of tabs") << "comments" << QString(megabyte, QLatin1Char('\t'));
        QTest::newRow("notes, 1 MB") << "notes" << QStringLiteral("C3 ").repeated(megabyte / 3);
        QTest::newRow("title of 40,000 characters") << "line" << QString(40000, QLatin1Char('t'));
        QTest::newRow("pitch list of 48,000 characters") << "pitches" << QStringLiteral("C3,").repeated(16000);
    }

    void textsBeyondWhatAFieldHoldsShowTheirStartReadOnly()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        Field field(kind);
        field.write(stored);
        auto *plain = qobject_cast<StoredPlainTextEdit *>(field.widget);
        const QString shown = plain ? plain->fieldText() : static_cast<QLineEdit *>(field.widget)->text();
        QCOMPARE(shown, ShownText::cut(stored));
        QVERIFY(field.isReadOnly());
        QCOMPARE(field.read(), stored);
        field.act({"Ctrl+A", "type:x", "Delete", "Backspace"});
        QCOMPARE(field.read(), stored);
        if (plain) {
            const auto notes = plain->findChildren<QLabel *>();
            QVERIFY(std::any_of(notes.begin(), notes.end(), [](QLabel *note) { return note->isVisible(); }));
        } else {
            QVERIFY(field.widget->toolTip().contains(QLatin1String("too long")));
        }
        // By the keys, and by the Edit menu, which calls the slot by name.
        field.act({"Ctrl+A", "Ctrl+C"});
        QCOMPARE(QGuiApplication::clipboard()->text(), stored);
        QGuiApplication::clipboard()->clear();
        QVERIFY(QMetaObject::invokeMethod(field.widget, "copy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), stored);

        // A text within the field's reach is edited as any other.
        field.write(QStringLiteral("C3"));
        QVERIFY(!field.isReadOnly());
        field.act({"End", "type:,E3"});
        QCOMPARE(field.read(), QStringLiteral("C3,E3"));
    }

    // What a paste or a drop would take beyond the field's reach stays out.
    void pastesBeyondWhatAFieldLaysOutAreRefused()
    {
        Field field(QStringLiteral("comments"));
        auto *edit = static_cast<QPlainTextEditPlus *>(field.widget);
        field.write(QStringLiteral("abc"));
        QGuiApplication::clipboard()->setText(QString(int(PlainTextBounds::MaxWork), QLatin1Char('x')));
        edit->moveCursor(QTextCursor::End);
        edit->paste();
        QCOMPARE(edit->fieldText(), QStringLiteral("abc"));
        // Replacing the whole text, it fits.
        edit->selectAll();
        edit->paste();
        QCOMPARE(edit->fieldText().size(), int(PlainTextBounds::MaxWork));
    }
};

VORMA_GUI_TEST_MAIN(TestStoredTextFields)
#include "tst_storedtextfields.moc"
