/*
 * Qt Test suite for the inspector's Document page. It covers the MIDI sync port lists filled from
 * a fake port provider, root keys edited through the page's widgets, colour presets, the note
 * about text boxes shown as plain text, and bounded display of combining marks. Each test gets a
 * fresh InspectorFixture, and the fake provider is registered before the fixture is built and
 * cleared only after it is destroyed. Tests change ports, widgets or controller data, call
 * settle() so the resulting work runs, and then compare widget state, stored data and undo texts.
 */
#include "GuiTestMain.h"
#include "InspectorTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "QmdVorma/ShownText.h"
#include "inspector/VerticalGraphicsListView.h"
#include "widgets/TextBoxBudget.h"

namespace Keys = QmdVorma::Keys;

namespace {

// Casts each row of the list view to QCheckBox in row order. qobject_cast yields nullptr for a row
// of another type, and that entry is kept so the list's size still equals rowCount().
QList<QCheckBox *> portBoxes(VerticalGraphicsListView *list)
{
    QList<QCheckBox *> boxes;
    for (int i = 0; i < list->rowCount(); ++i)
        boxes.append(qobject_cast<QCheckBox *>(list->row(i)));
    return boxes;
}

// Maps boxes to their labels, using "?" for a null entry, so a row of the wrong type shows up in a
// QCOMPARE diff instead of crashing.
QStringList texts(const QList<QCheckBox *> &boxes)
{
    QStringList result;
    for (QCheckBox *box : boxes)
        result.append(box ? box->text() : QStringLiteral("?"));
    return result;
}

} // namespace

