// The in-memory tree: storage, queries, item ids, announcements, and what
// happens to indexes and dictionaries once they leave the tree.
#include "QmdTestSupport.h"

#include "Qmd/QmdDirectModelInterface.h"
#include "Qmd/QmdMemModel.h"

#include <QtTest>

class TestQmdMemModel : public QObject
{
    Q_OBJECT

private slots:
    void queriesFindOnlyWhatIsThere();
    void entryDataReadsAsIndexThenData_data();
    void entryDataReadsAsIndexThenData();
    void childEntryDataReadsAsIndexesThenData_data();
    void childEntryDataReadsAsIndexesThenData();
    void nullKeysAreNeitherStoredNorAnnounced();
    void issuingIds();
    void addedIdsFollowTheValuesAcrossAWrap();
    void idsAreListedAndWrittenInAscendingOrder();
    void writesAndRemovalsAmongExistingIds();
    void announcements();
    void detachedDictionaryStaysReadableWhileHeld();
    void staleOrForeignIndexesChangeNothing_data();
    void staleOrForeignIndexesChangeNothing();
    void replayOnAFreedDictionaryChangesNothing();
    void freedDictionaryAddressReuse();
    void unrecordedReplacementFreesNestedDictionaries();
    void undoOverUnrecordedEntriesFreesThem();
    void runTimeDataWritesLikeSetData();
    void dictionariesWrittenWholeInOneChange();
    void dictionariesAddedWholeUnderFreshIds();
    void dictionariesSetWithNestedHashes();
};

void TestQmdMemModel::queriesFindOnlyWhatIsThere()
{
    // No root at all until one is set.
    QmdMemModel empty;
    // A model with no root reads as having no container at all. This differs from a missing key in
    // a rooted model, which reads as the root.
    QCOMPARE(empty.type(QmdIndex()), Qmd::NoContainer);
    QCOMPARE(empty.data(QmdIndex()), QVariant());
    QVERIFY(empty.indexes().isEmpty());
    QVERIFY(!empty.index("a").isValid());
    QVERIFY(!empty.hasChildren(QmdIndex()));

    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    QVERIFY(!model.hasChildren(QmdIndex()));
    d.setData("plain", 5);
    d.setType("list", Qmd::IntDict);
    d.setType("dict", Qmd::StrDict);
    const QmdIndex list = d.index("list");
    // The first id issued in an empty list is 1, which the lookups below use.
    d.addData(QVariant("x"), list);

    // A missing key gives the root index, which reads as the root: probe
    // with isValid, not with the type or the data.
    const QmdIndex missing = model.index("missing");
    QCOMPARE(missing, QmdIndex());
    QCOMPARE(model.type(missing), Qmd::StrDict);
    QCOMPARE(model.data(missing), QVariant());

    // Lookups of the wrong key kind find nothing.
    QVERIFY(!model.index(QmdItemId(1)).isValid());
    QVERIFY(!model.index("1", list).isValid());
    // The root is keyed by strings and the list by ids, so only the lookup by id into the list
    // finds the value added above.
    QVERIFY(model.index(1, list).isValid());
    // keys lists only string keys and itemIds lists only ids, so each one is empty for the other
    // kind of dictionary.
    QVERIFY(model.keys(list).isEmpty());
    QVERIFY(model.itemIds(QmdIndex()).isEmpty());

    QCOMPARE(model.data(list), QVariant()); // dictionaries read as invalid
    QCOMPARE(model.type(list), Qmd::IntDict);
    // A plain value is not a container and lists no children.
    QCOMPARE(model.type(d.index("plain")), Qmd::NoContainer);
    QVERIFY(model.indexes(d.index("plain")).isEmpty());
    QVERIFY(model.hasChildren(list));
    // An empty dictionary is a container but has no children.
    QVERIFY(!model.hasChildren(d.index("dict")));
    // Each parent is one level up, and the parent of the root is the root index itself.
    QCOMPARE(model.parent(model.index(1, list)), list);
    QCOMPARE(model.parent(list), QmdIndex());
    QCOMPARE(model.parent(QmdIndex()), QmdIndex());
}

void TestQmdMemModel::entryDataReadsAsIndexThenData_data()
{
    QTest::addColumn<bool>("rooted");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("parentKey"); // empty: the root
    QTest::newRow("plain") << true << "plain" << "";
    QTest::newRow("dictionary") << true << "dict" << "";
    QTest::newRow("list") << true << "list" << "";
    QTest::newRow("missing") << true << "missing" << "";
    QTest::newRow("under a dictionary") << true << "a" << "dict";
    QTest::newRow("under a list") << true << "a" << "list";
    QTest::newRow("under a plain value") << true << "a" << "plain";
    QTest::newRow("under a removed dictionary") << true << "plain" << "gone";
    QTest::newRow("no root") << false << "plain" << "";
}

