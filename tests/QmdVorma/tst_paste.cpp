// Copy and paste of elements through the system clipboard: the clipboard's
// text, new ids with the references between pasted elements rewired, what
// cannot stand alone left out, centring and snapping to the grid, undo and
// redo, and clipboard content that is damaged or of another program.
#include "QmdVorma/EditingTestSupport.h"
#include "GuiTestMain.h"

#include "Qmd/QmdPropertyListImporter.h"
#include "QmdVorma/DocumentDefaults.h"

#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

using namespace QmdVorma;

namespace {

// Ticks in one principal. Positions in these tests are given as multiples or fractions of it.
constexpr qint64 P = qint64(TicksPerPrincipal);

// Copies write under this type and pastes read it. canPaste is false once the clipboard holds no
// data of this type.
const QString MimeType = QStringLiteral("text/vorma-elements");

QVariant tickPoint(qint64 x, qint64 y)
{
    return QVariant::fromValue(TickPoint(x, y));
}

QByteArray clipboardText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Returns empty when the clipboard holds no MIME data at all.
    return data ? data->data(MimeType) : QByteArray();
}

void putOnClipboard(const QByteArray &text)
{
    // QClipboard takes ownership of the QMimeData, so it is not deleted here.
    auto *data = new QMimeData;
    data->setData(MimeType, text);
    QGuiApplication::clipboard()->setMimeData(data);
}

// A property list holding the dictionary elements, as a copy writes it.
QByteArray clipboardOf(const QString &elements)
{
    // The root dictionary is an IntDict keyed by element id. The damaged-clipboard rows vary its
    // shape.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>ContainerType</key><string>IntDict</string>%1</dict></plist>")
        .arg(elements)
        .toUtf8();
}

// One element of such a list: its id and the values of its dictionary.
QString element(int id, const QString &values)
{
    // Values are spliced in unescaped, so rows can place any markup inside an element.
    return QStringLiteral("<key>%1</key><dict><key>ContainerType</key><string>StrDict</string>%2</dict>")
        .arg(id)
        .arg(values);
}

QString node(int id, const QString &pos = QStringLiteral("{0, 0}"))
{
    // The position is written as text such as "{0, 0}", which lets rows give out-of-range or
    // unreadable points.
    return element(id, QStringLiteral("<key>Type</key><string>Node</string><key>TickPos</key><string>%1</string>"
                                      "<key>Notes</key><string>D3</string>")
                           .arg(pos));
}

QString edge(int id, int from, int to)
{
    return element(id, QStringLiteral("<key>Type</key><string>Edge</string><key>FromNode</key><integer>%1</integer>"
                                      "<key>ToNode</key><integer>%2</integer>")
                           .arg(from)
                           .arg(to));
}

// The elements a paste added: those after the ones there were.
QmdItemIdList pastedSince(const VormaDocument &doc, const QmdItemIdList &before)
{
    QmdItemIdList added;
    // Keeps the order elementIds gives. The tests index the result, expecting nodes before the
    // edge between them.
    for (QmdItemId id : doc.controller.elementIds()) {
        if (!before.contains(id))
            added.append(id);
    }
    return added;
}

QList<int> typesOf(const VormaDocument &doc, const QmdItemIdList &ids)
{
    QList<int> types;
    for (QmdItemId id : ids)
        types.append(doc.controller.elementData(id, Keys::Type).toInt());
    return types;
}

QmdRequestId paste(VormaDocument &doc, const TickPoint &center = TickPoint())
{
    // settle lets queued work run so the paste's effects are visible to the checks. Several tests
    // expect the request id to be nonzero even when nothing is pasted.
    const QmdRequestId rid = doc.controller.requestPaste(center);
    settle();
    return rid;
}

} // namespace

class TstPaste : public QObject
{
    Q_OBJECT

    SettingsSandbox m_settings;

private slots:
    void initTestCase() { QVERIFY(m_settings.isReady()); }
    // Clearing before every test makes canPaste start false, which rewiring checks.
    void init() { QGuiApplication::clipboard()->clear(); }