// The Document page: root keys, presets and the sync-port lists.
class TestInspectorDocumentPage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Registered before the fixture exists, so the inspector is built while the fake ports are
        // already in place.
        ApplicationServices::registerProvider(&ports);
        m = std::make_unique<InspectorFixture>();
    }
    void cleanup()
    {
        // The fixture goes first so nothing in it outlives the provider it was given; ports is
        // reset to a default-constructed FakePortServices, so names set by one test never reach
        // the next.
        m.reset();
        ApplicationServices::registerProvider(nullptr);
        ports = FakePortServices();
    }

    void portsAreListedInNaturalOrder()
    {
        // The names are given in the order 10, bare, 9. Natural order compares digit runs as
        // numbers, so "In 9" sorts before "In 10" even though '1' precedes '9' as a character.
        ports.inputs = {QStringLiteral("In 10"), QStringLiteral("In"), QStringLiteral("In 9")};
        ApplicationServices::notifyMidiInputPortsChanged();
        // Each expected label ends with a space.
        QCOMPARE(texts(portBoxes(m->inspector->documentForm.midiInputsBox)),
                 QStringList({QStringLiteral("In "), QStringLiteral("In 9 "), QStringLiteral("In 10 ")}));
    }

    // Listing new ports fills the sync outputs dictionary, but the document must not look edited:
    // there is no undo step and the controller stays at its clean state.
    void aRescanCreatesEntriesWithoutAnUndoStep()
    {
        ports.outputs = {QStringLiteral("Synth"), QStringLiteral("Clock Out")};
        ApplicationServices::notifyMidiOutputPortsChanged();
        settle();
        const QmdIndex outputs = m->controller().syncMidiOutputsIndex();
        QCOMPARE(m->controller().index(QStringLiteral("Synth"), outputs).isValid(), true);
        QCOMPARE(m->controller().index(QStringLiteral("Clock Out"), outputs).isValid(), true);
        QVERIFY(!m->controller().canUndo());
        QVERIFY(m->controller().isAtCleanState());
    }

    // Ticking "Keys" stores MidiSync true as the step "Midi Sync". When both ports vanish, the
    // marked one stays listed as offline and ticked, while the unmarked "Pads" entry is removed.
    void aMarkedPortGoneOfflineStaysTickedAndAnUnmarkedOneGoes()
    {
        ports.inputs = {QStringLiteral("Keys"), QStringLiteral("Pads")};
        ApplicationServices::notifyMidiInputPortsChanged();
        settle();
        QList<QCheckBox *> boxes = portBoxes(m->inspector->documentForm.midiInputsBox);
        boxes.at(0)->click(); // Keys
        settle();
        QCOMPARE(m->controller().undoText(), QStringLiteral("Midi Sync"));
        const QmdIndex inputs = m->controller().syncMidiInputsIndex();
        QCOMPARE(m->controller().data(Keys::MidiSync, m->controller().index(QStringLiteral("Keys"), inputs)),
                 QVariant(true));

        // An empty name list takes both ports offline at once.
        ports.inputs.clear();
        ApplicationServices::notifyMidiInputPortsChanged();
        settle();
        boxes = portBoxes(m->inspector->documentForm.midiInputsBox);
        QCOMPARE(texts(boxes), QStringList({QStringLiteral("Keys (offline)")}));
        QVERIFY(boxes.at(0)->isChecked());
        QVERIFY(!m->controller().index(QStringLiteral("Pads"), inputs).isValid());
        // The rescan added no step of its own, so the tick is still on top.
        QCOMPARE(m->controller().undoText(), QStringLiteral("Midi Sync"));

        // Undoing the tick unmarks it; the next rescan lets it go.
        m->controller().requestUndo();
        settle();
        QVERIFY(!portBoxes(m->inspector->documentForm.midiInputsBox).at(0)->isChecked());
        // Ports are still empty, but "Keys" is no longer marked, so this rescan removes it and the
        // list ends empty.
        ApplicationServices::notifyMidiInputPortsChanged();
        settle();
        QVERIFY(portBoxes(m->inspector->documentForm.midiInputsBox).isEmpty());
    }

    void aRescanWithoutPortDictionariesWritesNothing()
    {
        // The inputs dictionary is removed with NoUndo, so the rescan below finds no dictionary to
        // write into.
        m->controller().requestRemove(m->controller().syncMidiInputsIndex(),
                                      QmdRequestOptions{Qmd::NoUndo, QString(), 0});
        settle();
        ports.inputs = {QStringLiteral("Keys")};
        // Calls the inspector's rescan directly rather than through the provider's notification.
        m->inspector->documentRescanMidiInputs();
        settle();
        // "Keys" is looked up without a parent index, so this checks it was not written anywhere
        // in its place.
        QVERIFY(!m->controller().index(QStringLiteral("Keys")).isValid());
        QVERIFY(portBoxes(m->inspector->documentForm.midiInputsBox).isEmpty());
    }

    // The application fills the lists again whenever the port names change,
    // every second on a busy JACK server. Every native window made sends the
    // display a burst of events: a list's rows share one window, made when
    // the list is first filled, and filling it again makes none.
    void aRescanMakesNoWindow()
    {
        // Builds 60 distinct names, "<prefix> 0" to "<prefix> 59", so every round replaces the
        // whole list.
        const auto manyPorts = [](const QString &prefix) {
            QSet<QString> names;
            for (int i = 0; i < 60; ++i)
                names.insert(QStringLiteral("%1 %2").arg(prefix).arg(i));
            return names;
        };
        // The page is shown before the baseline is taken, so windows made just by showing it are
        // not counted.
        m->inspector->transformToPage(Inspector::DocumentPage, true, false);
        settle();
        const int windows = QGuiApplication::allWindows().size();
        // Jack, Alsa, Jack: each round swaps in 60 new names, and the third returns to names seen
        // in the first, covering both fresh and recurring names.
        for (const QString &prefix : {QStringLiteral("Jack"), QStringLiteral("Alsa"), QStringLiteral("Jack")}) {
            ports.inputs = manyPorts(prefix + QStringLiteral(" In"));
            ports.outputs = manyPorts(prefix + QStringLiteral(" Out"));
            ApplicationServices::notifyMidiInputPortsChanged();
            ApplicationServices::notifyMidiOutputPortsChanged();
            settle();
            QCOMPARE(portBoxes(m->inspector->documentForm.midiInputsBox).size(), 60);
            QCOMPARE(portBoxes(m->inspector->documentForm.midiOutputsBox).size(), 60);
            // Checked every round: the count rises by 2 (inputs and outputs) on the first fill and
            // must stay there on the second and third.
            QCOMPARE(QGuiApplication::allWindows().size(), windows + 2);
        }
    }

    // The spin box writes as soon as its value changes, while the title line edit writes only when
    // editing finishes; each write is its own step named after its key.
    void rootKeysAreEditedWithTheirUndoTexts()
    {
        InspectDocForm &f = m->inspector->documentForm;
        f.tempoSpinBox->setValue(133);
        settle();
        QCOMPARE(m->controller().data(Keys::Tempo), QVariant(133));
        QCOMPARE(m->controller().undoText(), QStringLiteral("Tempo"));

        f.titleEdit->setText(QStringLiteral("Rain"));
        // setText alone writes nothing; emitting editingFinished by hand commits the text.
        emit f.titleEdit->editingFinished();
        settle();
        QCOMPARE(m->controller().data(Keys::Title), QVariant(QStringLiteral("Rain")));
        QCOMPARE(m->controller().undoText(), QStringLiteral("Title"));

        // Finishing an unchanged edit makes no step.
        emit f.titleEdit->editingFinished();
        // If the second editingFinished had made a step, this undo would leave "Title" on top
        // instead of "Tempo".
        settle();
        m->controller().requestUndo();
        settle();
        QCOMPARE(m->controller().undoText(), QStringLiteral("Tempo"));
    }

    void outOfRangeValuesShowClampedAndWriteNothing()
    {
        // Stores values outside the widgets' ranges with NoUndo, so canUndo() stays false unless
        // displaying them writes something.
        m->controller().requestSetData(Keys::Tempo, 5000, QmdIndex(), QmdRequestOptions{Qmd::NoUndo, QString(), 0});
        m->controller().requestSetData(Keys::DivsPerPrincipal, 0, QmdIndex(),
                                       QmdRequestOptions{Qmd::NoUndo, QString(), 0});
        m->controller().requestSetData(Keys::ScaleMode, 99999u, QmdIndex(),
                                       QmdRequestOptions{Qmd::NoUndo, QString(), 0});
        settle();
        InspectDocForm &f = m->inspector->documentForm;
        // The display clamps 5000 to 999 and 0 to 1, and the mode box shows no item (-1), while
        // the stored values stay untouched.
        QCOMPARE(f.tempoSpinBox->value(), 999);
        QCOMPARE(f.divsSpinBox->value(), 1);
        QCOMPARE(f.modeComboBox->currentIndex(), -1);
        QCOMPARE(m->controller().data(Keys::Tempo), QVariant(5000));
        QCOMPARE(m->controller().data(Keys::DivsPerPrincipal), QVariant(0));
        QVERIFY(!m->controller().canUndo());
    }

    // Choosing "Light" makes one step and recolours the buttons from the stored background colour.
    void aPresetRecoloursTheButtonsOnce()
    {
        InspectDocForm &f = m->inspector->documentForm;
        const int light = f.presetsComboBox->findText(QStringLiteral("Light"));
        QVERIFY(light >= 0);
        f.presetsComboBox->setCurrentIndex(light);
        settle();
        QCOMPARE(m->controller().undoText(), QStringLiteral("Color Preset: Light"));
        QCOMPARE(f.backgroundColorButton->color(), m->controller().data(Keys::StyleBackgroundColor).value<QColor>());
        // Choosing the preset shown sends nothing.
        f.presetsComboBox->setCurrentIndex(light);
        settle();
        m->controller().requestUndo();
        settle();
        QVERIFY(!m->controller().canUndo());

        // The colour dialog echoing the colour shown writes nothing.
        emit f.nodesColorButton->colorChanged(f.nodesColorButton->color());
        settle();
        QVERIFY(!m->controller().canUndo());
    }

    // A fresh document shows "Dark". Loading "Light" through the controller updates the box
    // without any widget being touched.
    void thePresetsBoxShowsThePresetTheDocumentHolds()
    {
        QComboBox *presets = m->inspector->documentForm.presetsComboBox;
        QCOMPARE(presets->currentText(), QStringLiteral("Dark"));
        m->controller().requestLoadStylePreset(QStringLiteral("Light"));
        settle();
        QCOMPARE(presets->currentText(), QStringLiteral("Light"));

        // A colour of no preset: the box shows none, and choosing "Light"
        // then applies it again.
        m->controller().requestSetData(Keys::StyleNodesColor, QColor(1, 2, 3), QmdIndex(),
                                       QmdRequestOptions{0, QStringLiteral("Nodes Color"), 0});
        // The colour (1, 2, 3) matches no preset, so the box drops to index -1; choosing "Light"
        // after that is a real change and makes a new step.
        settle();
        QCOMPARE(presets->currentIndex(), -1);
        presets->setCurrentIndex(presets->findText(QStringLiteral("Light")));
        settle();
        QCOMPARE(m->controller().undoText(), QStringLiteral("Color Preset: Light"));

        // Three undos go back through the custom colour (index -1, so currentText is empty), then
        // "Light", then the starting "Dark", after which nothing is left to undo.
        for (const char *shown : {"", "Light", "Dark"}) {
            m->controller().requestUndo();
            settle();
            QCOMPARE(presets->currentText(), QString::fromLatin1(shown));
        }
        QVERIFY(!m->controller().canUndo());
    }

    void countsAndNoControllerClearTheWidgets()
    {
        m->controller().requestAddInstrument();
        settle();
        // The label must equal the controller's instrument count after the addition.
        QCOMPARE(m->inspector->documentForm.totalInstrumentsLabel->text(),
                 QString::number(m->controller().instrumentIds().size()));
        // Without a controller the page is disabled, and its widgets reset: tempo 1, count "0",
        // and an invalid background colour.
        m->inspector->setController(nullptr);
        QVERIFY(!m->inspector->stack()->isEnabled());
        QCOMPARE(m->inspector->documentForm.tempoSpinBox->value(), 1);
        QCOMPARE(m->inspector->documentForm.totalInstrumentsLabel->text(), QStringLiteral("0"));
        QVERIFY(!m->inspector->documentForm.backgroundColorButton->color().isValid());
    }

    // The canvas shows such a box's markup as plain text; the page says why.
    void textBoxesTooDeepOrLargeToShowAreNoted()
    {
        // Two boxes start with plain markup and the note stays hidden. Seventeen unclosed div tags
        // make one box noted, and 10000 table/row/cell openings make the other noted too.
        QLabel *note = m->inspector->documentForm.plainTextBoxesLabel;
        const QmdItemId shallow = addTextBox(m->doc);
        const QmdItemId deep = addTextBox(m->doc);
        QVERIFY(note->isHidden());
        setElementKey(m->doc, deep, Keys::Text, QStringLiteral("<div>").repeated(17));
        QVERIFY(!note->isHidden());
        QVERIFY2(note->text().startsWith(QStringLiteral("1 text box ")), qPrintable(note->text()));
        setElementKey(m->doc, shallow, Keys::Text, QStringLiteral("<table><tr><td>").repeated(10000));
        QVERIFY2(note->text().startsWith(QStringLiteral("2 text boxes ")), qPrintable(note->text()));
        // After a controller reset the count is the same, so the note follows the document's text,
        // not the edits that led to it.
        m->controller().reset();
        settle();
        QVERIFY2(note->text().startsWith(QStringLiteral("2 text boxes ")), qPrintable(note->text()));
        removeElements(m->doc, {deep});
        QVERIFY2(note->text().startsWith(QStringLiteral("1 text box ")), qPrintable(note->text()));
        // Simple markup clears the last noted box and hides the note.
        setElementKey(m->doc, shallow, Keys::Text, QStringLiteral("<p>Hi</p>"));
        QVERIFY(note->isHidden());
        // Too large to lay out is noted the same way.
        setElementKey(m->doc, shallow, Keys::Text, QStringLiteral("x") + QStringLiteral("<br>").repeated(1000000));
        QVERIFY2(note->text().startsWith(QStringLiteral("1 text box ")), qPrintable(note->text()));
        QVERIFY(!note->isHidden());
    }

    // Boxes beyond the document's budget show as plain text too.
    void textBoxesBeyondTheDocumentsBudgetAreNoted()
    {
        QLabel *note = m->inspector->documentForm.plainTextBoxesLabel;
        // A comment of int(MaxWork / 4) - 7 'x' characters; "<!--" and "-->" add the 7 back, so
        // each text is exactly int(MaxWork / 4) characters long.
        const QString heavy =
            "<!--" + QString(int(TextBoxBudget::MaxWork / 4) - 7, QLatin1Char('x')) + "-->";
        QmdItemIdList ids;
        for (int i = 0; i < 5; ++i) {
            ids.append(addTextBox(m->doc));
            setElementKey(m->doc, ids.last(), Keys::Text, heavy);
        }
        // Of five such boxes exactly one is noted; removing one clears the note, so four fit
        // within the budget and a fifth goes past it.
        QVERIFY2(note->text().startsWith(QStringLiteral("1 text box ")), qPrintable(note->text()));
        removeElements(m->doc, {ids.first()});
        QVERIFY(note->isHidden());
    }

    // A letter carrying a thousand marks shows with thirty; the stored text
    // keeps every mark while the field is left as it was, and an edit or a
    // paste stores what the field shows.
    void textsShowTheirMarksBoundedAndAnEditStoresThem_data()
    {
        // Each row pairs a root key with the objectName of the field that edits it.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("widget");
        QTest::newRow("title") << Keys::Title << "titleEdit";
        QTest::newRow("author") << Keys::Author << "authorEdit";
        QTest::newRow("comments") << Keys::Comment << "commentsEdit";
    }

    void textsShowTheirMarksBoundedAndAnEditStoresThem()
    {
        QFETCH(QString, key);
        QFETCH(QString, widget);
        // The field is found by objectName and may be a QLineEdit or a QPlainTextEdit; shown() and
        // the edit steps below branch on which cast succeeded.
        QWidget *field = m->page(Inspector::DocumentPage)->findChild<QWidget *>(widget);
        auto *line = qobject_cast<QLineEdit *>(field);
        auto *plain = qobject_cast<QPlainTextEdit *>(field);
        QVERIFY(line || plain);
        const auto shown = [&] { return line ? line->QLineEdit::text() : plain->toPlainText(); };
        const auto finish = [&] {
            // Invoked by name so one lambda serves either widget type; QVERIFY fails if the field
            // has no editingFinished.
            QVERIFY(QMetaObject::invokeMethod(field, "editingFinished"));
            settle();
        };
        // A thousand copies of U+0301, a combining mark, all on one base letter.
        const QString marks(1000, QChar(0x0301));
        const QString stored = "x" + marks;
        m->controller().requestSetData(key, stored, QmdIndex(), QmdRequestOptions{Qmd::NoUndo, QString(), 0});
        settle();
        QCOMPARE(shown(), "x" + marks.left(ShownText::MaxMarks));
        finish();
        // The field shows fewer marks than are stored, yet finishing an unchanged edit keeps all
        // 1001 stored characters.
        QCOMPARE(m->controller().data(key).toString(), stored);

        if (line) {
            // Moves the cursor to the end without selecting, so the insert appends.
            line->end(false);
            line->insert(QStringLiteral("y"));
        } else {
            plain->moveCursor(QTextCursor::End);
            plain->insertPlainText(QStringLiteral("y"));
        }
        finish();
        // Once the text is edited, what the field shows is stored: x, MaxMarks marks, and y.
        QCOMPARE(m->controller().data(key).toString(), "x" + marks.left(ShownText::MaxMarks) + "y");

        if (plain) {
            // QClipboard takes ownership of the mime data, so it is not deleted here.
            auto *mime = new QMimeData;
            mime->setText("z" + marks);
            QGuiApplication::clipboard()->setMimeData(mime);
            plain->paste();
            // A paste is bounded the same way: z keeps only MaxMarks marks.
            QCOMPARE(shown(), "x" + marks.left(ShownText::MaxMarks) + "yz" + marks.left(ShownText::MaxMarks));
        }
    }

private:
    // Fake port provider registered in init(); held as a member, so it outlives the fixture.
    FakePortServices ports;
    // Built anew in init() and destroyed in cleanup(), so every test starts with a fresh document
    // and inspector.
    std::unique_ptr<InspectorFixture> m;
};

VORMA_GUI_TEST_MAIN(TestInspectorDocumentPage)
#include "tst_inspectordocumentpage.moc"
