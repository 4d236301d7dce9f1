/*
 * Qt Test suite for the inspector's edge, node and voice group pages. init() builds two nodes, one
 * edge each way between them, and one voice group made with each node in a fresh fixture. Tests
 * store keys straight into the document, select one or both elements, and then check what the page
 * shows. They write through its widgets and compare both elements' data and the undo text. A
 * data-driven test covers each bound widget; the rest follow the notes editor's bounded display,
 * undo grouping and chord notice, list editors limited to one element, duration validation, rows
 * enabled by check boxes, and instrument choice by key.
 */
#include "GuiTestMain.h"
#include "InspectorTestSupport.h"

#include "QmdVorma/ShownText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace Keys = QmdVorma::Keys;

// The Edge, Node and Voice Group pages bound to one or more elements.
class TestInspectorElementPages : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m = std::make_unique<InspectorFixture>();
        // The coordinates are passed to addNode as they stand.
        nodes = {addNode(m->doc, 0, 0), addNode(m->doc, 665280, 0)};
        // edges[0] runs from nodes[0] to nodes[1] and edges[1] runs back, so both edges join the
        // same pair.
        edges = {addEdge(m->doc, nodes[0], nodes[1]), addEdge(m->doc, nodes[1], nodes[0])};
        // voiceGroups[i] is made with nodes[i].
        voiceGroups = {addVoiceGroup(m->doc, nodes[0]), addVoiceGroup(m->doc, nodes[1])};
    }
    // Dropping the fixture gives the next test a new document; init() rebuilds all three id lists.
    void cleanup() { m.reset(); }

    void bindingsShowSharedAndMixedValuesAndWriteBoth_data()
    {
        // type selects the ids and page: 1 means edges and EdgePage, 2 means nodes and NodePage,
        // anything else means voice groups and VoiceGroupPage (rows use 4).
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("valueA");
        QTest::addColumn<QVariant>("valueB");
        QTest::addColumn<QVariant>("mixed"); // invalid: the widget keeps what it showed
        QTest::addColumn<QVariant>("edited");
        QTest::addColumn<QString>("undoText");

        // A default QVariant is invalid, marking rows whose mixed display is not checked.
        const QVariant keep;
        // Combo boxes are driven through currentIndex, check boxes through checked and line edits
        // through text; rows that check the mixed display expect index 0, unchecked or empty text.
        QTest::newRow("path") << 1 << "pathChooser" << "currentIndex" << Keys::Path << QVariant(1) << QVariant(2)
                              << QVariant(0) << QVariant(2) << "Path";
        QTest::newRow("wormhole") << 1 << "wormholeCheckBox" << "checked" << Keys::IsWormhole << QVariant(true)
                                  << QVariant(false) << QVariant(false) << QVariant(true) << "Wormhole";
        QTest::newRow("signalling") << 2 << "sigMethodChooser" << "currentIndex" << Keys::SignallingMethod
                                    << QVariant(1) << QVariant(2) << keep << QVariant(0) << "Signalling";
        QTest::newRow("node mute") << 2 << "muteCheckBox" << "checked" << Keys::DontPlayNote << QVariant(true)
                                   << QVariant(false) << QVariant(false) << QVariant(true) << "Mute";
        QTest::newRow("instrument change") << 2 << "instrumentChangeCheckBox" << "checked"
                                           << Keys::DoInstrumentChange << QVariant(false) << QVariant(true)
                                           << QVariant(false) << QVariant(true) << "Instrument Change";
        QTest::newRow("message list") << 2 << "userMidiMessageListEdit" << "text" << Keys::UserMidiMessageList
                                      << QVariant(QStringLiteral("B0 07 64")) << QVariant(QStringLiteral("C0 01"))
                                      << QVariant(QString()) << QVariant(QStringLiteral("B0 07 10"))
                                      << "Advanced MIDI";
        QTest::newRow("quantization") << 4 << "quantizationChooser" << "currentIndex"
                                      << Keys::TriggeringQuantization << QVariant(3) << QVariant(1) << keep
                                      << QVariant(2) << "Quantization";
        QTest::newRow("pitch list") << 4 << "midiPitchListEdit" << "text" << Keys::TriggeringMidiPitchList
                                    << QVariant(QStringLiteral("C3")) << QVariant(QStringLiteral("D3"))
                                    << QVariant(QString()) << QVariant(QStringLiteral("E3,F3")) << "MIDI Pitch List";
        QTest::newRow("velocity scaling") << 4 << "midiVelocityScalingCheckBox" << "checked"
                                          << Keys::TriggeringMidiVelocityScaling << QVariant(true) << QVariant(false)
                                          << QVariant(false) << QVariant(true) << "MIDI Velocity Scaling";
        QTest::newRow("initial pitch") << 4 << "pitchEdit" << "text" << Keys::InitialPitch
                                       << QVariant(QStringLiteral("C3")) << QVariant(QStringLiteral("A4"))
                                       << QVariant(QString()) << QVariant(QStringLiteral("G2")) << "Initial Pitch";
        QTest::newRow("initial duration") << 4 << "durationEdit" << "text" << Keys::InitialDuration
                                          << QVariant(QStringLiteral("1")) << QVariant(QStringLiteral("0.5"))
                                          << QVariant(QString()) << QVariant(QStringLiteral("2")) << "Initial Duration";
        QTest::newRow("voice group mute") << 4 << "muteCheckBox" << "checked" << Keys::DontPlayNote << QVariant(true)
                                          << QVariant(false) << QVariant(false) << QVariant(true) << "Mute";
        QTest::newRow("use scale") << 4 << "useScaleCheckBox" << "checked" << Keys::UseScale << QVariant(true)
                                   << QVariant(false) << QVariant(false) << QVariant(true) << "Use Scale";
    }

    void bindingsShowSharedAndMixedValuesAndWriteBoth()
    {
        QFETCH(int, type);
        QFETCH(QString, widget);
        QFETCH(QString, property);
        QFETCH(QString, key);
        QFETCH(QVariant, valueA);
        QFETCH(QVariant, valueB);
        QFETCH(QVariant, mixed);
        QFETCH(QVariant, edited);
        QFETCH(QString, undoText);

        // Both elements of the chosen type are bound together, so every read and write below
        // covers two elements.
        const QmdItemIdList ids = type == 1 ? edges : type == 2 ? nodes : voiceGroups;
        const int pageIndex = type == 1 ? Inspector::EdgePage : type == 2 ? Inspector::NodePage
                                                                          : Inspector::VoiceGroupPage;
        QWidget *w = m->page(pageIndex)->findChild<QWidget *>(widget);
        QVERIFY(w);
        // QObject::property takes the name as a Latin-1 byte string.
        const QByteArray name = property.toLatin1();

        setElementKey(m->doc, ids[0], key, valueA);
        setElementKey(m->doc, ids[1], key, valueA);
        // Taken after the setup writes, so the final comparison holds whether or not those writes
        // made steps.
        const QString stepBefore = m->controller().undoText();
        m->select({ids[0], ids[1]});
        QCOMPARE(m->currentPage(), pageIndex);
        // Both elements hold A, so the page shows A.
        QCOMPARE(w->property(name), valueA);

        setElementKey(m->doc, ids[1], key, valueB);
        if (mixed.isValid())
            QCOMPARE(w->property(name), mixed);

        w->setProperty(name, edited);
        // Line edits write only when editing finishes, so the signal is emitted by hand; the other
        // widgets write on the change signal that setProperty triggers.
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            emit edit->editingFinished();
        settle();
        QCOMPARE(m->controller().elementData(ids[0], key), edited);
        QCOMPARE(m->controller().elementData(ids[1], key), edited);
        // One step named undoText covers both elements.
        QCOMPARE(m->controller().undoText(), undoText);
        m->controller().requestUndo();
        settle();
        // A single undo restores each element's own old value: A on the first and B on the second.
        QCOMPARE(m->controller().elementData(ids[0], key), valueA);
        QCOMPARE(m->controller().elementData(ids[1], key), valueB);
        QCOMPARE(m->controller().undoText(), stepBefore);
    }

    // Two different note lists show an empty editor; typing then writes the same text to both
    // nodes as a "Notes" step.
    void nodesWithDifferentNotesShowNoneAndTypingWritesBoth()
    {
        setElementKey(m->doc, nodes[0], Keys::Notes, QStringLiteral("C3:96:100%"));
        setElementKey(m->doc, nodes[1], Keys::Notes, QStringLiteral("D3:96:100%"));
        m->select({nodes[0], nodes[1]});
        NotesEdit *edit = m->inspector->nodeForm.noteListEdit;
        QCOMPARE(edit->toPlainText(), QString());
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("E3:80:50%"));
        settle();
        for (QmdItemId node : nodes)
            QCOMPARE(m->controller().elementData(node, Keys::Notes), QVariant(QStringLiteral("E3:80:50%")));
        QCOMPARE(m->controller().undoText(), QStringLiteral("Notes"));
    }

    // Notes whose comment carries a thousand marks on a letter show thirty;
    // typing stores what the editor shows.
    void notesShowTheirMarksBoundedAndTypingStoresThem()
    {
        const QString marks(1000, QChar(0x0301));
        // The marks follow a "//" comment after a valid note.
        const QString notes = "C3:96:100% // x" + marks;
        setElementKey(m->doc, nodes[0], Keys::Notes, notes);
        m->select({nodes[0]});
        NotesEdit *edit = m->inspector->nodeForm.noteListEdit;
        // The editor shows only MaxMarks of the thousand marks.
        QCOMPARE(edit->toPlainText(), "C3:96:100% // x" + marks.left(ShownText::MaxMarks));
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, QStringLiteral("y"));
        settle();
        // Typing one key stores the editor's text, so the marks beyond MaxMarks are dropped from
        // the stored notes.
        QCOMPARE(m->controller().elementData(nodes[0], Keys::Notes).toString(),
                 "C3:96:100% // x" + marks.left(ShownText::MaxMarks) + "y");
    }

    // A text whose arrival would play more notes at once than one arrival
    // plays is stored and played as written up to the bound: the page says
    // so below the notes, as long as such a text is shown.
    void notesBeyondOneArrivalAreNamed()
    {
        // One bracketed chord of 199 "C3" plus "E3", 200 notes in all, matching the "200" the
        // notice must name.
        const QString chord = QLatin1Char('[') + QStringLiteral("C3 ").repeated(199) + QStringLiteral("E3]");
        setElementKey(m->doc, nodes[0], Keys::Notes, chord);
        setElementKey(m->doc, nodes[1], Keys::Notes, QStringLiteral("[C3 E3 G3]"));
        QLabel *notice = m->inspector->nodeForm.notesNoticeLabel;
        QVERIFY(notice->isHidden());
        m->select({nodes[0]});
        // QTRY_VERIFY spins the event loop until the condition holds, since the notice can change
        // after select() returns.
        QTRY_VERIFY(!notice->isHidden());
        QVERIFY2(notice->text().contains(QLatin1String("200")) && notice->text().contains(QLatin1String("128")),
                 qPrintable(notice->text()));
        m->select({nodes[1]});
        QTRY_VERIFY(notice->isHidden());
        m->select({nodes[0]});
        QTRY_VERIFY(!notice->isHidden());
        m->select({nodes[0], nodes[1]});
        // With both nodes bound the notice hides, even though one of them holds the large chord.
        QTRY_VERIFY(notice->isHidden());
    }

    // Typing notes is one undo step "Notes" per edit, as a text editor groups
    // typing: every keystroke that leaves valid text is written, but undo
    // takes the whole phrase back. A focus-in, another selection, an undo
    // or a redo starts a new step.
    void typedNotesAreOneStepPerEdit()
    {
        const QString original = QStringLiteral("C3:96:100%");
        setElementKey(m->doc, nodes[0], Keys::Notes, original);
        setElementKey(m->doc, nodes[1], Keys::Notes, QStringLiteral("D3"));
        m->select({nodes[0]});
        NotesEdit *edit = m->inspector->nodeForm.noteListEdit;
        // hasFocus() is true only in an active window, and a focus-in starts a new step, so the
        // window must be active before the focus is set.
        m->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m->window.get()));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        const auto notes = [this](int node) { return m->controller().elementData(nodes[node], Keys::Notes); };
        const auto type = [edit](const QString &text) {
            edit->moveCursor(QTextCursor::End);
            QTest::keyClicks(edit, text);
            settle();
        };
        const auto undo = [this] {
            m->controller().requestUndo();
            settle();
        };

        // " E3 G3" is typed one key at a time; each keystroke that leaves valid text writes, yet
        // all of them form one step.
        type(QStringLiteral(" E3 G3"));
        const QString phrase = original + QStringLiteral(" E3 G3");
        QCOMPARE(notes(0), QVariant(phrase));
        QCOMPARE(m->controller().undoText(), QStringLiteral("Notes"));
        // The editor shows it, its cursor where the phrase was.
        undo();
        QCOMPARE(notes(0), QVariant(original));
        QCOMPARE(edit->toPlainText(), original);
        // The cursor returns to the end of the restored text, at position original.size().
        QCOMPARE(edit->textCursor().position(), original.size());
        m->controller().requestRedo();
        settle();
        QCOMPARE(notes(0), QVariant(phrase));
        QCOMPARE(edit->toPlainText(), phrase);
        QCOMPARE(edit->textCursor().position(), phrase.size());

        // Typed after the redo: a step of its own.
        type(QStringLiteral(" A3"));
        // Only " A3" is undone, so the redo ended the step.
        undo();
        QCOMPARE(notes(0), QVariant(phrase));

        // The editor left and entered again.
        type(QStringLiteral(" A3"));
        m->inspector->nodeForm.muteCheckBox->setFocus();
        QTRY_VERIFY(!edit->hasFocus());
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        type(QStringLiteral(" B3"));
        // Leaving the editor and entering it again split the typing: undo removes " B3" and keeps
        // " A3".
        undo();
        QCOMPARE(notes(0), QVariant(phrase + QStringLiteral(" A3")));

        // Another node selected while the editor keeps the focus.
        type(QStringLiteral(" B3"));
        m->select({nodes[1]});
        // Selecting nodes[1] leaves the focus in the editor, so only the new binding can split the
        // step.
        QVERIFY(edit->hasFocus());
        type(QStringLiteral(" F3"));
        QCOMPARE(notes(1), QVariant(QStringLiteral("D3 F3")));
        undo();
        QCOMPARE(notes(1), QVariant(QStringLiteral("D3")));
        // The undo took back only the typing on nodes[1]; nodes[0] keeps everything typed into it.
        QCOMPARE(notes(0), QVariant(phrase + QStringLiteral(" A3 B3")));
    }

    // The CC list editor and the add-edge-usage button are enabled for a single edge or node and
    // disabled when two are bound.
    void onlyASingleEdgeOrNodeGetsItsListEditor()
    {
        m->select({edges[0]});
        QVERIFY(m->inspector->edgeForm.ccListEdit->isEnabled());
        m->select({edges[0], edges[1]});
        QVERIFY(!m->inspector->edgeForm.ccListEdit->isEnabled());
        m->select({nodes[0]});
        QVERIFY(m->inspector->nodeForm.addEdgeUsageButton->isEnabled());
        m->select({nodes[0], nodes[1]});
        QVERIFY(!m->inspector->nodeForm.addEdgeUsageButton->isEnabled());
    }

    // Neither the typed "1.2.3x" nor "12345" committed with Return changes the stored "1", and no
    // step is added.
    void anInvalidDurationIsNeverWritten()
    {
        setElementKey(m->doc, voiceGroups[0], Keys::InitialDuration, QStringLiteral("1"));
        m->select({voiceGroups[0]});
        const QString stepBefore = m->controller().undoText();
        QLineEdit *edit = m->inspector->voiceGroupForm.durationEdit;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("1.2.3x"));
        edit->setText(QStringLiteral("12345"));
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
        QCOMPARE(m->controller().elementData(voiceGroups[0], Keys::InitialDuration), QVariant(QStringLiteral("1")));
        QCOMPARE(m->controller().undoText(), stepBefore);
    }

    // After each re-selection, the instrument combo follows DoInstrumentChange and the key combo
    // and mode label follow UseScale of the newly bound element.
    void checkBoxesRuleTheirRowsAfterRebinding()
    {
        setElementKey(m->doc, nodes[0], Keys::DoInstrumentChange, false);
        setElementKey(m->doc, nodes[1], Keys::DoInstrumentChange, true);
        m->select({nodes[0]});
        QVERIFY(!m->inspector->nodeForm.instrumentComboBox->isEnabled());
        m->select({nodes[1]});
        QVERIFY(m->inspector->nodeForm.instrumentComboBox->isEnabled());

        setElementKey(m->doc, voiceGroups[0], Keys::UseScale, true);
        setElementKey(m->doc, voiceGroups[1], Keys::UseScale, false);
        m->select({voiceGroups[0]});
        QVERIFY(m->inspector->voiceGroupForm.keyComboBox->isEnabled());
        m->select({voiceGroups[1]});
        QVERIFY(!m->inspector->voiceGroupForm.keyComboBox->isEnabled());
        QVERIFY(!m->inspector->voiceGroupForm.modeLabel->isEnabled());
        // Clicking the check box enables the mode combo at once, without rebinding.
        m->inspector->voiceGroupForm.useScaleCheckBox->click();
        QVERIFY(m->inspector->voiceGroupForm.modeComboBox->isEnabled());
    }

    void anInstrumentIsChosenByKey()
    {
        m->controller().requestAddInstrument();
        settle();
        const QmdItemIdList instruments = m->controller().instrumentIds();
        QVERIFY(!instruments.isEmpty());
        // The node stores the instrument's id rather than a position in the list.
        setElementKey(m->doc, nodes[0], Keys::Instrument, instruments.first());
        m->select({nodes[0]});
        QwpComboBox *box = m->inspector->nodeForm.instrumentComboBox;
        // The combo's currentKey() must hold that same id.
        QCOMPARE(box->currentKey().toUInt(), instruments.first());
    }

private:
    // Built anew in init(); the three id lists below index into its document.
    std::unique_ptr<InspectorFixture> m;
    // Two ids each, filled in init(); tests use indices 0 and 1.
    QmdItemIdList nodes;
    QmdItemIdList edges;
    QmdItemIdList voiceGroups;
};

VORMA_GUI_TEST_MAIN(TestInspectorElementPages)
#include "tst_inspectorelementpages.moc"