void TestQmdMemModel::entryDataReadsAsIndexThenData()
{
    QFETCH(bool, rooted);
    QFETCH(QString, key);
    QFETCH(QString, parentKey);

    QmdMemModel rootless;
    QmdMemModel full(Qmd::StrDict);
    QmdMemModel &model = rooted ? full : rootless;
    QmdIndex parent;
    if (rooted) {
        QmdDirectModelInterface d;
        d.setModel(&model);
        d.setData("plain", 5);
        d.setType("list", Qmd::IntDict);
        d.setType("dict", Qmd::StrDict);
        d.setData("a", 7, d.index("dict"));
        d.setType("gone", Qmd::StrDict);
        const QmdIndex gone = d.index("gone");
        d.remove(gone);
        // The removed dictionary can only be reached through the index taken before the removal,
        // because a lookup by key would give the root.
        parent = parentKey == QLatin1String("gone") ? gone : d.index(parentKey);
    }

    const QmdIndex entry = model.index(key, parent);
    // A value that no real type has, so that the check below shows entryData wrote the type.
    Qmd::ContainerType type = Qmd::ContainerType(-1);
    // In every row, including those that find nothing, one call to entryData must match index
    // followed by data, and its type must match index followed by type.
    QCOMPARE(model.entryData(key, parent, &type), model.data(entry));
    QCOMPARE(type, model.type(entry));
    // The type pointer may be null, and the data read must not depend on it.
    QCOMPARE(model.entryData(key, parent, nullptr), model.data(entry));
}

void TestQmdMemModel::childEntryDataReadsAsIndexesThenData_data()
{
    QTest::addColumn<bool>("rooted");
    QTest::addColumn<QString>("parentKey"); // empty: the root
    QTest::addColumn<uint>("id");
    QTest::addColumn<QString>("key");
    // Under list, id 1 holds a dictionary with a plain value "a" and a dictionary "dict", id 2
    // holds a plain value, and id 3 holds a list. The other rows change the parent or drop the
    // root.
    QTest::newRow("plain") << true << "list" << 1u << "a";
    QTest::newRow("missing key") << true << "list" << 1u << "missing";
    QTest::newRow("dictionary") << true << "list" << 1u << "dict";
    QTest::newRow("missing id") << true << "list" << 9u << "a";
    QTest::newRow("id of a plain value") << true << "list" << 2u << "a";
    QTest::newRow("id of a list") << true << "list" << 3u << "a";
    QTest::newRow("a key of the root") << true << "" << 1u << "plain";
    QTest::newRow("under a dictionary") << true << "dict" << 1u << "a";
    QTest::newRow("under a removed list") << true << "gone" << 1u << "a";
    QTest::newRow("no root") << false << "" << 1u << "a";
}

// The one search the canvas reads each element's keys with finds what an
// index of the entry and then of its key would.
void TestQmdMemModel::childEntryDataReadsAsIndexesThenData()
{
    QFETCH(bool, rooted);
    QFETCH(QString, parentKey);
    QFETCH(uint, id);
    QFETCH(QString, key);

    QmdMemModel rootless;
    QmdMemModel full(Qmd::StrDict);
    QmdMemModel &model = rooted ? full : rootless;
    QmdIndex parent;
    if (rooted) {
        QmdDirectModelInterface d;
        d.setModel(&model);
        d.setData("plain", 5);
        d.setType("dict", Qmd::StrDict);
        d.setType("list", Qmd::IntDict);
        const QmdIndex list = d.index("list");
        d.setType(1u, Qmd::StrDict, list);
        d.setData("a", 7, d.index(1u, list));
        d.setType("dict", Qmd::StrDict, d.index(1u, list));
        d.setData(2u, 8, list);
        d.setType(3u, Qmd::IntDict, list);
        // gone is a list of the same shape under id 1. It is removed once built, so its index no
        // longer finds anything.
        d.setType("gone", Qmd::IntDict);
        const QmdIndex gone = d.index("gone");
        d.setType(1u, Qmd::StrDict, gone);
        d.setData("a", 9, d.index(1u, gone));
        d.remove(gone);
        parent = parentKey == QLatin1String("gone") ? gone : d.index(parentKey);
    }

    const QmdIndex entry = model.index(QmdItemId(id), parent);
    // The reference reading is an index of the id, then an index of the key, then data. An id that
    // finds nothing gives an invalid value.
    const QVariant expected = entry.isValid() ? model.data(model.index(key, entry)) : QVariant();
    QCOMPARE(model.childEntryData(QmdItemId(id), key, parent), expected);

    // So do an entry's keys read together, among other ids in any order,
    // by the model's own search and by the one any model has.
    const bool dictionary = entry.isValid() && model.type(entry) == Qmd::StrDict;
    // The row's id sits in position 1 among other ids. These include the missing id 9, and they
    // repeat the row's id when it is 1, 3 or 9, so results must follow the positions asked for.
    const QVector<QmdItemId> ids{3u, QmdItemId(id), 9u, 1u};
    QStringList keys = dictionary ? model.keys(entry) : QStringList();
    keys.sort();
    for (const QVector<QmdEntries> &together :
         {model.childEntries(ids, parent), model.QmdModel::childEntries(ids, parent)}) {
        QCOMPARE(together.size(), ids.size());
        // Only a dictionary keyed by strings gives a valid entry set. Plain values, lists and
        // missing ids give an invalid set, whose value is invalid and whose keys are empty.
        QCOMPARE(together[1].isValid(), dictionary);
        QCOMPARE(together[1].value(key), expected);
        QStringList read = together[1].keys();
        read.sort();
        QCOMPARE(read, keys);
    }
}

