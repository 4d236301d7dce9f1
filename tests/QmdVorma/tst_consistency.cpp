// What follows a change of the document: removing nodes takes their edges
// and voice groups along and cleans the start nodes, all in the removal's
// undo step; removing instruments clears every reference to them; undo and
// redo replay that instead of repeating it; notes trees follow the nodes'
// notes texts; instruments and scale modes are announced.
#include "QmdVorma/EditingTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace QmdVorma;

namespace {

// Builds the path of a node's ArcIdentifiers dictionary, which maps each outgoing edge id to its
// arc number; `usageListOfRemovedEdge` writes it directly as {3: 0, 5: 1}.
QString arcsPath(QmdItemId node)
{
    return elementPath(node) + QStringLiteral("/ArcIdentifiers");
}

// Settles so the queued add request runs, then takes the last id of `instrumentIds()`, so the new
// instrument must come last in that list.
QmdItemId addInstrument(VormaDocument &doc)
{
    doc.controller.requestAddInstrument();
    settle();
    return doc.controller.instrumentIds().last();
}

} // namespace

// Each test builds its own `VormaDocument`, so no document state carries over between tests;
// `m_settings` is checked once in `initTestCase`.
class TstConsistency : public QObject
{
    Q_OBJECT

    SettingsSandbox m_settings;

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isReady());
        // Registering these types lets `QSignalSpy` record signal arguments of these types and
        // lets `value<>()` read them back.
        qRegisterMetaType<QmdItemIdList>("QmdItemIdList");
        qRegisterMetaType<QmdRequestId>("QmdRequestId");
        qRegisterMetaType<QmdItemId>("QmdItemId");
    }

    // A node with two outgoing edges, one incoming edge and a voice group:
    // all of it goes, the other node forgets the incoming edge, and one undo
    // brings everything back, the notes tree included.
    void nodeRemoval()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId n = addNode(doc, 0, 0);
        const QmdItemId b = addNode(doc, 1, 0);
        const QmdItemId other = addNode(doc, 2, 0);
        const QmdItemId out1 = addEdge(doc, n, b);
        const QmdItemId out2 = addEdge(doc, n, other);
        const QmdItemId kept = addEdge(doc, b, other);
        const QmdItemId in = addEdge(doc, b, n);
        const QmdItemId group = addVoiceGroup(doc, n);
        // Gives n a notes text of its own, so the last check can tell that its tree comes back
        // with this text and not as a fresh default.
        c.requestSetData(Keys::Notes, QStringLiteral("[E3 G3]"), c.elementIndex(n));
        settle();
        // The usage list holds comma-separated "edge=count" entries; before the removal b has one
        // entry for kept and one for in.
        QCOMPARE(doc.value(elementPath(b), Keys::ArcUsageList).toString(),
                 QStringLiteral("%1=1,%2=1").arg(kept).arg(in));
        const QString before = doc.dump();

        ControllerSignalLog log(&c);
        // The signal order is checked: first only the requested node, then the edges and the voice
        // group that go with it, both under the same request id rid.
        const QmdRequestId rid = removeElements(doc, {n});
        QCOMPARE(log.take(QStringLiteral("elementsRemoved")),
                 (QStringList{QStringLiteral("elementsRemoved(%1) #%2").arg(n).arg(rid),
                              QStringLiteral("elementsRemoved(%1,%2,%3,%4) #%5")
                                  .arg(out1)
                                  .arg(out2)
                                  .arg(in)
                                  .arg(group)
                                  .arg(rid)}));
        QCOMPARE(c.elementIds(), (QmdItemIdList{b, other, kept}));
        // kept keeps arc number 0 and in's entry is gone, so b's arcs are cleaned without being
        // renumbered.
        QCOMPARE(doc.dump(arcsPath(b)), QStringLiteral("[%1: 0]").arg(kept));
        QCOMPARE(doc.value(elementPath(b), Keys::ArcUsageList).toString(), QStringLiteral("%1=1").arg(kept));
        // The element states follow the elements: no state is left for the removed node or for its
        // edges.
        QCOMPARE(doc.controller.itemIds(c.lookupElementStatesIndex()), (QmdItemIdList{b, other, kept}));
        QVERIFY(!doc.index(treePath(n)).isValid());
        // A single "Remove" step shows that the edge, group and start-node clean-up share the
        // removal's undo step.
        QCOMPARE(c.undoText(), QStringLiteral("Remove"));
        const QString after = doc.dump();

        // Undoing, redoing and undoing again must give the exact dumps each time, which shows that
        // replay restores the recorded clean-up and does not run it a second time.
        undo(doc);
        QCOMPARE(doc.dump(), before);
        QCOMPARE(c.redoText(), QStringLiteral("Remove"));
        redo(doc);
        QCOMPARE(doc.dump(), after);
        undo(doc);
        QCOMPARE(doc.dump(), before);
        QCOMPARE(doc.dump(treePath(n)), notesTreeOf(QStringLiteral("[E3 G3]")));
    }

    // A node and its incoming edge in one request: the edge's start node is
    // cleaned all the same.
    void nodeAndEdgeTogether()
    {
        VormaDocument doc;
        doc.attach();
        const QmdItemId a = addNode(doc);
        const QmdItemId b = addNode(doc);
        const QmdItemId ab = addEdge(doc, a, b);
        addEdge(doc, b, a);
        const QString before = doc.dump();
        // b's own edge b→a goes with b, and ab is named in the request as well; a is ab's start
        // node, so its arcs and usage list must end up empty.
        removeElements(doc, {b, ab});
        QCOMPARE(doc.controller.elementIds(), QmdItemIdList{a});
        QCOMPARE(doc.dump(arcsPath(a)), QStringLiteral("[]"));
        // `toString()` of a missing value is also an empty string, so this check accepts either a
        // removed key or an empty one.
        QCOMPARE(doc.value(elementPath(a), Keys::ArcUsageList).toString(), QString());
        undo(doc);
        QCOMPARE(doc.dump(), before);
    }

    void usageListOfRemovedEdge_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QVariant>("remaining");
        // Every entry for edge 3 goes, wherever it stands: "3=1,5=2,3=4" leaves "5=2".
        QTest::newRow("every entry of the edge") << "3=1,5=2,3=4" << QVariant(QStringLiteral("5=2"));
        QTest::newRow("its only entry") << "3=1" << QVariant(QString());
        // Only entries naming edge 3 are dropped, so the empty middle entry of "5=2,,3=1" survives
        // as "5=2,".
        QTest::newRow("empty entries stay") << "5=2,,3=1" << QVariant(QStringLiteral("5=2,"));
        QTest::newRow("an entry without count") << "3,5=2" << QVariant(QStringLiteral("5=2"));
        QTest::newRow("no entry of the edge") << "5=2" << QVariant(QStringLiteral("5=2"));
        // A null list is never inserted (see the `isNull` check), and the expected invalid
        // QVariant means the key must stay absent after the removal.
        QTest::newRow("no list") << QString() << QVariant();
    }

    // Edge 3 of node 1 goes; edge 5 keeps its arc number and entries.
    void usageListOfRemovedEdge()
    {
        QFETCH(QString, list);
        QFETCH(QVariant, remaining);
        VormaDocument doc;
        QHash<QString, QVariant> node{{Keys::Type, 2}};
        if (!list.isNull())
            node.insert(Keys::ArcUsageList, list);
        // Ids are handed out in order, 1 to 5, so the literal ids used below are known; elements 3
        // and 5 both run from element 1 to element 2.
        QCOMPARE(doc.addElement(node), 1u);
        QCOMPARE(doc.addElement({{Keys::Type, 2}}), 2u);
        QCOMPARE(doc.addElement({{Keys::Type, 1}, {Keys::FromNode, 1u}, {Keys::ToNode, 2u}}), 3u);
        QCOMPARE(doc.addElement({{Keys::Type, 3}}), 4u);
        QCOMPARE(doc.addElement({{Keys::Type, 1}, {Keys::FromNode, 1}, {Keys::ToNode, 2}}), 5u);
        // Writes node 1's arc dictionary {3: 0, 5: 1} before `attach()`, so the controller finds
        // it already in place.
        doc.write([](QmdDirectModelInterface &d) {
            const QmdIndex node = d.index(1, d.index(Keys::Elements));
            d.setType(Keys::ArcIdentifiers, Qmd::IntDict, node);
            d.setData(3, 0, d.index(Keys::ArcIdentifiers, node));
            d.setData(5, 1, d.index(Keys::ArcIdentifiers, node));
        });
        doc.attach();
        removeElements(doc, {3});
        QCOMPARE(doc.value(elementPath(1), Keys::ArcUsageList), remaining);
        // Edge 5 keeps arc 1 and is not moved down to 0.
        QCOMPARE(doc.dump(arcsPath(1)), QStringLiteral("[5: 1]"));
    }

    // An edge removed before its addition has been relayed is still
    // forgotten at its start node.
    void edgeRemovedAtOnce()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId a = addNode(doc);
        QmdItemId edge = 0;
        // The new edge id is returned through `&edge`, and the removal is queued before any
        // settle, so both requests are pending at the same time.
        c.requestAddEdge(c.elementIndex(a), c.elementIndex(a), CityBlock, CreationFlags(), QmdRequestOptions(),
                         &edge);
        c.requestRemove(QmdItemIdList{edge}, c.elementsIndex());
        settle();
        QCOMPARE(doc.dump(arcsPath(a)), QStringLiteral("[]"));
        QCOMPARE(doc.value(elementPath(a), Keys::ArcUsageList).toString(), QString());
        // No state entry is left for the edge either.
        QVERIFY(!doc.index(statePath(edge)).isValid());
    }

    // Undo and redo replay the recorded clean-up: nothing new is recorded,
    // so the redo history survives.
    void replayKeepsTheHistory()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId a = addNode(doc);
        const QmdItemId b = addNode(doc);
        addEdge(doc, a, b);
        addVoiceGroup(doc, b);
        const QString full = doc.dump();
        // Four undos take back the two nodes, the edge and the voice group, so the redo text is
        // that of the first step, "Node".
        for (int i = 0; i < 4; ++i)
            undo(doc);
        QCOMPARE(c.elementIds(), QmdItemIdList{});
        // With every node undone, no notes trees are left under Temp.
        QVERIFY(doc.dump(QStringLiteral("Temp")).contains(QStringLiteral("NodeNotesTrees: []")));
        QCOMPARE(c.redoText(), QStringLiteral("Node"));
        for (int i = 0; i < 4; ++i)
            redo(doc);
        QCOMPARE(doc.dump(), full);
        // If replaying had recorded new steps, the redo history would have been cut short; here
        // all four redos succeed, reach the full dump and use up the history.
        QVERIFY(!c.canRedo());
    }

    // Nodes and voice groups that used a removed instrument use none; undo
    // gives the instrument and its uses back.
    void instrumentRemoval()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId gone = addInstrument(doc);
        const QmdItemId stays = addInstrument(doc);
        const QmdItemId user = addNode(doc);
        const QmdItemId otherUser = addNode(doc);
        const QmdItemId group = addVoiceGroup(doc, user);
        // Only `user` takes the instrument that will be removed; `otherUser` takes the one that
        // stays, to show that unrelated references are left alone.
        c.requestSetData(QHash<QString, QVariant>{{Keys::DoInstrumentChange, true}, {Keys::Instrument, uint(gone)}},
                         c.elementIndex(user));
        c.requestSetData(QHash<QString, QVariant>{{Keys::DoInstrumentChange, true}, {Keys::Instrument, stays}},
                         c.elementIndex(otherUser));
        settle();
        // The voice group of `user` reports `gone` as its initial instrument, so it too refers to
        // the instrument that will be removed.
        QCOMPARE(c.elementData(group, Keys::InitialInstrument), QVariant(uint(gone)));
        QVERIFY(c.instruments().contains(gone));
        const QString before = doc.dump();

        // The spies are attached here, so their counts cover only the removal, the undo and the
        // redo.
        QSignalSpy removed(&c, &QmdVormaController::instrumentsRemoved);
        QSignalSpy added(&c, &QmdVormaController::instrumentsAdded);
        const QmdRequestId rid = c.requestRemove(QmdItemIdList{gone}, c.instrumentsIndex());
        settle();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).value<QmdItemIdList>(), QmdItemIdList{gone});
        QCOMPARE(removed.at(0).at(1).value<QmdRequestId>(), rid);
        // Each reference to the removed instrument becomes 0, and the node's DoInstrumentChange
        // flag is switched off as well.
        QCOMPARE(c.elementData(user, Keys::DoInstrumentChange), QVariant(false));
        QCOMPARE(c.elementData(user, Keys::Instrument), QVariant(0u));
        QCOMPARE(c.elementData(group, Keys::InitialInstrument), QVariant(0u));
        QCOMPARE(c.elementData(otherUser, Keys::DoInstrumentChange), QVariant(true));
        QCOMPARE(c.elementData(otherUser, Keys::Instrument).toUInt(), stays);
        QCOMPARE(c.instruments().keys(), QList<QmdItemId>{stays});

        undo(doc);
        QCOMPARE(doc.dump(), before);
        QVERIFY(c.instruments().contains(gone));
        // Undo announces the instrument as added again, once.
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(0).value<QmdItemIdList>(), QmdItemIdList{gone});
        redo(doc);
        QCOMPARE(c.elementData(group, Keys::InitialInstrument), QVariant(0u));
        // Redo announces the removal a second time, and the group's reference is cleared again.
        QCOMPARE(removed.count(), 2);
        QVERIFY(!c.instruments().contains(gone));
    }

    void instrumentAndScaleModeSignals()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId instrument = addInstrument(doc);
        const QmdItemId node = addNode(doc);
        const QmdItemId group = addVoiceGroup(doc, node);
        const QmdItemId mode = c.defaultScaleModeId();
        QSignalSpy effected(&c, &QmdVormaController::instrumentDataEffected);
        QSignalSpy modeEffected(&c, &QmdVormaController::scaleModeDataEffected);
        QSignalSpy modesRemoved(&c, &QmdVormaController::scaleModesRemoved);

        // All three requests are queued before a single settle; each instrument request gives its
        // own `instrumentDataEffected` with the affected keys and the request id, and removing a
        // key counts as a change too.
        const QmdRequestId rid = c.requestSetData(Keys::Label, QStringLiteral("Keys"), c.instrumentIndex(instrument));
        c.requestRemove(Keys::MidiProgram, c.instrumentIndex(instrument));
        c.requestSetData(Keys::Label, QStringLiteral("Mine"),
                         c.index(mode, c.scaleModesContainerIndex()));
        settle();
        QCOMPARE(effected.count(), 2);
        QCOMPARE(effected.at(0).at(0).value<QmdItemId>(), instrument);
        QCOMPARE(effected.at(0).at(1).toStringList(), QStringList{Keys::Label});
        QCOMPARE(effected.at(0).at(2).value<QmdRequestId>(), rid);
        QCOMPARE(effected.at(1).at(1).toStringList(), QStringList{Keys::MidiProgram});
        QCOMPARE(modeEffected.count(), 1);

        // The groups that use a removed mode keep naming it.
        const QString groupBefore = doc.dump(elementPath(group));
        // Removing a scale mode does not touch the voice groups that use it, unlike instrument
        // removal.
        c.requestRemove(QmdItemIdList{mode}, c.scaleModesContainerIndex());
        settle();
        QCOMPARE(modesRemoved.count(), 1);
        QCOMPARE(doc.dump(elementPath(group)), groupBefore);
        QCOMPARE(c.elementData(group, Keys::ScaleMode).toUInt(), mode);
    }

    // The tree follows the text: changed, undone, converted from the lists
    // of older documents.
    void notesTrees()
    {
        VormaDocument doc;
        // The node carries only the old pitch and velocity lists; `attach()` converts them into
        // the Notes text "D3,E3:80" and builds that text's tree.
        const QmdItemId old = doc.addElement({{Keys::Type, 2}, {Keys::PitchList, QStringLiteral("D3,E3")},
                                              {Keys::VelocityList, QStringLiteral("80")}});
        doc.attach();
        QmdVormaController &c = doc.controller;
        QCOMPARE(c.elementData(old, Keys::Notes).toString(), QStringLiteral("D3,E3:80"));
        QCOMPARE(doc.dump(treePath(old)), notesTreeOf(QStringLiteral("D3,E3:80")));

        const QmdItemId node = addNode(doc);
        c.requestSetData(Keys::Notes, QStringLiteral("{A3 B3}"), c.elementIndex(node));
        settle();
        QCOMPARE(doc.dump(treePath(node)), notesTreeOf(QStringLiteral("{A3 B3}")));
        undo(doc);
        // The text before the change, and so the tree after the undo, is "C3:96:100%", the text
        // `addNode` left on the node.
        QCOMPARE(doc.dump(treePath(node)), notesTreeOf(QStringLiteral("C3:96:100%")));
        redo(doc);
        QCOMPARE(doc.dump(treePath(node)), notesTreeOf(QStringLiteral("{A3 B3}")));
    }

    // A removed node's tree travels with the removal's undo step, as its
    // state does: the undo gives it back as playback left it, cursor
    // included, where a tree built anew would start over; the redo takes it
    // again, and the undo of the node's addition leaves none behind.
    void treeOfRemovedNode()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId node = addNode(doc);
        c.requestSetData(Keys::Notes, QStringLiteral("[E3 G3]"), c.elementIndex(node));
        settle();
        // Moves the root cursor to child 2 without an undo step, standing in for a cursor that
        // playback has moved, so the dump now differs from a fresh build.
        c.requestSetData(QHash<QString, QVariant>{{Keys::CurrentChildId, 2}}, doc.index(treePath(node)),
                         QmdRequestOptions{Qmd::NoUndo, QString(), 0});
        settle();
        const QString played = doc.dump(treePath(node));
        QVERIFY(played != notesTreeOf(QStringLiteral("[E3 G3]")));

        removeElements(doc, {node});
        QVERIFY(!doc.index(treePath(node)).isValid());
        undo(doc);
        // The tree comes back with the moved cursor, which a rebuild from the text would have
        // reset to 0.
        QCOMPARE(doc.dump(treePath(node)), played);
        redo(doc);
        QVERIFY(!doc.index(treePath(node)).isValid());
        undo(doc);
        QCOMPARE(doc.dump(treePath(node)), played);
        // These two undos take back the Notes change and then the node's addition; the cursor move
        // was recorded with NoUndo and adds no step.
        undo(doc);
        undo(doc);
        QCOMPARE(c.elementIds(), QmdItemIdList{});
        QVERIFY(doc.dump(QStringLiteral("Temp")).contains(QStringLiteral("NodeNotesTrees: []")));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstConsistency)
#include "tst_consistency.moc"