    // Two nodes and the edge between them come back as three new elements
    // that refer to each other, with the arc number and use count the edge
    // had, fresh run-time state and notes trees.
    void rewiring()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId a = addNode(doc, 0, 0);
        const QmdItemId b = addNode(doc, P, 0);
        addEdge(doc, a, b);
        // This second edge from a to b gives a two arcs, so e's arc number is 1. Only e is copied,
        // so the first edge and its arc stay behind.
        const QmdItemId e = addEdge(doc, a, b, Direct);
        c.requestSetData(Keys::ArcUsageList, QStringLiteral("%1=3").arg(e), c.elementIndex(a));
        c.requestSetData(Keys::Notes, QStringLiteral("E3 F3"), c.elementIndex(b));
        // A hit count goes on a's run-time state. The clipboard text must not carry it, and newA's
        // state must equal b's, which never had one.
        c.requestSetData(Keys::HitCount, 5, c.lookupElementStateIndex(a));
        // Adds MSB 7 and LSB -1 with a linear curve. The dump shows this curve as CurveType 2.
        c.requestAddControllerToEdge(c.elementIndex(e), LinearCurve, 7, -1);
        settle();
        const QmdItemIdList before = c.elementIds();

        QVERIFY(!QmdVormaController::canPaste());
        QVERIFY(c.requestCopy({e, b, a}) != 0);
        QVERIFY(QmdVormaController::canPaste());
        const QByteArray text = clipboardText();
        QVERIFY(text.startsWith("<?xml"));
        QVERIFY(text.contains("<string>Node</string>"));
        QVERIFY(!text.contains("HitCount"));

        ControllerSignalLog log(&c);
        // The pasted elements' run-time states come in one write too, which
        // an undo takes away in one pass over all states.
        int stateWrites = 0;
        QObject::connect(&doc.model, QOverload<const QmdIndex &, const QmdItemIdList &, QmdRequestId>::of(
                                         &QmdModel::itemsChanged),
                         [&](const QmdIndex &parent, const QmdItemIdList &, QmdRequestId) {
                             // Counts only the writes whose parent is the element-states
                             // container.
                             stateWrites += parent == c.elementStatesIndex() ? 1 : 0;
                         });
        const QmdRequestId rid = paste(doc, TickPoint(P, P));
        QCOMPARE(stateWrites, 1);
        const QmdItemIdList pasted = pastedSince(doc, before);
        QCOMPARE(pasted.size(), 3);
        // One addition of them all: a view then makes their items in one
        // pass, not one pass over everything for each.
        const QStringList added = log.take(QStringLiteral("elementsAdded"));
        QCOMPARE(added.size(), 1);
        // The log entry ends with " #" and the paste's request id, which ties the addition to that
        // request.
        QVERIFY2(added.first().endsWith(QStringLiteral(" #%1").arg(rid)), qPrintable(added.first()));
        QCOMPARE(c.undoText(), QStringLiteral("Paste"));
        QCOMPARE(typesOf(doc, pasted), (QList<int>{NodeElement, NodeElement, EdgeElement}));
        const QmdItemId newA = pasted[0];
        const QmdItemId newB = pasted[1];
        const QmdItemId newE = pasted[2];
        // The edge's ends now name the new node ids, stored as uint.
        QCOMPARE(c.elementData(newE, Keys::FromNode), QVariant(uint(newA)));
        QCOMPARE(c.elementData(newE, Keys::ToNode), QVariant(uint(newB)));
        QCOMPARE(c.elementData(newE, Keys::Path).toInt(), int(Direct));
        QCOMPARE(doc.dump(elementPath(newE) + QStringLiteral("/ContinuousControllers")),
                 QStringLiteral("[1: {CurveType: 2, LsbCode: -1, MsbCode: 7}]"));
        QCOMPARE(doc.dump(elementPath(newA) + QStringLiteral("/ArcIdentifiers")),
                 QStringLiteral("[%1: u1]").arg(newE));
        // The arc number 1 comes over from e, even though newA has only this one arc.
        QCOMPARE(c.arcIdentifierOfEdge(newA, newE), 1);
        QCOMPARE(c.elementData(newA, Keys::ArcUsageList).toString(), QStringLiteral("%1=3").arg(newE));
        // b recorded no uses, so newB's list stays an empty string.
        QCOMPARE(c.elementData(newB, Keys::ArcUsageList), QVariant(QString()));
        QCOMPARE(doc.dump(statePath(newA)), doc.dump(statePath(b)));
        // An edge's fresh state holds only CurrentScaleId 0.
        QCOMPARE(doc.dump(statePath(newE)), QStringLiteral("{CurrentScaleId: 0}"));
        // a's notes were never edited, so newA's tree equals a's. newB's tree is parsed from b's
        // edited notes.
        QCOMPARE(doc.dump(treePath(newA)), doc.dump(treePath(a)));
        QCOMPARE(doc.dump(treePath(newB)), notesTreeOf(QStringLiteral("E3 F3")));