void TestQmdMemModel::nullKeysAreNeitherStoredNorAnnounced()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    d.setType("list", Qmd::IntDict);
    ModelSignalLog log(&model);

    // A null string key and id 0 name no entry, so all three writes store nothing.
    inRequest(model, 2, [&] {
        d.setData(QString(), 1);
        d.setData(QmdItemId(0), 1, d.index("list"));
        d.setType(QmdItemId(0), Qmd::StrDict, d.index("list"));
    });
    QCOMPARE(log.take("items"), QStringList());
    QCOMPARE(model.keys(), QStringList{"list"});
    QVERIFY(model.itemIds(d.index("list")).isEmpty());
    QCOMPARE(model.undoRedoCount(), 2); // the commands were filed all the same
}

void TestQmdMemModel::issuingIds()
{
    QmdMemModel model(Qmd::IntDict);
    QmdDirectModelInterface d;
    d.setModel(&model);

    // An empty list issues ids from 1 upward.
    QCOMPARE(d.addData(QList<QVariant>{1, 2, 3, 4, 5}), (QmdItemIdList{1, 2, 3, 4, 5}));
    d.remove(QmdItemId(3));
    QCOMPARE(d.addData(QVariant(6)), 6u); // one past the last issued, not the gap
    d.setData(2, "rewritten"); // the last issued id is now the one written
    // Issuing starts just past the last id written, which is 2, and 3 is free.
    QCOMPARE(d.addData(QVariant(3)), 3u);
    // The last id issued was 3, and 4, 5 and 6 are taken, so the search moves up to 7.
    QCOMPARE(d.addData(QVariant(7)), 7u);

    // Past the top the search wraps to the smallest free id.
    d.setData(0xFFFFFFFFu, "top");
    // Past the top id the search wraps around. 0 is never issued and 1 to 7 are taken, so the two
    // values get 8 and 9.
    QCOMPARE(d.addData(QList<QVariant>{8, 9}), (QmdItemIdList{8, 9}));
    d.remove(QmdItemId(1));
    d.setData(0xFFFFFFFFu, "top again");
    // With 1 freed and the top id written again, the wrap finds 1 at once.
    QCOMPARE(d.addData(QVariant(1)), 1u);
}

void TestQmdMemModel::addedIdsFollowTheValuesAcrossAWrap()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    d.setType("values", Qmd::IntDict);
    d.setType("dicts", Qmd::IntDict);
    const QmdIndex values = d.index("values");
    const QmdIndex dicts = d.index("dicts");
    d.setData(0xFFFFFFFEu, "near the top", values);
    d.setData(0xFFFFFFFEu, "near the top", dicts);

    const QmdItemIdList expected{0xFFFFFFFFu, 1, 2};
    // Starting after 0xFFFFFFFE, the first value takes the top id. The search then wraps past 0 to
    // 1 and 2, and values go to the ids in list order.
    QCOMPARE(d.addData(QList<QVariant>{"first", "second", "third"}, values), expected);
    QCOMPARE(d.data(0xFFFFFFFFu, values), QVariant("first"));
    QCOMPARE(d.data(1, values), QVariant("second"));
    // addTypes issues the same ids the same way. NoContainer gives an entry with no dictionary.
    QCOMPARE(d.addTypes({Qmd::StrDict, Qmd::IntDict, Qmd::NoContainer}, dicts), expected);
    QCOMPARE(model.type(d.index(0xFFFFFFFFu, dicts)), Qmd::StrDict);
    QCOMPARE(model.type(d.index(1, dicts)), Qmd::IntDict);
    QVERIFY(d.index(2, dicts).isValid()); // present, holding an invalid value
}

