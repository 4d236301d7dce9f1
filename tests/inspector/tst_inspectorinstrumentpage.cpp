/*
 * Tests the Instrument page of the inspector against a fixture document that holds at least two
 * instruments. init registers a FakePortServices as the application's port provider before
 * building the fixture. cleanup destroys the fixture before unregistering and resetting the fake,
 * so port lists a test sets never reach the next one. Tests write instrument data through the
 * controller without undo steps, select rows in the instruments list, and check what the editors
 * show, what the controller stores, the document page's count and the undo state.
 */
#include "GuiTestMain.h"
#include "InspectorTestSupport.h"

#include "QmdVorma/ShownText.h"
#include "inspector/InstrumentsView.h"
#include "MidiTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QPushButton>

namespace Keys = QmdVorma::Keys;

// The Instrument page: the list, adding and removing, and the bound editors.
class TestInspectorInstrumentPage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Registered before the fixture is built, so its port chooser reads the fake's lists from
        // the start.
        ApplicationServices::registerProvider(&ports);
        m = std::make_unique<InspectorFixture>();
        // Adds instruments only until there are two; ids then holds every instrument in the
        // document.
        while (m->controller().instrumentIds().size() < 2) {
            m->controller().requestAddInstrument();
            settle();
        }
        ids = m->controller().instrumentIds();
    }
    void cleanup()
    {
        // The fixture goes first so nothing still holds the provider when it is unregistered.
        m.reset();
        ApplicationServices::registerProvider(nullptr);
        // Reset so output lists set by one test are gone in the next.
        ports = FakePortServices();
    }

    // The forms tick some boxes; with nothing selected to show, a page
    // shows its bindings' defaults instead.
    void nothingSelectedDisablesTheEditors_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("label") << int(Inspector::InstrumentPage) << "labelEdit" << "text" << QVariant(QString());
        QTest::newRow("program change") << int(Inspector::InstrumentPage) << "midiProgramChangeCheckBox"
                                        << "checked" << QVariant(false);
        QTest::newRow("node's instrument change") << int(Inspector::NodePage) << "instrumentChangeCheckBox"
                                                  << "checked" << QVariant(false);
    }

    void nothingSelectedDisablesTheEditors()
    {
        QFETCH(int, page);
        QFETCH(QString, widget);
        QFETCH(QString, property);
        // With no row selected, the whole edit frame is disabled, not only the editor named in the
        // row.
        QVERIFY(!m->inspector->instrumentForm.editFrame->isEnabled());
        // Looked up by object name; a missing widget fails the test rather than crashing it.
        QWidget *w = m->page(page)->findChild<QWidget *>(widget);
        QVERIFY(w);
        QVERIFY(!w->isEnabled());
        // QTEST compares the property against the row's value column.
        QTEST(w->property(property.toLatin1()), "value");
    }

    void twoColoursShowNoneAndChoosingOneWritesBoth()
    {
        setInstrument(ids[0], Keys::Color, QColor(Qt::red));
        setInstrument(ids[1], Keys::Color, QColor(Qt::blue));
        selectAll();
        InspectInstrumentForm &f = m->inspector->instrumentForm;
        QVERIFY(f.editFrame->isEnabled());
        // Two different colours show as an invalid colour, meaning no single value.
        QVERIFY(!f.colorButton->color().isValid());
        // One choice writes both instruments in a single undo step named Color.
        f.colorButton->setColor(QColor(Qt::green));
        settle();
        QCOMPARE(m->controller().instrumentData(ids[0], Keys::Color).value<QColor>(), QColor(Qt::green));
        QCOMPARE(m->controller().instrumentData(ids[1], Keys::Color).value<QColor>(), QColor(Qt::green));
        QCOMPARE(m->controller().undoText(), QStringLiteral("Color"));
    }

    void programChangeRulesTheProgramBoxes()
    {
        setInstrument(ids[0], Keys::MidiDoProgramChange, true);
        setInstrument(ids[1], Keys::MidiDoProgramChange, false);
        selectAll();
        InspectInstrumentForm &f = m->inspector->instrumentForm;
        // Mixed values show unticked, and the program boxes stay disabled until the box is ticked;
        // the click then writes true to both.
        QVERIFY(!f.midiProgramChangeCheckBox->isChecked());
        QVERIFY(!f.midiProgramChangeGroupBox->isEnabled());
        f.midiProgramChangeCheckBox->click();
        settle();
        QVERIFY(f.midiProgramChangeGroupBox->isEnabled());
        QCOMPARE(m->controller().instrumentData(ids[1], Keys::MidiDoProgramChange), QVariant(true));
    }

    void deleteAndBackspaceRemoveTheSelectionInOneStep_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Delete") << int(Qt::Key_Delete);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    }

    void deleteAndBackspaceRemoveTheSelectionInOneStep()
    {
        QFETCH(int, key);
        const int before = m->controller().instrumentIds().size();
        selectAll();
        InstrumentsView *list = m->inspector->instrumentForm.listView;
        list->setFocus();
        // The window's own shortcuts must not get the key first.
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
        QApplication::sendEvent(list, &override);
        QVERIFY(override.isAccepted());
        QTest::keyClick(list, Qt::Key(key));
        settle();
        // Every instrument is selected, so all of them go in one step named Remove, and the count
        // follows.
        QCOMPARE(m->controller().instrumentIds().size(), before - ids.size());
        QCOMPARE(m->controller().undoText(), QStringLiteral("Remove"));
        QCOMPARE(m->inspector->documentForm.totalInstrumentsLabel->text(), QString::number(before - ids.size()));
    }

    void theAddButtonAddsOne()
    {
        const int before = m->controller().instrumentIds().size();
        m->inspector->instrumentForm.listAddButton->click();
        settle();
        QCOMPARE(m->controller().instrumentIds().size(), before + 1);
        QCOMPARE(m->inspector->documentForm.totalInstrumentsLabel->text(), QString::number(before + 1));
    }

    void aRefillShowsTheStoredPortOnlyWhileItIsListed()
    {
        // Both ports are listed before the instrument stores the second, so the box can show it.
        ports.outputList = QStringList{QStringLiteral("Synth"), QStringLiteral("Synth 2")};
        ApplicationServices::notifyMidiOutputPortsChanged();
        setInstrument(ids[0], Keys::MidiPort, QStringLiteral("Synth 2"));
        list()->selectionModel()->select(list()->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        settle();
        QwpComboBox *box = m->inspector->instrumentForm.midiPortsComboBox;
        QCOMPARE(box->currentText(), QStringLiteral("Synth 2"));
        // Recorded so the refills below can be shown to add no undo step.
        const bool couldUndo = m->controller().canUndo();

        ports.outputList = QStringList{QStringLiteral("Synth")};
        ApplicationServices::notifyMidiOutputPortsChanged();
        settle();
        // The stored port is no longer listed: the box shows no item, yet the stored value stays
        // and nothing is written.
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(m->controller().instrumentData(ids[0], Keys::MidiPort), QVariant(QStringLiteral("Synth 2")));
        QCOMPARE(m->controller().canUndo(), couldUndo);

        // The synthesizer comes back: its port shows again.
        ports.outputList = QStringList{QStringLiteral("Synth"), QStringLiteral("Synth 2")};
        ApplicationServices::notifyMidiOutputPortsChanged();
        settle();
        QCOMPARE(box->currentText(), QStringLiteral("Synth 2"));
        QCOMPARE(m->controller().canUndo(), couldUndo);
    }

    // A synthesizer quit and came back under the same name: choosing its
    // port again in the box, which writes nothing, connects the instrument
    // to the port there now.
    void choosingTheSamePortAgainConnectsIt()
    {
        const QString synth = QStringLiteral("Synth");
        ScopedFakeMidi midi;
        midi->addPort(MidiDirection::Output, synth);
        ports.outputList = QStringList{synth};
        ApplicationServices::notifyMidiOutputPortsChanged();
        setInstrument(ids[0], Keys::MidiPort, synth);
        // Storing a listed port opens exactly one output device for it.
        QCOMPARE(midi->openDeviceCount(MidiDirection::Output, synth), 1);
        list()->selectionModel()->select(list()->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        settle();
        QwpComboBox *box = m->inspector->instrumentForm.midiPortsComboBox;
        QCOMPARE(box->currentText(), synth);

        // The port disappears and returns under the same name while the box still shows it.
        midi->removePort(MidiDirection::Output, synth);
        midi->addPort(MidiDirection::Output, synth);
        const bool couldUndo = m->controller().canUndo();
        // Emitted directly with the current index, as when the user picks the shown item again;
        // the device count stays one and no undo step is added.
        emit box->activated(box->currentIndex());
        settle();
        QCOMPARE(midi->openDeviceCount(MidiDirection::Output, synth), 1);
        QCOMPARE(m->controller().canUndo(), couldUndo);
        m.reset(); // the instruments let go of the fake's ports
    }

    void typingALabelWritesAtEveryKeystroke()
    {
        list()->selectionModel()->select(list()->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        settle();
        QLineEdit *edit = m->inspector->instrumentForm.labelEdit;
        edit->clear();
        // Typed without leaving the editor, so the stored label can only come from writes made as
        // the keys arrive.
        QTest::keyClicks(edit, QStringLiteral("Bass"));
        settle();
        const QmdItemId id = list()->selectedInstrumentIds().value(0);
        QCOMPARE(m->controller().instrumentData(id, Keys::Label), QVariant(QStringLiteral("Bass")));
    }

    // The label's editor shows its marks bounded; the list and the
    // choosers, which size themselves to their rows, show a long label cut.
    void labelsShowBoundedAndCut_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("listed");
        // A thousand combining marks; the editor and lists should keep only ShownText::MaxMarks of
        // them after the base letter x.
        const QString marks(1000, QChar(0x0301));
        const QString thirty = marks.left(ShownText::MaxMarks);
        const QString longLabel(1000, 'L');
        QTest::newRow("a thousand marks") << "x" + marks << "x" + thirty << "x" + thirty;
        // Letters are not bounded in the editor, but the list and both instrument choosers cut
        // them to ShownText::ShortLength followed by an ellipsis character.
        QTest::newRow("a thousand letters") << longLabel << longLabel
                                            << longLabel.left(ShownText::ShortLength) + QChar(0x2026);
    }

    void labelsShowBoundedAndCut()
    {
        QFETCH(QString, label);
        setInstrument(ids[0], Keys::Label, label);
        list()->selectionModel()->select(list()->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        settle();
        InspectInstrumentForm &f = m->inspector->instrumentForm;
        // Qualified call to read the line edit's own text, whatever the editor's class adds to
        // text().
        QTEST(f.labelEdit->QLineEdit::text(), "edited");
        QTEST(list()->model()->index(0, 0).data().toString(), "listed");
        QTEST(m->inspector->nodeForm.instrumentComboBox->itemText(0), "listed");
        QTEST(m->inspector->voiceGroupForm.instrumentComboBox->itemText(0), "listed");
        // Typing stores what the editor shows.
        f.labelEdit->end(false);
        QTest::keyClick(f.labelEdit, Qt::Key_Y);
        settle();
        QFETCH(QString, edited);
        // The stored label is the shown text plus y, so a bounded label replaces the long original
        // once it is edited.
        QCOMPARE(m->controller().instrumentData(ids[0], Keys::Label).toString(), edited + "y");
    }

private:
    InstrumentsView *list() const { return m->inspector->instrumentForm.listView; }

    // Settled so the form has bound the selection before the test checks it.
    void selectAll()
    {
        list()->selectAll();
        settle();
    }

    void setInstrument(QmdItemId id, const QString &key, const QVariant &value)
    {
        // Written with NoUndo, so setup adds no undo steps and undo checks see only what the
        // editors do.
        m->controller().requestSetData(key, value, m->controller().instrumentIndex(id),
                                       QmdRequestOptions{Qmd::NoUndo, QString(), 0});
        settle();
    }

    // Declared before m, so it is destroyed after the fixture that reads from it.
    FakePortServices ports;
    std::unique_ptr<InspectorFixture> m;
    QmdItemIdList ids;
};

VORMA_GUI_TEST_MAIN(TestInspectorInstrumentPage)
#include "tst_inspectorinstrumentpage.moc"