        // The pasted edge is known at its start node like any other.
        removeElements(doc, {newE});
        QCOMPARE(doc.dump(elementPath(newA) + QStringLiteral("/ArcIdentifiers")), QStringLiteral("[]"));
        QCOMPARE(c.elementData(newA, Keys::ArcUsageList).toString(), QString());
    }

    // Arcs and uses of edges that were not copied are left behind; edges
    // and voice groups without their nodes are not pasted at all.
    void whatStandsAlone()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId a = addNode(doc);
        const QmdItemId b = addNode(doc);
        const QmdItemId e = addEdge(doc, a, b);
        const QmdItemId group = addVoiceGroup(doc, a);

        // a has an edge and a voice group, but copied alone it brings neither along.
        c.requestCopy({a});
        QmdItemIdList before = c.elementIds();
        paste(doc);
        const QmdItemIdList pasted = pastedSince(doc, before);
        QCOMPARE(pasted.size(), 1);
        QCOMPARE(doc.dump(elementPath(pasted[0]) + QStringLiteral("/ArcIdentifiers")), QStringLiteral("[]"));
        QCOMPARE(c.elementData(pasted[0], Keys::ArcUsageList), QVariant(QString()));

        // Three copies are tried: an edge alone, a voice group alone, and an edge with only one of
        // its nodes. The first two paste nothing and the third pastes only node b.
        for (const QmdItemIdSet &copied : {QmdItemIdSet{e}, QmdItemIdSet{group}, QmdItemIdSet{e, b}}) {
            c.requestCopy(copied);
            const QString unchanged = doc.dump();
            before = c.elementIds();
            // Even a paste that adds nothing returns a request id.
            QVERIFY(paste(doc) != 0);
            if (copied.size() == 2)
                QCOMPARE(typesOf(doc, pastedSince(doc, before)), QList<int>{NodeElement});
            else
                QCOMPARE(doc.dump(), unchanged);
        }
    }

    void placing_data()
    {
        QTest::addColumn<QVariantList>("positions"); // nodes, then text boxes after a null
        QTest::addColumn<QVariant>("divsPerPrincipal");
        QTest::addColumn<TickPoint>("center");
        QTest::addColumn<QVariantList>("placed");
        // An invalid QVariant in the list switches the positions after it to text boxes.
        const QVariant none;
        QTest::newRow("centred and snapped")
            << QVariantList{tickPoint(0, 0), tickPoint(P, 0)} << QVariant(4) << TickPoint(1000000, 1000000)
            << QVariantList{tickPoint(P, 6 * P / 4), tickPoint(2 * P, 6 * P / 4)};
        QTest::newRow("no divisions: whole principals")
            << QVariantList{tickPoint(0, 0), tickPoint(P, 0)} << QVariant(0) << TickPoint(1000000, 1000000)
            << QVariantList{tickPoint(P, 2 * P), tickPoint(2 * P, 2 * P)};
        QTest::newRow("negative divisions: whole principals")
            << QVariantList{tickPoint(0, 0), tickPoint(P, 0)} << QVariant(-3) << TickPoint(1000000, 1000000)
            << QVariantList{tickPoint(P, 2 * P), tickPoint(2 * P, 2 * P)};
        QTest::newRow("divisions finer than ticks")
            << QVariantList{tickPoint(0, 0), tickPoint(P, 0)} << QVariant(1000000) << TickPoint(1000000, 1000000)
            << QVariantList{tickPoint(1000000 - P / 2, 1000000), tickPoint(1000000 + P / 2, 1000000)};
        QTest::newRow("divisions as text") << QVariantList{tickPoint(0, 0)} << QVariant(QStringLiteral("2"))
                                           << TickPoint(P / 4 + 1, 0) << QVariantList{tickPoint(P / 2, 0)};
        QTest::newRow("halves away from zero") << QVariantList{tickPoint(0, 0)} << QVariant(1)
                                               << TickPoint(P / 2, -P / 2) << QVariantList{tickPoint(P, -P)};
        QTest::newRow("first node decides")
            << QVariantList{tickPoint(10, 10), tickPoint(0, 0), none, tickPoint(-7, 3)} << QVariant(1)
            << TickPoint(P, P) << QVariantList{tickPoint(P, P), tickPoint(P - 10, P - 10), tickPoint(P - 17, P - 7)};
        QTest::newRow("text boxes are not snapped")
            << QVariantList{none, tickPoint(0, 0), tickPoint(10, 20)} << QVariant(4) << TickPoint(100, 100)
            << QVariantList{tickPoint(95, 90), tickPoint(105, 110)};
    }

    // The middle of the bounding box goes to the centre, then the first
    // node onto the division grid.
    void placing()
    {
        QFETCH(QVariantList, positions);
        QFETCH(QVariant, divsPerPrincipal);
        QFETCH(TickPoint, center);
        QFETCH(QVariantList, placed);
        VormaDocument source;
        int type = NodeElement;
        for (const QVariant &position : qAsConst(positions)) {
            if (position.isValid())
                source.addElement({{Keys::Type, type}, {Keys::TickPos, position}});
            else
                type = TextBoxElement;
        }
        source.attach();
        const QmdItemIdList ids = source.controller.elementIds();
        source.controller.requestCopy(QmdItemIdSet(ids.cbegin(), ids.cend()));

        VormaDocument doc;
        doc.attach();
        // The row's QVariant goes in unchanged, so text and non-positive counts reach the paste as
        // given.
        doc.controller.requestSetData(Keys::DivsPerPrincipal, divsPerPrincipal);
        paste(doc, center);
        QVariantList result;
        for (QmdItemId id : doc.controller.elementIds())
            result.append(doc.controller.elementData(id, Keys::TickPos));
        QCOMPARE(result.size(), placed.size());
        // Results are compared in elementIds order, which must follow the order the positions were
        // listed.
        for (int i = 0; i < placed.size(); ++i)
            QCOMPARE(result.at(i).value<TickPoint>(), placed.at(i).value<TickPoint>());
    }

    // One undo step; redo brings the notes trees back too.
    void undoAndRedo()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId a = addNode(doc);
        const QmdItemId b = addNode(doc, P, P);
        addEdge(doc, a, b);
        addVoiceGroup(doc, b);
        c.requestAddTextBox(TickPoint(5, 5));
        settle();
        const QmdItemIdList all = c.elementIds();
        c.requestCopy(QmdItemIdSet(all.cbegin(), all.cend()));
        const QString before = doc.dump();
        paste(doc, TickPoint(3 * P, 3 * P));
        const QString after = doc.dump();
        // Every element, the text box and voice group included, is pasted once, so the count
        // doubles.
        QCOMPARE(c.elementIds().size(), 2 * all.size());
        // One undo removes the whole paste, which leaves the text box's addition as the next undo
        // step.
        undo(doc);
        QCOMPARE(doc.dump(), before);
        QCOMPARE(c.undoText(), QStringLiteral("Text Box"));
        redo(doc);
        QCOMPARE(doc.dump(), after);
        // After redo, the first pasted element, a node, has its notes tree again.
        QVERIFY(doc.index(treePath(pastedSince(doc, all).first())).isValid());
    }

    // Each paste is a copy of its own, in this document or another one.
    void pasteTwiceAndElsewhere()
    {
        VormaDocument doc;
        doc.attach();
        const QmdItemId a = addNode(doc);
        const QmdItemId b = addNode(doc, P, 0);
        const QmdItemId e = addEdge(doc, a, b);
        doc.controller.requestCopy({a, b, e});
        const QmdItemIdList before = doc.controller.elementIds();
        paste(doc);
        // Pasting the same clipboard again hands out fresh ids once more.
        paste(doc, TickPoint(4 * P, 0));
        const QmdItemIdList pasted = pastedSince(doc, before);
        QCOMPARE(pasted.size(), 6);
        // Each pasted edge starts at the node from its own paste, not at a node from the other
        // paste.
        QCOMPARE(doc.controller.elementData(pasted[2], Keys::FromNode), QVariant(uint(pasted[0])));
        QCOMPARE(doc.controller.elementData(pasted[5], Keys::FromNode), QVariant(uint(pasted[3])));

        VormaDocument other;
        other.attach();
        const QmdItemId placeholder = addNode(other);
        paste(other);
        const QmdItemIdList there = pastedSince(other, {placeholder});
        QCOMPARE(typesOf(other, there), (QList<int>{NodeElement, NodeElement, EdgeElement}));
        QCOMPARE(other.controller.elementData(there[2], Keys::ToNode), QVariant(uint(there[1])));
        // The edge was the only arc of its start node when copied, and it keeps number 0.
        QCOMPARE(other.controller.arcIdentifierOfEdge(there[0], there[2]), 0);
    }

    // The controllers of two pastes of one edge are entries of their own,
    // with ids their edge handed out, so an edit of one reaches no other.
    void pastedControllersAreOwnEntries()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId a = addNode(doc);
        const QmdItemId b = addNode(doc, P, 0);
        const QmdItemId e = addEdge(doc, a, b);
        for (short msb : {1, 7, 11})
            c.requestAddControllerToEdge(c.elementIndex(e), LinearCurve, msb, -1);
        const QString controllers = elementPath(e) + QStringLiteral("/ContinuousControllers");
        c.requestRemove(QmdItemId(1), doc.index(controllers));
        settle();
        QCOMPARE(doc.model.itemIds(doc.index(controllers)), (QmdItemIdList{2, 3}));
        c.requestCopy({a, b, e});
        const QmdItemIdList before = c.elementIds();
        paste(doc);
        paste(doc, TickPoint(4 * P, 0));
        const QmdItemIdList pasted = pastedSince(doc, before);
        QCOMPARE(typesOf(doc, pasted), (QList<int>{NodeElement, NodeElement, EdgeElement, NodeElement,
                                                   NodeElement, EdgeElement}));
        const QString first = elementPath(pasted[2]) + QStringLiteral("/ContinuousControllers");
        const QString second = elementPath(pasted[5]) + QStringLiteral("/ContinuousControllers");
        // Each copy numbers its controllers 1 and 2 from its own edge, keeping MSB 7 and 11 in
        // that order.
        const QString copied = QStringLiteral("[1: {CurveType: 2, LsbCode: -1, MsbCode: 7}, "
                                              "2: {CurveType: 2, LsbCode: -1, MsbCode: 11}]");
        QCOMPARE(doc.dump(first), copied);
        QCOMPARE(doc.dump(second), copied);

        // Edits controller 1 of the first paste only.
        c.requestSetData(Keys::MsbCode, 64, doc.index(first + QStringLiteral("/1")));
        settle();
        QCOMPARE(doc.value(first + QStringLiteral("/1"), Keys::MsbCode), QVariant(64));
        QCOMPARE(doc.dump(second), copied);
        // The source edge's entry 2 still holds MSB 7.
        QCOMPARE(doc.value(controllers + QStringLiteral("/2"), Keys::MsbCode), QVariant(7));
    }

    // Adding or pasting a node parses its notes once: the queued news of
    // its `Notes` finds the tree already built.
    void notesTreesBuiltOnce()
    {
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        QmdItemIdList built;
        QObject::connect(&doc.model, QOverload<const QmdIndex &, const QmdItemIdList &, QmdRequestId>::of(
                                         &QmdModel::itemsChanged),
                         [&](const QmdIndex &parent, const QmdItemIdList &ids, QmdRequestId) {
                             // Collects the ids whose trees were written under the notes-trees
                             // container. A second parse of the same node would list its id twice.
                             if (parent == c.nodeNotesTreesIndex())
                                 built += ids;
                         });
        const QmdItemId a = addNode(doc);
        QCOMPARE(built, QmdItemIdList{a});

        built.clear();
        c.requestCopy({a});
        paste(doc, TickPoint(P, P));
        // One entry is expected, for the new node: not a, and not twice.
        QCOMPARE(built.size(), 1);
        QVERIFY(built.first() != a);
        QCOMPARE(doc.dump(treePath(built.first())), doc.dump(treePath(a)));

        // A later edit still rebuilds.
        built.clear();
        c.requestSetData(Keys::Notes, QStringLiteral("E3 G3"), c.elementIndex(a));
        settle();
        QCOMPARE(built, QmdItemIdList{a});
        QCOMPARE(doc.dump(treePath(a)), notesTreeOf(QStringLiteral("E3 G3")));
    }

    void otherProgramsText()
    {
        VormaDocument doc;
        doc.attach();
        const QmdItemId a = addNode(doc);
        doc.controller.requestCopy({a});
        QVERIFY(QmdVormaController::canPaste());
        // setText replaces the MIME data with plain text, even text that spells the type's name,
        // so no data of the type is left.
        QGuiApplication::clipboard()->setText(QStringLiteral("text/vorma-elements"));
        QVERIFY(!QmdVormaController::canPaste());
        const QString before = doc.dump();
        // The paste request still gets an id but changes nothing.
        QVERIFY(paste(doc) != 0);
        QCOMPARE(doc.dump(), before);
    }

    // Ids that name no element are left out: looked up, they would name the
    // root, and the whole document would go onto the clipboard.
    void copySkipsMissingIds()
    {
        VormaDocument doc;
        doc.attach();
        const QmdItemId a = addNode(doc);
        // Neither 99 nor 0 names an element of this document, so only a's values may reach the
        // clipboard.
        doc.controller.requestCopy({a, 99, 0});
        const QByteArray text = clipboardText();
        // These texts would appear only if more than node a's values had been copied.
        QVERIFY(!text.contains("Tempo"));
        QVERIFY(!text.contains("ElementStates"));
        const QmdItemIdList before = doc.controller.elementIds();
        paste(doc);
        QCOMPARE(typesOf(doc, pastedSince(doc, before)), QList<int>{NodeElement});

        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // A copy with no element left does not touch the clipboard, yet it still returns a request
        // id.
        QVERIFY(doc.controller.requestCopy({99}) != 0);
        QVERIFY(doc.controller.requestCopy({}) != 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QVERIFY(!QmdVormaController::canPaste());
    }

    void damagedClipboard_data()
    {
        QTest::addColumn<QByteArray>("text");
        // These are the kinds of the elements expected to be added, in elementIds order. An empty
        // list means the document must stay as it was.
        QTest::addColumn<QList<int>>("pasted");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        // Without the XML declaration the text yields no elements.
        QTest::newRow("no XML") << QByteArray("<plist><dict>") << QList<int>{};
        QTest::newRow("empty") << QByteArray() << QList<int>{};
        QTest::newRow("a text") << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>")
                                << QList<int>{};
        QTest::newRow("a string-keyed dictionary")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ContainerType</key>"
                          "<string>StrDict</string><key>Type</key><integer>2</integer></dict></plist>")
            << QList<int>{};
        QTest::newRow("an element that is a value")
            << clipboardOf(QStringLiteral("<key>3</key><string>Node</string>")) << QList<int>{};
        QTest::newRow("an element of no kind")
            << clipboardOf(element(3, QStringLiteral("<key>Type</key><string>Bogus</string>"))) << QList<int>{};
        QTest::newRow("an element without kind") << clipboardOf(element(3, QString())) << QList<int>{};
        QTest::newRow("an edge from a text box")
            << clipboardOf(node(1) + element(2, QStringLiteral("<key>Type</key><string>TextBox</string>"))
                           + edge(3, 2, 1))
            << QList<int>{NodeElement, TextBoxElement};
        QTest::newRow("a voice group on an edge")
            << clipboardOf(node(1) + node(2) + edge(3, 1, 2)
                           + element(4, QStringLiteral("<key>Type</key><string>VoiceGroup</string>"
                                                       "<key>ToNode</key><integer>3</integer>")))
            << QList<int>{NodeElement, NodeElement, EdgeElement};
        QTest::newRow("an edge without end")
            << clipboardOf(node(1) + element(2, QStringLiteral("<key>Type</key><string>Edge</string>"
                                                               "<key>FromNode</key><integer>1</integer>")))
            << QList<int>{NodeElement};
        // Together the two nodes span the whole tick range, so no placement can fit and nothing is
        // pasted.
        QTest::newRow("positions beyond the tick range")
            << clipboardOf(node(1, QStringLiteral("{%1, %1}").arg(min)) + node(2, QStringLiteral("{%1, %1}").arg(max)))
            << QList<int>{};
        // A single node is centred wherever the paste asks, so its far-out copied position does no
        // harm.
        QTest::newRow("a position near the limit")
            << clipboardOf(node(1, QStringLiteral("{%1, 0}").arg(max))) << QList<int>{NodeElement};
        // An unreadable position still lets the node through. damagedClipboard then checks that
        // any position it holds is a TickPoint.
        QTest::newRow("a position that is no point")
            << clipboardOf(node(1, QStringLiteral("somewhere"))) << QList<int>{NodeElement};
        // Pairs read as a document reads them, whatever their order.
        QTest::newRow("an id given twice")
            << clipboardOf(node(1) + element(1, QStringLiteral("<key>Type</key><string>TextBox</string>")))
            << QList<int>{TextBoxElement};
        // The IntDict marker placed after the elements is still honoured.
        QTest::newRow("the kind named last")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + node(1).toUtf8()
                          + "<key>ContainerType</key><string>IntDict</string></dict></plist>")
            << QList<int>{NodeElement};
        // A key with no value ahead of the two nodes leaves one node pasted, not two.
        QTest::newRow("two keys in a row")
            << clipboardOf(QStringLiteral("<key>7</key>") + node(1) + node(2)) << QList<int>{NodeElement};
        // Arc and controller data of the wrong shape do not block the paste. damagedClipboard
        // checks that both come out as IntDict containers.
        QTest::newRow("arcs of another shape")
            << clipboardOf(element(1, QStringLiteral("<key>Type</key><string>Node</string>"
                                                     "<key>ArcIdentifiers</key><string>x</string>"
                                                     "<key>ArcUsageList</key><integer>5</integer>"))
                           + element(5, QStringLiteral("<key>Type</key><string>Edge</string>"
                                                       "<key>FromNode</key><integer>1</integer>"
                                                       "<key>ToNode</key><integer>1</integer>"
                                                       "<key>ContinuousControllers</key><string>x</string>")))
            << QList<int>{NodeElement, EdgeElement};
    }

    // Whatever another program puts there under the type pastes nothing or
    // only whole elements, and leaves the document sound.
    void damagedClipboard()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, pasted);
        VormaDocument doc;
        doc.attach();
        QmdVormaController &c = doc.controller;
        const QmdItemId a = addNode(doc);
        // An edge from a to itself makes "Edge" the last undo step, so a paste that added no step
        // can be detected.
        const QmdItemId e = addEdge(doc, a, a);
        const QString before = doc.dump();
        putOnClipboard(text);
        // canPaste looks only at whether data of the type is present, not at whether it can be
        // read.
        QVERIFY(QmdVormaController::canPaste());
        QVERIFY(paste(doc, TickPoint(P, P)) != 0);
        const QmdItemIdList added = pastedSince(doc, {a, e});
        QCOMPARE(typesOf(doc, added), pasted);
        if (pasted.isEmpty()) {
            QCOMPARE(doc.dump(), before);
            // The last undo step is still the edge, so a paste that adds nothing leaves no undo
            // step.
            QCOMPARE(c.undoText(), QStringLiteral("Edge"));
            return;
        }
        for (QmdItemId id : added) {
            const int type = c.elementData(id, Keys::Type).toInt();
            const QVariant position = c.elementData(id, Keys::TickPos);
            if (position.isValid())
                QCOMPARE(position.userType(), qMetaTypeId<TickPoint>());
            if (type == NodeElement) {
                QCOMPARE(doc.model.type(doc.index(elementPath(id) + QStringLiteral("/ArcIdentifiers"))),
                         Qmd::IntDict);
                QVERIFY(doc.index(treePath(id)).isValid());
            }
            if (type == EdgeElement)
                QCOMPARE(doc.model.type(doc.index(elementPath(id) + QStringLiteral("/ContinuousControllers"))),
                         Qmd::IntDict);
        }
        // One undo takes away all the added elements.
        undo(doc);
        QCOMPARE(doc.dump(), before);
    }

    // A node carrying dictionaries `levels` deep below the clipboard's root,
    // or holding `inside` under a key of its own.
    // Elements that would land beyond the range of positions are refused
    // with the reason, not in silence.
    void placingBeyondTheTickRangeSaysWhy()
    {
        VormaDocument doc;
        doc.attach();
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        // pasteRefused carries a file status and the request id.
        QSignalSpy refused(&doc.controller, &QmdVormaController::pasteRefused);
        putOnClipboard(clipboardOf(node(1, QStringLiteral("{%1, %1}").arg(min))
                                   + node(2, QStringLiteral("{%1, %1}").arg(max))));
        const QmdRequestId rid = paste(doc, TickPoint(P, P));
        // Both nodes are refused together. The document started empty and stays empty.
        QVERIFY(doc.controller.elementIds().isEmpty());
        QCOMPARE(refused.size(), 1);
        const auto status = refused.first().at(0).value<QmdFileStatus>();
        QVERIFY(status.isInvalidContent());
        QCOMPARE(status.reason(), QStringLiteral("Placed here, they would lie beyond the positions a network can hold."));
        QCOMPARE(refused.first().at(1).value<QmdRequestId>(), rid);
    }

    void nesting_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("pasted");
        auto deepNode = [](int levels, const QString &inside = QString()) {
            const QString open = QStringLiteral("<key>Deep</key><dict><key>ContainerType</key><string>StrDict</string>");
            return clipboardOf(element(1, QStringLiteral("<key>Type</key><string>Node</string>")
                                              + open.repeated(levels - 2) + inside
                                              + QStringLiteral("</dict>").repeated(levels - 2)));
        };
        // The clipboard's root lands one level below the document's root.
        const int limit = QmdPropertyListImporter::MaxDepth;
        // One level under the importer's limit here reaches exactly the limit once the element
        // lies beneath the document's root.
        QTest::newRow("as deep as a document may be") << deepNode(limit - 1) << true;
        // At the importer's own limit, the element would lie one level too deep in the document,
        // so the whole paste is refused.
        QTest::newRow("as deep as the clipboard may be") << deepNode(limit) << false;
        // An array nesting far past the limit must be refused as well.
        QTest::newRow("100000 arrays")
            << deepNode(3, QStringLiteral("<key>a</key>") + QStringLiteral("<array>").repeated(100000)
                               + QStringLiteral("</array>").repeated(100000))
            << false;
        // A string cannot hold another value, so the whole paste is refused.
        QTest::newRow("a value holding a value")
            << deepNode(3, QStringLiteral("<key>a</key><string><string/></string>")) << false;
    }

    // What is pasted can be saved and opened again; what could not be is
    // refused as a whole, changes nothing and says where and why.
    void nesting()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, pasted);
        VormaDocument doc;
        doc.attach();
        const QmdItemId a = addNode(doc);
        const QString before = doc.dump();
        QSignalSpy refused(&doc.controller, &QmdVormaController::pasteRefused);
        putOnClipboard(text);
        const QmdRequestId rid = paste(doc);
        QCOMPARE(pastedSince(doc, {a}).size(), pasted ? 1 : 0);
        if (!pasted) {
            QCOMPARE(doc.dump(), before);
            // Undo still names the node added before, so the refusal left no undo step.
            QCOMPARE(doc.controller.undoText(), QStringLiteral("Node"));
            QCOMPARE(refused.size(), 1);
            const auto status = refused.first().at(0).value<QmdFileStatus>();
            QVERIFY(status.isInvalidContent());
            // The status points at a line of the clipboard text.
            QVERIFY(status.line() > 0);
            QCOMPARE(refused.first().at(1).value<QmdRequestId>(), rid);
            return;
        }
        QCOMPARE(refused.size(), 0);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pasted.vrm"));
        QSignalSpy saved(&doc.controller, &QmdDocController::fileSaved);
        // The pasted node must survive a save and a load. The reopened file holds a and the pasted
        // node.
        doc.controller.requestSave(file);
        QCOMPARE(saved.size(), 1);
        VormaDocument opened;
        opened.attach();
        QSignalSpy loaded(&opened.controller, &QmdDocController::fileLoaded);
        opened.controller.requestLoad(file);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(opened.controller.elementIds().size(), 2);
    }
};

VORMA_GUI_TEST_MAIN(TstPaste)
#include "tst_paste.moc"