void TestQmdMemModel::idsAreListedAndWrittenInAscendingOrder()
{
    QmdMemModel model(Qmd::IntDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    ModelSignalLog log(&model);

    inRequest(model, 2, [&] {
        // A hash has no order, but the announcement and itemIds both list the ids in ascending
        // order.
        model.setData(QHash<QmdItemId, QVariant>{{70, "c"}, {30, "a"}, {50, "b"}, {90, "d"}, {10, "e"}});
    });
    QCOMPARE(log.take("items"), QStringList{"itemsChanged(root: 10,30,50,70,90) #2"});
    QCOMPARE(model.itemIds(), (QmdItemIdList{10, 30, 50, 70, 90}));
    QmdItemIdList listed;
    for (const QmdIndex &index : model.indexes())
        listed << index.itemId();
    QCOMPARE(listed, (QmdItemIdList{10, 30, 50, 70, 90}));
    // The last id written is the largest one.
    QCOMPARE(d.addData(QVariant("f")), 91u);
    log.take();

    // Removal announces the ids in the order asked, not sorted. 91 is included because it exists.
    inRequest(model, 3, [&] { model.remove(QmdItemIdList{90, 30, 91, 70, 10, 50}); });
    QCOMPARE(log.take("items"), QStringList{"itemsRemoved(root: 90,30,91,70,10,50) #3"});
    inRequest(model, 4, [&] { model.undo(); }, Qmd::NoUndo);
    // Undo writes the ids back and announces them in ascending order. The last id written is
    // therefore 91, and the next add gives 92.
    QCOMPARE(log.take("items"), QStringList{"itemsChanged(root: 10,30,50,70,90,91) #4"});
    QCOMPARE(d.addData(QVariant("g")), 92u);
}

void TestQmdMemModel::writesAndRemovalsAmongExistingIds()
{
    QmdMemModel model(Qmd::IntDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    for (QmdItemId id : {10, 30, 50})
        d.setData(id, id);
    ModelSignalLog log(&model);

    inRequest(model, 2, [&] {
        // The write to the existing 30 and the new ids 5, 20 and 60 are announced together, in
        // ascending order.
        model.setData(QHash<QmdItemId, QVariant>{{60, "z"}, {30, "y"}, {5, "w"}, {20, "x"}});
    });
    QCOMPARE(log.take("items"), QStringList{"itemsChanged(root: 5,20,30,60) #2"});
    QCOMPARE(model.itemIds(), (QmdItemIdList{5, 10, 20, 30, 50, 60}));
    QCOMPARE(d.data(30), QVariant("y"));
    QCOMPARE(d.data(10), QVariant(10));

    // Repeats and the absent 40 drop out. Each removed id is announced once, at its first place in
    // the list.
    inRequest(model, 3, [&] { model.remove(QmdItemIdList{50, 5, 50, 40, 60, 5}); });
    QCOMPARE(log.take("items"), QStringList{"itemsRemoved(root: 50,5,60) #3"});
    QCOMPARE(model.itemIds(), (QmdItemIdList{10, 20, 30}));

    // Undo runs latest first. Undoing the removal brings back 5, 50 and 60. Undoing the write then
    // removes 5, 20 and 60, which that write had added, and restores the old value of 30.
    inRequest(model, 4, [&] { model.undo(); model.undo(); }, Qmd::NoUndo);
    QCOMPARE(log.take("items"), (QStringList{
                                    "itemsChanged(root: 5,50,60) #4",
                                    "itemsRemoved(root: 5,20,60) #4",
                                    "itemsChanged(root: 30) #4",
                                }));
    QCOMPARE(model.itemIds(), (QmdItemIdList{10, 30, 50}));
    QCOMPARE(d.data(30), QVariant(30));
    QCOMPARE(d.data(50), QVariant(50));
}

void TestQmdMemModel::announcements()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    d.setData("plain", 1);
    d.setType("dict", Qmd::StrDict);
    d.setData("inner", 1, d.index("dict"));
    ModelSignalLog log(&model);

    // A value over a dictionary: removed first, then changed. A dictionary
    // over a plain value, or a value over a value: only changed.
    inRequest(model, 2, [&] { d.setData("dict", 2); });
    inRequest(model, 3, [&] { d.setType("plain", Qmd::IntDict); });
    inRequest(model, 4, [&] { d.setData("dict", 3); });
    QCOMPARE(log.take("items"), (QStringList{
                                    "itemsRemoved(root: dict) #2",
                                    "itemsChanged(root: dict) #2",
                                    "itemsChanged(root: plain) #3",
                                    "itemsChanged(root: dict) #4",
                                }));

    // Removal announces the keys present, in list order, under the index of
    // the dictionary they were in.
    d.setType("sub", Qmd::StrDict);
    const QmdIndex sub = d.index("sub");
    model.setData(QHash<QString, QVariant>{{"a", 1}, {"b", 2}}, sub);
    log.take();
    // Missing and repeated keys drop out, and each present key is announced once, at its first
    // place in the list.
    inRequest(model, 5, [&] { model.remove(QStringList{"b", "missing", "a", "b"}, sub); });
    QCOMPARE(log.take("items"), QStringList{"itemsRemoved(sub: b,a) #5"});
    // When no key is present there is nothing to announce, not even an empty list.
    inRequest(model, 6, [&] { model.remove(QStringList{"missing"}, sub); });
    QCOMPARE(log.take("items"), QStringList());
}

void TestQmdMemModel::detachedDictionaryStaysReadableWhileHeld()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    // Only two steps are kept, so the two later requests push out both steps made here.
    model.setUndoRedoLimit(2);
    inRequest(model, 2, [&] {
        d.setType("dict", Qmd::StrDict);
        d.setData("k", "kept", d.index("dict"));
    });
    const QmdIndex dict = d.index("dict");
    const QmdIndex k = d.index("k", dict);

    // Replacing the dictionary with a value records a step that holds the dictionary, so indexes
    // into it keep working.
    inRequest(model, 3, [&] { d.setData("dict", "plain now"); });
    QVERIFY(!d.index("k", d.index("dict")).isValid()); // gone from the tree
    QVERIFY(k.isValid()); // but its step holds it
    QCOMPARE(model.data(k), QVariant("kept"));
    QCOMPARE(model.parent(k), dict);

    // Once the step that holds it is deleted, the index is stale and reads
    // the root.
    inRequest(model, 4, [&] { d.setData("x", 1); });
    inRequest(model, 5, [&] { d.setData("y", 1); });
    // Only steps 4 and 5 remain, so the step holding the dictionary has gone, and the dictionary
    // with it.
    QCOMPARE(model.undoRedoCount(), 2);
    QVERIFY(!k.isValid());
    QCOMPARE(model.data(k), QVariant());
    // A stale index reads as the root, whose type is StrDict.
    QCOMPARE(model.type(k), Qmd::StrDict);
}

namespace {
// Each value names one write path that takes an index, either of the entry itself or of its parent
// dictionary.
enum Operation {
    SetByIndex,
    SetTypeByIndex,
    RemoveByIndex,
    ClearByIndex,
    SetKeysUnderParent,
    SetTypesUnderParent,
    RemoveKeysUnderParent,
    AddUnderParent,
};

// Indexes that name entries no longer in `model`: an entry and a
// dictionary inside a dictionary that has been freed, or the same shape in
// another model.
struct StaleIndexes
{
    QmdIndex entry;
    QmdIndex dict;
};

StaleIndexes makeIndexes(QmdMemModel &model, QmdMemModel &other, bool foreign)
{
    QmdMemModel &target = foreign ? other : model;
    QmdDirectModelInterface d;
    d.setModel(&target);
    d.setType("gone", Qmd::StrDict);
    const QmdIndex gone = d.index("gone");
    d.setData("a", 3, gone);
    d.setType("inner", Qmd::StrDict, gone);
    d.setData("a", 4, d.index("inner", gone));
    d.setType("list", Qmd::IntDict, gone);
    // Both indexes lead to the key "a", which the model under test also uses, so a write that went
    // to the wrong dictionary would change a value the test checks.
    StaleIndexes result{d.index("a", gone), d.index("inner", gone)};
    if (!foreign) {
        // gone is replaced without a record, so no step holds it and its dictionaries are freed at
        // once.
        inRequest(model, 99, [&] { d.setData("gone", "replaced"); }, Qmd::NoUndo);
        Q_ASSERT(!result.entry.isValid());
    }
    return result;
}
} // namespace

void TestQmdMemModel::staleOrForeignIndexesChangeNothing_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("foreign");
    const struct
    {
        const char *name;
        Operation op;
    } ops[] = {
        {"set by index", SetByIndex},
        {"set type by index", SetTypeByIndex},
        {"remove by index", RemoveByIndex},
        {"clear", ClearByIndex},
        {"set keys under parent", SetKeysUnderParent},
        {"set types under parent", SetTypesUnderParent},
        {"remove keys under parent", RemoveKeysUnderParent},
        {"add under parent", AddUnderParent},
    };
    for (const auto &op : ops) {
        // Each operation runs once with indexes into a freed dictionary and once with indexes into
        // the other model.
        QTest::addRow("%s, freed", op.name) << int(op.op) << false;
        QTest::addRow("%s, foreign", op.name) << int(op.op) << true;
    }
}

void TestQmdMemModel::staleOrForeignIndexesChangeNothing()
{
    QFETCH(int, operation);
    QFETCH(bool, foreign);

    QmdMemModel model(Qmd::StrDict);
    QmdMemModel other(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    d.setData("a", 1);
    d.setType("sub", Qmd::StrDict);
    d.setData("a", 2, d.index("sub"));
    const StaleIndexes stale = makeIndexes(model, other, foreign);
    // The step count before the operation, used to show that the operation files no step.
    const int steps = model.undoRedoCount();
    ModelSignalLog log(&model);

    inRequest(model, 5, [&] {
        switch (Operation(operation)) {
        case SetByIndex:
            model.setData(QHash<QmdIndex, QVariant>{{stale.entry, 99}});
            break;
        case SetTypeByIndex:
            model.setTypes(QHash<QmdIndex, Qmd::ContainerType>{{stale.entry, Qmd::IntDict}});
            break;
        case RemoveByIndex:
            model.remove(QmdIndexList{stale.entry});
            break;
        case ClearByIndex:
            model.clear(stale.dict);
            break;
        case SetKeysUnderParent:
            model.setData(QHash<QString, QVariant>{{"a", 99}}, stale.dict);
            break;
        case SetTypesUnderParent:
            model.setTypes(QHash<QString, Qmd::ContainerType>{{"a", Qmd::IntDict}}, stale.dict);
            break;
        case RemoveKeysUnderParent:
            model.remove(QStringList{"a"}, stale.dict);
            break;
        case AddUnderParent:
            // A parent that is no longer in the model issues no ids.
            QCOMPARE(model.addData(QList<QVariant>{1}, stale.dict), QmdItemIdList());
            break;
        }
    });

    // The request finishes without announcing any item.
    QCOMPARE(log.take(), QStringList{"requestFinished(0, 0) #5"});
    QCOMPARE(model.undoRedoCount(), steps);
    QCOMPARE(model.type(QmdIndex()), Qmd::StrDict);
    // The root's "a" and sub's "a" are the keys the stale indexes lead to, so a misdirected write
    // would show here.
    QCOMPARE(d.data("a"), QVariant(1));
    QCOMPARE(d.data("a", d.index("sub")), QVariant(2));
}

void TestQmdMemModel::replayOnAFreedDictionaryChangesNothing()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    d.setData("x", "root's own");
    inRequest(model, 2, [&] {
        d.setType("sub", Qmd::StrDict);
        d.setType("inner", Qmd::StrDict, d.index("sub"));
    });
    // Step 3 writes "x" into inner, while the root holds an "x" of its own that a misdirected
    // replay would hit.
    inRequest(model, 3, [&] { d.setData("x", "inner's", d.index("inner", d.index("sub"))); });
    // An unrecorded change frees the dictionaries the last step wrote into.
    inRequest(model, 4, [&] { d.setData("sub", "plain"); }, Qmd::NoUndo);

    ModelSignalLog log(&model);
    // Undoing step 3 must neither touch the freed inner nor fall back to the root's "x".
    inRequest(model, 5, [&] { model.undo(); }, Qmd::NoUndo);
    QCOMPARE(d.data("x"), QVariant("root's own"));
    QCOMPARE(log.take("items"), QStringList());
    inRequest(model, 6, [&] { model.redo(); }, Qmd::NoUndo);
    QCOMPARE(d.data("x"), QVariant("root's own"));
    QCOMPARE(log.take("items"), QStringList());
    // The step stays in the history even though replaying it changed nothing.
    QVERIFY(model.canUndo());
}

void TestQmdMemModel::freedDictionaryAddressReuse()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    // Each call replaces sub without a record, which frees the previous sub, and returns the index
    // of k in the new one.
    auto replaceSub = [&] {
        inRequest(model, 2, [&] {
            d.setType("sub", Qmd::StrDict);
            d.setData("k", "new", d.index("sub"));
        }, Qmd::NoUndo);
        return d.index("k", d.index("sub"));
    };
    const QmdIndex old = replaceSub();

    // Free the dictionary and make new ones until the allocator hands its
    // address out again (it usually does at once; a sanitizer's quarantine
    // may prevent it).
    QmdIndex current;
    for (int i = 0; i < 100; ++i) {
        current = replaceSub();
        // holder() is compared to detect a new dictionary placed at the old one's address.
        if (current.holder() == old.holder())
            break;
    }
    if (current.holder() != old.holder())
        qInfo("the freed address was not reused; checking validity alone");

    // Even at a reused address, the old index is not valid and differs from the new one.
    QVERIFY(!old.isValid());
    QVERIFY(old != current);
    QCOMPARE(model.data(old), QVariant()); // reads the root, not "new"
    // A write through the old index must not reach the new dictionary.
    inRequest(model, 3, [&] { d.setData(old, "through the stale index"); });
    QCOMPARE(model.data(current), QVariant("new"));
}

void TestQmdMemModel::unrecordedReplacementFreesNestedDictionaries()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    auto build = [&] {
        d.setType("tree", Qmd::StrDict);
        const QmdIndex tree = d.index("tree");
        d.setType("inner", Qmd::StrDict, tree);
        const QmdIndex inner = d.index("inner", tree);
        d.setType("deep", Qmd::IntDict, inner);
        const QmdIndex deep = d.index("deep", inner);
        // deep is keyed by ids and gets 1 and 2. leaf goes into the dictionary at 1.
        d.addTypes({Qmd::StrDict, Qmd::IntDict}, deep);
        d.setData("leaf", "value", d.index(1, deep));
        return d.index("leaf", d.index(1, deep));
    };

    // Replaced many times without a record: every nested dictionary goes
    // (the sanitizer build also checks that nothing leaks).
    for (int round = 0; round < 200; ++round) {
        QmdIndex leaf;
        inRequest(model, 2, [&] { leaf = build(); }, Qmd::NoUndo);
        QVERIFY(leaf.isValid());
        inRequest(model, 3, [&] { d.setData("tree", round); }, Qmd::NoUndo);
        QVERIFY2(!leaf.isValid(), "a dictionary nested in a freed one is still alive");
    }
    // None of the rounds filed a step.
    QCOMPARE(model.undoRedoCount(), 0);

    // A recorded replacement keeps the whole subtree for undo.
    QmdIndex leaf;
    inRequest(model, 4, [&] { leaf = build(); });
    inRequest(model, 5, [&] { d.setData("tree", "plain"); });
    // The recorded replacement holds the whole subtree, so leaf stays valid.
    QVERIFY(leaf.isValid());
    inRequest(model, 6, [&] { model.undo(); }, Qmd::NoUndo);
    QCOMPARE(model.data(leaf), QVariant("value"));
    // Undo brings back the same dictionaries, not copies: following the path from the root gives
    // the index taken before the replacement.
    QCOMPARE(d.index("leaf", d.index(1, d.index("deep", d.index("inner", d.index("tree"))))), leaf);
}

void TestQmdMemModel::undoOverUnrecordedEntriesFreesThem()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    d.setData("k", "original");
    inRequest(model, 2, [&] { d.remove("k"); });
    // An unrecorded change puts a dictionary where the removed entry was;
    // undoing the removal overwrites it, and nothing may keep it alive.
    QmdIndex inside;
    inRequest(model, 3, [&] {
        d.setType("k", Qmd::StrDict);
        d.setType("nested", Qmd::IntDict, d.index("k"));
        inside = d.index("nested", d.index("k"));
    }, Qmd::NoUndo);
    inRequest(model, 4, [&] { model.undo(); }, Qmd::NoUndo);
    QCOMPARE(d.data("k"), QVariant("original"));
    // The dictionary that the undo overwrote is freed, even though no step recorded it.
    QVERIFY(!inside.isValid());
}

// Whether the hash is taken as it is or written entry by entry, the
// dictionary ends up holding what setData would give, announced the same
// way, and an undoable write stays undoable.
void TestQmdMemModel::runTimeDataWritesLikeSetData()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    // fresh and filled get the same hash, and filled already holds a key. nullKey gets a null key,
    // and undoable is written inside a recorded request.
    for (const char *key : {"fresh", "filled", "undoable", "nullKey"})
        d.setType(key, Qmd::StrDict);
    d.setData("kept", 0, d.index("filled"));
    const QHash<QString, QVariant> values{{"a", 1}, {"b", "two"}};
    ModelSignalLog log(&model);

    inRequest(model, 2, [&] {
        model.setRunTimeData(values, d.index("fresh"));
        model.setRunTimeData(values, d.index("filled"));
        // The null key is neither stored nor announced.
        model.setRunTimeData(QHash<QString, QVariant>{{"a", 1}, {QString(), 2}}, d.index("nullKey"));
    }, Qmd::NoUndo);
    // Keys are announced in hash order.
    QStringList changed = log.take("items");
    // Either hash order is rewritten to one form before comparing.
    changed.replaceInStrings("b,a)", "a,b)");
    QCOMPARE(changed, (QStringList{"itemsChanged(fresh: a,b) #2", "itemsChanged(filled: a,b) #2",
                                   "itemsChanged(nullKey: a) #2"}));
    for (const char *key : {"fresh", "filled"}) {
        QCOMPARE(model.data(d.index("a", d.index(key))), QVariant(1));
        QCOMPARE(model.data(d.index("b", d.index(key))), QVariant("two"));
    }
    // The hash adds to the dictionary, and a key not in the hash stays as it was.
    QCOMPARE(model.data(d.index("kept", d.index("filled"))), QVariant(0));
    QCOMPARE(model.keys(d.index("nullKey")), QStringList{"a"});

    // Run inside a recorded request, so the whole write is one step that undo takes back.
    inRequest(model, 3, [&] { model.setRunTimeData(values, d.index("undoable")); });
    QCOMPARE(model.keys(d.index("undoable")).size(), 2);
    model.undo();
    QVERIFY(model.keys(d.index("undoable")).isEmpty());
}

void TestQmdMemModel::dictionariesWrittenWholeInOneChange()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    d.setType("states", Qmd::IntDict);
    const QmdIndex states = d.index("states");
    model.setTypes(QHash<QmdItemId, Qmd::ContainerType>{{1, Qmd::StrDict}, {3, Qmd::StrDict}}, states);
    d.setData("old", 1, model.index(1, states));
    d.setData("kept", 3, model.index(3, states));
    ModelSignalLog log(&model);

    const QHash<QString, QVariant> shared{{"a", 1}, {"b", "two"}};
    inRequest(model, 2, [&] {
        // Id 0 and the null key drop out. Id 1 replaces an existing dictionary, id 2 is new, and
        // id 3 is not named and stays untouched.
        model.setDictionaries({{2, shared}, {1, {{"a", 1}, {QString(), 5}}}, {0, shared}}, states);
    });
    // The dictionary replaced goes as setType's would.
    QCOMPARE(log.take("items"), (QStringList{"itemsRemoved(states: 1) #2", "itemsChanged(states: 1,2) #2"}));
    QCOMPARE(model.keys(model.index(1, states)), QStringList{"a"});
    QCOMPARE(model.type(model.index(2, states)), Qmd::StrDict);
    QCOMPARE(model.data(d.index("b", model.index(2, states))), QVariant("two"));
    QCOMPARE(model.data(d.index("kept", model.index(3, states))), QVariant(3));
    QCOMPARE(model.itemIds(states), (QmdItemIdList{1, 2, 3}));

    // One step: undone, the old dictionary is back and the new one gone.
    model.undo();
    QCOMPARE(model.itemIds(states), (QmdItemIdList{1, 3}));
    QCOMPARE(model.data(d.index("old", model.index(1, states))), QVariant(1));
    model.redo();
    QCOMPARE(model.data(d.index("a", model.index(2, states))), QVariant(1));
    // A later write to one leaves the others as they were.
    d.setData("a", 7, model.index(2, states));
    QCOMPARE(model.data(d.index("a", model.index(1, states))), QVariant(1));
}

// The dictionaries name each other by the ids they get; the hashes in them
// become dictionaries, ids kept, and all of it is one change and one step.
void TestQmdMemModel::dictionariesAddedWholeUnderFreshIds()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    d.setType("elements", Qmd::IntDict);
    const QmdIndex elements = d.index("elements");
    model.setTypes(QHash<QmdItemId, Qmd::ContainerType>{{1, Qmd::StrDict}}, elements);
    ModelSignalLog log(&model);

    QList<QmdItemIdList> seen;
    QmdItemIdList ids;
    inRequest(model, 2, [&] {
        // The callback is asked for each dictionary's content only once all ids are issued, so it
        // receives the whole list each time. Here each dictionary names the other.
        ids = model.addDictionaries(2, elements, [&](int i, const QmdItemIdList &all) {
            seen.append(all);
            QHash<QString, QVariant> values{{"other", all.at(1 - i)}, {QString(), 5}};
            if (i == 0) {
                // An item hash keyed by ids: 0 drops out, the hash under 4 becomes a dictionary,
                // and 2 stays a plain value.
                const QmdItemHash nested{{4, QVariantHash{{"a", 1}}}, {2, "two"}, {0, "none"}};
                values.insert("outer", QVariantHash{{"ids", QVariant::fromValue(nested)}});
            }
            return values;
        });
    });
    // elements already holds 1, so the two new dictionaries get 2 and 3.
    QCOMPARE(ids, (QmdItemIdList{2, 3}));
    QCOMPARE(seen, (QList<QmdItemIdList>{{2, 3}, {2, 3}}));
    // Both dictionaries are announced in one change.
    QCOMPARE(log.take("items"), QStringList{"itemsChanged(elements: 2,3) #2"});
    const QString filled = QStringLiteral("{elements: [1: {}, 2: {other: u3, outer: {ids: [2: \"two\", 4: {a: 1}]}}, "
                                          "3: {other: u2}]}");
    QCOMPARE(dumpTree(&model), filled);
    model.undo();
    // A single undo takes away both dictionaries and everything in them.
    QCOMPARE(dumpTree(&model), QStringLiteral("{elements: [1: {}]}"));
    model.redo();
    QCOMPARE(dumpTree(&model), filled);
    // A nested dictionary issues ids past the ones it was given.
    const QmdIndex nested = d.index("ids", d.index("outer", model.index(2, elements)));
    // The nested list holds 2 and 4, so the next id it issues is 5.
    QCOMPARE(model.addTypes({Qmd::StrDict}, nested), QmdItemIdList{5});
}

// Set under ids of their own, the hashes in the dictionaries become
// dictionaries too, ids kept, each dictionary its own however many share
// the hash it came from; still one change.
void TestQmdMemModel::dictionariesSetWithNestedHashes()
{
    QmdMemModel model(Qmd::StrDict);
    QmdDirectModelInterface d;
    d.setModel(&model);
    d.setType("trees", Qmd::IntDict);
    const QmdIndex trees = d.index("trees");
    ModelSignalLog log(&model);

    const QmdItemHash children{{1, QVariantHash{{"a", 1}}}, {3, QVariantHash{}}};
    const QHash<QString, QVariant> tree{{"m", 0}, {"kids", QVariant::fromValue(children)}};
    // Both dictionaries come from the same hash, and each gets its own nested dictionaries.
    inRequest(model, 2, [&] { model.setDictionaries({{4, tree}, {5, tree}}, trees); });
    QCOMPARE(log.take("items"), QStringList{"itemsChanged(trees: 4,5) #2"});
    const QString filled = QStringLiteral("{trees: [4: {kids: [1: {a: 1}, 3: {}], m: 0}, "
                                          "5: {kids: [1: {a: 1}, 3: {}], m: 0}]}");
    QCOMPARE(dumpTree(&model), filled);
    model.undo();
    QCOMPARE(dumpTree(&model), QStringLiteral("{trees: []}"));
    model.redo();
    QCOMPARE(dumpTree(&model), filled);

    const QmdIndex kids = d.index("kids", model.index(4, trees));
    // Changing the copy under 4 leaves the copy under 5 at 1.
    d.setData("a", 2, model.index(1, kids));
    QCOMPARE(model.data(d.index("a", model.index(1, d.index("kids", model.index(5, trees))))), QVariant(1));
    // kids holds 1 and 3, so the next id it issues is 4.
    QCOMPARE(model.addTypes({Qmd::StrDict}, kids), QmdItemIdList{4});
}

QTEST_GUILESS_MAIN(TestQmdMemModel)
#include "tst_qmdmemmodel.moc"
