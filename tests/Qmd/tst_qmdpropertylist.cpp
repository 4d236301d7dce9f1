// Property-list files: the exact written form, values and their read-back
// types, exclusion and fragments, write failures, and what the reader does
// with texts that are not property lists or are damaged inside.
#include "ByteStream.h"
#include "QmdTestSupport.h"

#include "Qmd/QmdDirectModelInterface.h"
#include "Qmd/QmdMemModel.h"
#include "Qmd/QmdPropertyListExporter.h"
#include "Qmd/QmdPropertyListImporter.h"
#include "Qmd/QmdStrictPropertyListReader.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Writes the subtree under `index` into an in-memory buffer and returns whatever bytes reached it,
// even after a failure. The exporter's own result goes only to `ok`, so callers can compare the
// bytes and check success separately.
QByteArray exportIndex(QmdModel &model, const QmdIndex &index = QmdIndex(), bool *ok = nullptr)
{
    QBuffer buffer;
    // The exporter writes to the buffer it is given, so the buffer must be open for writing before
    // the exporter is built.
    buffer.open(QIODevice::WriteOnly);
    QmdPropertyListExporter exporter(&model, &buffer);
    // Kept before the buffer is returned: writeFailures and unwritableCharacters depend on this
    // flag, not on the bytes, to see a refused write.
    const bool written = exporter.exportIndex(index);
    if (ok)
        *ok = written;
    return buffer.data();
}

// Imports into the root inside a request; the model then reads as dumpTree.
bool importInto(QmdModel &model, const QByteArray &text, const QmdIndex &target = QmdIndex())
{
    // The text must be set before the buffer is opened read-only, so the importer reads it from
    // the start.
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    QmdPropertyListImporter importer(&model, &buffer);
    bool ok = false;
    // The import runs inside request 1 with NoUndo, so every change it makes belongs to one
    // request; `ok` starts false and stays false if the importer refuses the text.
    inRequest(model, 1, [&] { ok = importer.importIndex(target); }, Qmd::NoUndo);
    return ok;
}

QByteArray plist(const QByteArray &value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + value + "</plist>";
}

// Names the kind first, as the writer does; damagedDictionaries_data also covers a kind named last
// or twice.
QByteArray strDict(const QByteArray &entries)
{
    return "<dict><key>ContainerType</key><string>StrDict</string>" + entries + "</dict>";
}

// The integer-keyed counterpart of strDict(); its keys must be item ids, and bad ones are skipped
// as the "bad item ids" row shows.
QByteArray intDict(const QByteArray &entries)
{
    return "<dict><key>ContainerType</key><string>IntDict</string>" + entries + "</dict>";
}

// `depth` levels of one element, or of two taking turns, the innermost
// holding `inside`.
QByteArray nested(int depth, const QByteArray &name, const QByteArray &between = QByteArray(),
                  const QByteArray &inside = QByteArray(), const QByteArray &otherName = QByteArray())
{
    // With `otherName` set, odd levels use it. So nested(3, "dict", InStrDict, "", "array") gives
    // dict, array, dict from the outside in, and `between` follows only the start tags named
    // "dict".
    auto nameAt = [&](int level) -> const QByteArray & {
        return level % 2 && !otherName.isEmpty() ? otherName : name;
    };
    QByteArray text;
    // Built by loops, not recursion, so depths of 100000 cost no stack; start tags go outermost
    // first.
    for (int level = 0; level < depth; ++level)
        text += "<" + nameAt(level) + ">" + (nameAt(level) == "dict" ? between : QByteArray());
    // Whatever `inside` holds becomes the content of the innermost element, for example the value
    // of the last key "a".
    text += inside;
    // End tags are written in the reverse order of the start tags, so the elements nest properly
    // at any depth.
    for (int level = depth - 1; level >= 0; --level)
        text += "</" + nameAt(level) + ">";
    return text;
}

// After each `<dict>`, this declares the dictionary string-keyed and opens the key "a". The next
// level, or `inside`, then becomes that key's value, and each dictionary level is well formed.
const QByteArray InStrDict = "<key>ContainerType</key><string>StrDict</string><key>a</key>";

// A start tag `plist` with `count` attributes, version first.
QByteArray plistTag(int count)
{
    // The version attribute counts as the first one. The loop adds a1 up to a(count-1), so
    // plistTag(9) gives nine attributes, one more than the eight the reader allows, and
    // plistTag(8) is accepted.
    QByteArray tag = "<plist version=\"1.0\"";
    for (int i = 1; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"1\"";
    return tag + ">";
}

// As plist(), with a document type line before `plist`: by default the one
// the writer puts there.
QByteArray plistWithDocType(const QByteArray &value,
                            const QByteArray &docType = "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST "
                                                        "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">")
{
    return plist(value).replace("\n<plist", "\n" + docType + "\n<plist");
}

// A text from plist() in UTF-16, with byte order mark and declaration.
QByteArray inUtf16(const QByteArray &utf8)
{
    // The declaration is changed to name UTF-16 so that it agrees with the bytes; otherwise the
    // text would be refused as not being in the encoding it declares.
    const QString text = QString::fromUtf8(utf8).replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
    // The two bytes FF FE are the byte order mark. After them come the string's UTF-16 code units,
    // two bytes each, hence size() * 2.
    return QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// A text from plist() whose XML declaration holds `spaces` spaces before it
// names `encoding`.
QByteArray longDeclaration(const QByteArray &value, const QByteArray &encoding, int spaces = 70000)
{
    // With the default, the encoding name stands 70000 spaces into the declaration. The "70 KB"
    // rows check that the declared encoding is obeyed wherever the declaration ends, and spaces =
    // 1 keeps it near the start.
    return plist(value).replace("encoding=\"UTF-8\"", QByteArray(spaces, ' ') + "encoding=\"" + encoding + "\"");
}

// Accepts the first `room` bytes, then refuses every write.
class FullDevice : public QIODevice
{
public:
    // Opens itself for writing, so an exporter can use it at once; `room` is the count of bytes it
    // will still take.
    explicit FullDevice(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    // Never read: the device only receives an export.
    qint64 readData(char *, qint64) override { return -1; }
    // All or nothing: a write longer than the room left fails as a whole and takes no bytes. With
    // room 40, a write of 30 succeeds and a following write of 20 fails.
    qint64 writeData(const char *, qint64 length) override
    {
        if (length > m_room)
            return -1;
        m_room -= length;
        return length;
    }

private:
    // Shrinks with each accepted write; it never goes below zero, because longer writes are
    // refused.
    qint64 m_room;
};

// Prints the element's name, then "~" for a null text or the text in quotes, then its children in
// parentheses, recursively. Null and empty texts thus print differently, and two readings compare
// down to that detail.
QString dumpElement(const QmdPropertyListImporter::Element &element)
{
    QString dump = element.name + (element.text.isNull() ? QStringLiteral("~") : "\"" + element.text + "\"");
    if (!element.children.empty()) {
        QStringList children;
        for (const QmdPropertyListImporter::Element &child : element.children)
            children += dumpElement(child);
        dump += "(" + children.join(", ") + ")";
    }
    return dump;
}

// Includes the message, line, column, reason and error code, so two readings that fail in
// different places or for different reasons do not compare equal.
QString dumpStatus(const QmdPropertyListImporter &importer)
{
    const QmdFileStatus status = importer.status();
    return QStringLiteral("%1 at %2:%3 (%4) %5")
        .arg(importer.errorString())
        .arg(status.line())
        .arg(status.column())
        .arg(status.reason())
        .arg(int(status.error()));
}

// What a reader over the device makes of the text: imported as a document,
// and read entry by entry as a paste reads it, one level down.
QString readingOf(const std::function<std::unique_ptr<QIODevice>()> &device)
{
    // Reads the same text twice, so the device factory is called once per reading: each reading
    // consumes its device.
    QString reading;
    {
        // The scope destroys this model and importer before the second reading, so the two
        // readings share nothing.
        QmdMemModel model(Qmd::StrDict);
        const std::unique_ptr<QIODevice> in = device();
        QmdPropertyListImporter importer(&model, in.get());
        bool ok = false;
        inRequest(model, 1, [&] { ok = importer.importIndex(QmdIndex()); }, Qmd::NoUndo);
        // Records the success flag, the resulting tree and the importer's status in one line for
        // the whole-document reading.
        reading += QStringLiteral("document %1: %2, %3\n").arg(ok).arg(dumpTree(&model), dumpStatus(importer));
    }
    const std::unique_ptr<QIODevice> in = device();
    // No model is given: this reading only parses and reports each entry through the callback.
    QmdPropertyListImporter importer(nullptr, in.get());
    QStringList entries;
    Qmd::ContainerType kind = Qmd::NoContainer;
    // Reads the entries one level below the top value, as a paste does. For each entry the
    // callback gets its id, its element or null (printed "-"), and its container type; the kind of
    // the top value goes to `kind`.
    const bool ok = importer.parseEntriesBelow(
        1,
        [&](QmdItemId id, const QmdPropertyListImporter::Element *value, Qmd::ContainerType type) {
            entries += QStringLiteral("%1 %2 %3").arg(id).arg(int(type)).arg(value ? dumpElement(*value) : "-");
        },
        &kind);
    // Both readings go into one string, so the test compares them all at once, failures included.
    return reading
           + QStringLiteral("entries %1 kind %2: %3, %4")
                 .arg(ok)
                 .arg(int(kind))
                 .arg(entries.join("; "), dumpStatus(importer));
}

} // namespace

// Each slot ending in _data supplies the rows for the test of the same name without that ending.
class TestQmdPropertyList : public QObject
{
    Q_OBJECT

private slots:
    void fileForm();
    void plainValues_data();
    void plainValues();
    void excludedAndFragments();
    void writeFailures();
    void unwritableCharacters_data();
    void unwritableCharacters();
    void notAPropertyList_data();
    void notAPropertyList();
    void damagedDictionaries_data();
    void damagedDictionaries();
    void readsIntoAnEntry();
    void strictReaderReadsAsTheGeneral_data();
    void strictReaderReadsAsTheGeneral();
};

// The form documents are stored in, byte for byte (one key per string-keyed
// dictionary, whose order is a hash order).
void TestQmdPropertyList::fileForm()
{
    // VORMA_TEST_DATA_DIR must be defined when the test is built, as the directory that holds the
    // expected file.
    QFile fixture(QStringLiteral(VORMA_TEST_DATA_DIR "/plist/format.plist"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray expected = fixture.readAll();

    // The model and its direct interface come as a pair; change() runs the edits given to it.
    DirectDocument doc;
    QmdMemModel &model = doc.model;
    QmdDirectModelInterface &d = doc.d;
    doc.change([&] {
        d.setType("Values", Qmd::IntDict);
        const QmdIndex values = d.index("Values");
        // Ten values in one call, one of each kind the writer handles. 4000000000u is past the int
        // range and reads back as a long integer ("L"), and QString("") is an empty, not a null,
        // string that reads back as "".
        model.setData(QHash<QmdItemId, QVariant>{{1, true}, {2, false}, {3, -5}, {4, 4000000000u}, {5, 1.0},
                                             {6, 0.5}, {7, 0.00001}, {8, 1.0 / 3}, {9, "a<&>b"},
                                             {10, QString("")}},
                  values);
        // An empty integer-keyed dictionary still appears in the file and reads back as [].
        d.setType(QmdItemId(11), Qmd::IntDict, values);
        d.setType(QmdItemId(12), Qmd::StrDict, values);
        d.setData("Tempo", 120, d.index(12, values));
    });
    bool ok = false;
    QCOMPARE(exportIndex(model, QmdIndex(), &ok), expected);
    QVERIFY(ok);

    QmdMemModel read(Qmd::StrDict);
    // The fixture must read back as well as match byte for byte.
    QVERIFY(importInto(read, expected));
    // Reals read back with 17 significant digits, so 0.00001 prints as r1.0000000000000001e-05 and
    // 1.0 / 3 as r0.33333333333333298. "r" marks a double and "L" a 64-bit integer.
    QCOMPARE(dumpTree(&read), QStringLiteral("{Values: [1: true, 2: false, 3: -5, 4: L4000000000, 5: r1, 6: r0.5, "
                                             "7: r1.0000000000000001e-05, 8: r0.33333333333333298, "
                                             "9: \"a<&>b\", 10: \"\", 11: [], 12: {Tempo: 120}]}"));
}

// A value written under one key, its line in the file and how it reads back.
void TestQmdPropertyList::plainValues_data()
{
    // Each row gives the value, its exact line or lines in the file, and the dump of what reads
    // back.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("true") << QVariant(true) << "<true/>" << "true";
    // Written as -2147483647 - 1 so that the literal stays an int: 2147483648 alone does not fit
    // an int, and negating it would give a wider type.
    QTest::newRow("int") << QVariant(-2147483647 - 1) << "<integer>-2147483648</integer>" << "-2147483648";
    // A uint past the int range reads back as a 64-bit integer, not as a uint.
    QTest::newRow("uint past int") << QVariant(4294967295u) << "<integer>4294967295</integer>" << "L4294967295";
    QTest::newRow("longlong") << QVariant(qlonglong(-5000000000)) << "<integer>-5000000000</integer>"
                              << "L-5000000000";
    // The largest unsigned 64-bit value reads back as unsigned ("UL"), since it fits no signed
    // type.
    QTest::newRow("ulonglong") << QVariant(qulonglong(18446744073709551615u))
                               << "<integer>18446744073709551615</integer>" << "UL18446744073709551615";
    QTest::newRow("real 1") << QVariant(1.0) << "<real>1</real>" << "r1";
    // Written in its shortest form, but read back printed with 17 significant digits.
    QTest::newRow("large real") << QVariant(1e300) << "<real>1e+300</real>" << "r1.0000000000000001e+300";
    QTest::newRow("markup") << QVariant("<a & b>") << "<string>&lt;a &amp; b&gt;</string>" << "\"<a & b>\"";
    // The carriage return is written as a reference because an XML reader turns a raw CR, and CR
    // LF, into LF. Tab and LF stay raw and survive.
    QTest::newRow("line ends") << QVariant("a\r\nb\tc\n") << "<string>a&#13;\nb\tc\n</string>" << "\"a\r\nb\tc\n\"";
    QTest::newRow("only a carriage return") << QVariant("\r") << "<string>&#13;</string>" << "\"\r\"";
    // An invalid value has no form of its own; it is written as an empty string and reads back as
    // "".
    QTest::newRow("invalid") << QVariant() << "<string></string>" << "\"\"";
    // A type the writer has no element for is written as its string form, and reads back as a
    // string.
    QTest::newRow("other type") << QVariant(QDate(2024, 1, 2)) << "<string>2024-01-02</string>"
                                << "\"2024-01-02\"";
    // U+FEFF inside a text is an ordinary character, kept wherever it stands, even next to the
    // ampersand that does become a reference.
    QTest::newRow("byte order marks") << QVariant(QStringLiteral("\uFEFFa\uFEFF\uFEFF&\uFEFF"))
                                      << QStringLiteral("<string>\uFEFFa\uFEFF\uFEFF&amp;\uFEFF</string>")
                                      << QStringLiteral("\"\uFEFFa\uFEFF\uFEFF&\uFEFF\"");
}

void TestQmdPropertyList::plainValues()
{
    QFETCH(QVariant, value);
    QFETCH(QString, line);
    QFETCH(QString, readBack);

    DirectDocument doc;
    QmdMemModel &model = doc.model;
    QmdDirectModelInterface &d = doc.d;
    doc.change([&] { d.setData("v", value); });
    const QByteArray text = exportIndex(model);
    // Index 7 is the eighth line, where the value under key "v" stands inside the root dictionary,
    // indented by eight spaces. mid() takes one line more than the expected text has newlines, so
    // "line ends", with two newlines, compares three lines.
    QCOMPARE(QString::fromUtf8(text).split('\n').mid(7, line.count('\n') + 1).join('\n'),
             QStringLiteral("        ") + line);

    QmdMemModel read(Qmd::StrDict);
    QVERIFY(importInto(read, text));
    QCOMPARE(dumpTree(&read), QStringLiteral("{v: %1}").arg(readBack));
}

void TestQmdPropertyList::excludedAndFragments()
{
    DirectDocument doc;
    QmdMemModel &model = doc.model;
    QmdDirectModelInterface &d = doc.d;
    doc.change([&] {
        d.setType("Temp", Qmd::StrDict);
        d.setData("Hits", 3, d.index("Temp"));
        d.setType("Elements", Qmd::IntDict);
        // A fresh integer-keyed dictionary hands out ids from 1, so these three get 1, 2 and 3, as
        // the loop below expects.
        d.addTypes({Qmd::StrDict, Qmd::StrDict, Qmd::StrDict}, d.index("Elements"));
        // Each element's Type equals its id, so the read-back shows which elements survived.
        for (QmdItemId id : {1, 2, 3})
            d.setData("Type", int(id), d.index(id, d.index("Elements")));
    });
    const QmdIndex elements = d.index("Elements");

    // Excluded entries go with their keys and subtrees.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QmdPropertyListExporter exporter(&model, &buffer);
    // Excluding by a single index and by a list work alike: Temp and element 2 both vanish with
    // their keys.
    exporter.excludeIndex(d.index("Temp"));
    exporter.excludeIndexes({d.index(2, elements)});
    QVERIFY(exporter.exportIndex(QmdIndex()));
    QmdMemModel read(Qmd::StrDict);
    QVERIFY(importInto(read, buffer.data()));
    QCOMPARE(dumpTree(&read), QStringLiteral("{Elements: [1: {Type: 1}, 3: {Type: 3}]}"));

    // An excluded root leaves the bare `plist`, which reads nothing.
    QBuffer empty;
    empty.open(QIODevice::WriteOnly);
    QmdPropertyListExporter excludingAll(&model, &empty);
    // Excluding the root still counts as a successful export; the file then holds only the
    // self-closed `plist`.
    excludingAll.excludeIndex(QmdIndex());
    QVERIFY(excludingAll.exportIndex(QmdIndex()));
    QVERIFY(empty.data().endsWith("\n<plist version=\"1.0\"/>"));
    // Importing the empty `plist` succeeds and leaves `read` as it was, matching the "nothing
    // under plist" row.
    QVERIFY(importInto(read, empty.data()));
    QCOMPARE(dumpTree(&read), QStringLiteral("{Elements: [1: {Type: 1}, 3: {Type: 3}]}"));

    // A fragment of chosen elements, read into the `Elements` of a scratch
    // document, keeps their ids.
    QBuffer fragment;
    fragment.open(QIODevice::WriteOnly);
    QmdPropertyListExporter writer(&model, &fragment);
    // The header, the dictionary and the footer are written by separate calls, and the header and
    // footer calls report no result here, so success is checked through hasError() afterwards.
    writer.writeHeader();
    // Only the listed elements go into the fragment's integer-keyed dictionary; they are given
    // here as 3, 1.
    writer.writeIntDict({d.index(3, elements), d.index(1, elements)});
    writer.writeFooter();
    QVERIFY(!writer.hasError());
    QVERIFY(fragment.data().endsWith("</plist>"));
    DirectDocument scratch;
    // The target of the import must exist first, so the scratch document gets an integer-keyed
    // `Elements` without an undo step.
    scratch.change([&] { scratch.d.setType("Elements", Qmd::IntDict); }, Qmd::NoUndo);
    // Read below the root, into `Elements`, the fragment keeps the ids 1 and 3 rather than
    // renumbering them.
    QVERIFY(importInto(scratch.model, fragment.data(), scratch.d.index("Elements")));
    QCOMPARE(dumpTree(&scratch.model), QStringLiteral("{Elements: [1: {Type: 1}, 3: {Type: 3}]}"));
}

// A failed export says so, so that a save can stop before it replaces
// anything.
void TestQmdPropertyList::writeFailures()
{
    DirectDocument doc;
    QmdMemModel &model = doc.model;
    QmdDirectModelInterface &d = doc.d;
    // A 200-character text makes the whole file longer than every room tried below, so each of
    // them falls short.
    doc.change([&] { d.setData("Text", QString(200, 'x')); });
    const QByteArray whole = exportIndex(model);

    // Rooms of nothing, of part of the header, and of one byte short of the whole: any refused
    // write, even the last, must make the export report failure.
    for (qint64 room : {qint64(0), qint64(40), whole.size() - qint64(1)}) {
        FullDevice device(room);
        QmdPropertyListExporter exporter(&model, &device);
        QVERIFY2(!exporter.exportIndex(QmdIndex()), qPrintable(QString::number(room)));
    }
    // Exactly the whole size succeeds, so the export writes exactly as many bytes as exportIndex()
    // returns, and no more.
    FullDevice roomy(whole.size());
    QVERIFY(QmdPropertyListExporter(&model, &roomy).exportIndex(QmdIndex()));
}

// Characters that XML 1.0 cannot hold, not even as references, and what
// stands for each once written: the vertical tab and the form feed become
// spaces, the others are left out. Their neighbours are kept as they are.
void TestQmdPropertyList::unwritableCharacters_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("written");
    // Every C0 control character except tab, LF and CR, which XML allows. Vertical tab and form
    // feed become a space, the rest vanish.
    for (ushort c = 0; c < 0x20; ++c) {
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        QTest::addRow("U+%04X", c) << QString(QChar(c)) << QString(c == '\v' || c == '\f' ? " " : "");
    }
    // U+FFFE and U+FFFF are not characters XML allows, so they vanish.
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << QString();
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << QString();
    QTest::newRow("high surrogate alone") << QString(QChar(0xD83D)) << QString();
    QTest::newRow("low surrogate alone") << QString(QChar(0xDE00)) << QString();
    // A low surrogate before a high one forms no pair, so both are dropped, as each would be
    // alone.
    QTest::newRow("surrogates the wrong way round") << QString(QChar(0xDE00)) + QChar(0xD83D) << QString();
    QTest::newRow("tab") << "\t" << "\t";
    // DEL, NEL, the replacement character and a proper surrogate pair are all allowed in XML and
    // are written unchanged.
    QTest::newRow("U+007F") << QString(QChar(0x7F)) << QString(QChar(0x7F));
    QTest::newRow("U+0085") << QString(QChar(0x85)) << QString(QChar(0x85));
    QTest::newRow("U+FFFD") << QString(QChar(0xFFFD)) << QString(QChar(0xFFFD));
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
}

// Text that came into the model past the door of the document still
// saves: the value and the key are written without what XML cannot carry.
// The door itself stores the text as the file will hold it.
void TestQmdPropertyList::unwritableCharacters()
{
    QFETCH(QString, character);
    QFETCH(QString, written);

    DirectDocument doc;
    doc.change([&] {
        // Set through the model directly, so both the key and the value hold the raw character
        // when the export runs.
        doc.model.setData(QHash<QString, QVariant>{{"k" + character, "a" + character + "b"}});
        // Set through the interface, the value is already stored without the character, as the
        // next check shows.
        doc.d.setData("door", "a" + character + "b");
    });
    QCOMPARE(doc.d.data("door").toString(), "a" + written + "b");

    bool ok = false;
    // The export must still succeed and yield a file that reads back.
    const QByteArray text = exportIndex(doc.model, QmdIndex(), &ok);
    QVERIFY(ok);
    QmdMemModel read(Qmd::StrDict);
    QVERIFY(importInto(read, text));
    QmdDirectModelInterface r;
    r.setModel(&read);
    // Sorted because a string-keyed dictionary reads back in hash order. When the character is
    // dropped, the key is just "k".
    QStringList keys = r.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"door", "k" + written}));
    QCOMPARE(r.data("k" + written).toString(), "a" + written + "b");
}

// Texts refused as a whole: nothing in the document changes.
void TestQmdPropertyList::notAPropertyList_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    // Rows with no exact message only need the reader's general parse error with any position.
    const QString parseError = QStringLiteral("^Parse error at line \\d+, column \\d+:\n.+");
    QTest::newRow("empty") << QByteArray() << parseError;
    QTest::newRow("not XML") << QByteArray("Tempo = 120") << parseError;
    // The first 90 bytes end right after `<key>ContainerType</key>`: 39 for the declaration line,
    // 21 for `plist`, 6 for `dict`, 24 for the key.
    QTest::newRow("cut short") << plist(strDict("<key>a</key><integer>1</integer>")).left(90) << parseError;
    // The document starts well, and the damage comes only at the end.
    QTest::newRow("broken after a good start")
        << plist(strDict("<key>a</key><integer>1</integer>") + "<") << parseError;
    // Only five entities are predefined in XML; without a declaration, &nbsp; is unknown.
    QTest::newRow("undeclared entity") << plist("<string>&nbsp;</string>") << parseError;
    QTest::newRow("bytes that are not UTF-8")
        << plist("<string>\xff</string>")
        << QStringLiteral("^Parse error at line 2, column 29:\nEncountered incorrectly encoded content\\.$");
    // A sequence left open by an ASCII byte, in a run of ASCII past the
    // first read, and where a read ends.
    QTest::newRow("bytes that are not UTF-8, past the first read")
        << plist("<string>" + QByteArray(70000, 'a') + "\xc3" "b</string>")
        << QStringLiteral("^Parse error at line 2, column 70029:\nEncountered incorrectly encoded content\\.$");
    // Column 131032 is 29 plus the 131003 'a's before the lone lead byte.
    QTest::newRow("bytes that are not UTF-8, at the end of a read")
        << plist("<string>" + QByteArray(131003, 'a') + "\xc3" "b</string>")
        << QStringLiteral("^Parse error at line 2, column 131032:\nEncountered incorrectly encoded content\\.$");
    // Read in parts, the reader must still see what follows the document.
    QTest::newRow("text after the document, past the first read")
        << plist("<true/>") + QByteArray(70000, ' ') + "x" << parseError;

    // Markup that QXmlStreamReader reads in more than linear time, and no
    // property list holds, is refused before the reader sees it.
    auto refused = [](int line, int column, const QString &reason) {
        // The message must match whole and name the exact position.
        return QStringLiteral("^Parse error at line %1, column %2:\n%3$").arg(line).arg(column).arg(reason);
    };
    const QString tooManyAttributes = QStringLiteral("The tag <plist> has more than 8 attributes\\.");
    // Reported at the same place for nine attributes and for 200000.
    QTest::newRow("200000 attributes in one start tag")
        << plist("").replace("<plist version=\"1.0\">", plistTag(200000)) << refused(2, 72, tooManyAttributes);
    QTest::newRow("nine attributes") << plist("").replace("<plist version=\"1.0\">", plistTag(9))
                                     << refused(2, 72, tooManyAttributes);
    // UTF-16 gives the same line and column as UTF-8, so positions count characters, not bytes.
    QTest::newRow("nine attributes in UTF-16")
        << inUtf16(plist("").replace("<plist version=\"1.0\">", plistTag(9))) << refused(2, 72, tooManyAttributes);
    const QString declares = QStringLiteral("The document type declares markup of its own, which no property list does\\.");
    QTest::newRow("an entity of 4000 characters used 250000 times")
        << plistWithDocType(strDict("<key>a</key><string>" + QByteArray("&e;").repeated(250000) + "</string>"),
                            "<!DOCTYPE plist [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>")
        << refused(2, 16, declares);
    QTest::newRow("default attributes for every key")
        << plistWithDocType(strDict("<key>a</key><true/>"), "<!DOCTYPE plist [<!ATTLIST key a CDATA \"x\">]>")
        << refused(2, 16, declares);
    // Column 34 is the '[' after the quoted system identifier: the '[' inside "a[b].dtd" is text
    // in quotes, not the start of the subset.
    QTest::newRow("an external entity")
        << plistWithDocType("<string>&e;</string>",
                            "<!DOCTYPE plist SYSTEM \"a[b].dtd\" [<!ENTITY e SYSTEM \"/etc/hostname\">]>")
        << refused(2, 34, declares);
    const QString notDefined = QStringLiteral("The entity &nbsp; is not defined\\.");
    QTest::newRow("an undefined entity under the document type line")
        << plistWithDocType("<string>a&nbsp;b</string>") << refused(3, 30, notDefined);
    // Column 16 is the '&' right after `<plist version="`; attribute values are checked as well as
    // text.
    QTest::newRow("an undefined entity in an attribute")
        << plistWithDocType("").replace("<plist version=\"1.0\"", "<plist version=\"&nbsp;\"")
        << refused(3, 16, notDefined);
    // A name that never ends is shown by its first 64 characters and an ellipsis, and the whole
    // text is still refused at the '&'.
    QTest::newRow("an entity name without end")
        << plistWithDocType("<string>&" + QByteArray(100000, 'n') + "</string>")
        << refused(3, 29, QStringLiteral("The entity &n{64}\u2026 is not defined\\."));
    // What no encoding decodes, and what may not stand in XML, in place of
    // 'X': refused where it stands, never read as something else.
    const QString undecodable = QStringLiteral("Encountered incorrectly encoded content\\.");
    // In the UTF-16 form, 'X' is the two bytes 'X' and NUL; each row below replaces or cuts them
    // at column 30, after `<plist version="1.0"><string>a`.
    const QByteArray inUtf16X = inUtf16(plist("<string>aXb</string>"));
    QTest::newRow("a lone high surrogate in UTF-16")
        << QByteArray(inUtf16X).replace(QByteArray("X\0", 2), QByteArray("\x00\xd8", 2)) << refused(2, 30, undecodable);
    QTest::newRow("a lone low surrogate in UTF-16")
        << QByteArray(inUtf16X).replace(QByteArray("X\0", 2), QByteArray("\x00\xdc", 2)) << refused(2, 30, undecodable);
    // The text ends after the first half of a pair, with no second half to complete it.
    QTest::newRow("a high surrogate ending UTF-16")
        << QByteArray(inUtf16X).left(inUtf16X.indexOf(QByteArray("X\0", 2))) + QByteArray("\x00\xd8", 2)
        << refused(2, 30, undecodable);
    // Puts the given bytes after 'a' in a string and declares the named encoding. Each row's bytes
    // are ones that the row's name says this encoding does not hold.
    auto declared = [](const char *encoding, const QByteArray &bytes) {
        return QByteArray(plist("<string>a" + bytes + "</string>"))
            .replace("encoding=\"UTF-8\"", "encoding=\"" + QByteArray(encoding) + "\"");
    };
    QTest::newRow("bytes that are not Shift_JIS") << declared("Shift_JIS", "\x85\x40") << refused(2, 30, undecodable);
    QTest::newRow("bytes that are not EUC-JP") << declared("EUC-JP", "\xa9\xa1") << refused(2, 30, undecodable);
    QTest::newRow("bytes that are not Big5") << declared("Big5", "\xa1\x20") << refused(2, 30, undecodable);
    // Read as what it declares, the declaration itself would read otherwise.
    const QString notDeclared = QStringLiteral("The file declares the encoding %1, but its bytes are not in that encoding\\.");
    QTest::newRow("bytes that are not the UTF-16 declared")
        << longDeclaration("<true/>", "UTF-16", 1) << refused(1, 0, notDeclared.arg("UTF-16"));
    QTest::newRow("bytes that are not the UTF-16 declared, 70 KB on")
        << longDeclaration("<true/>", "UTF-16") << refused(1, 0, notDeclared.arg("UTF-16"));
    // Each octal escape takes at most three digits, so "\0001" is NUL then '1', and in "-\08" the
    // escape is just \0, since 8 is not an octal digit. The 12 bytes of "UTF-16" become the 10 of
    // "UTF-8".
    QTest::newRow("UTF-16 that is not the UTF-8 declared")
        << QByteArray(inUtf16(plist("<true/>"))).replace(QByteArray("U\0T\0F\0-\0001\0006\0", 12), QByteArray("U\0T\0F\0-\08\0", 10))
        << refused(1, 0, notDeclared.arg("UTF-8"));
    // EBCDIC, read as UTF-8, was refused for a missing start tag.
    QTest::newRow("EBCDIC")
        << QByteArray::fromHex("4c6fa7949340a58599a28996957e7ff14bf07f4085958396848995877e7fc9c2d4f0f3f77f6f6e254c979389"
                               "a2a340a58599a28996957e7ff14bf07f6e4ca399a485616e4c61979389a2a36e")
        << refused(1, 0, QStringLiteral("The file is in EBCDIC, an encoding this program does not read\\."));
    // Names from the text, quoted whole, made messages a box took minutes
    // to lay out: quoted, they keep their start and end.
    QTest::newRow("an encoding name of 1 MB")
        << longDeclaration("<true/>", QByteArray(1 << 20, 'x'), 1)
        << QStringLiteral("^Parse error at line 1, column \\d+:\nEncoding x{91}\u2026x{84} is unsupported$");
    // Shortened the same way: 99 characters, an ellipsis and 94 more, here in the message about
    // the declared encoding.
    QTest::newRow("an encoding name of 1 MB, known but not the bytes'")
        << longDeclaration("<true/>", "U" + QByteArray(1 << 20, '-') + "TF-16", 1)
        << refused(1, 0, notDeclared.arg(QStringLiteral("U-{99}\u2026-{94}TF-16")));
    // A raw control character is refused, and named by its code point.
    QTest::newRow("a raw control character") << plist("<string>a\x0b</string>")
                                             << refused(2, 31, QStringLiteral("Unexpected character U\\+000B\\."));
    // Control characters are refused even inside a comment.
    QTest::newRow("a raw control character in a comment")
        << plist("<!-- \x1b -->") << refused(2, 27, QStringLiteral("Unexpected character U\\+001B\\."));
    // Well-formed XML, but with a root other than `plist`.
    QTest::newRow("other root") << QByteArray("<dict><key>a</key></dict>")
                                << QStringLiteral("^The file is not a plist file\\.$");
    // A `plist` of a version other than 1.0 is refused with its own message.
    QTest::newRow("other version") << QByteArray("<plist version=\"2.0\"><true/></plist>")
                                   << QStringLiteral("^The file is not a plist version 1\\.0 file\\.$");

    // Arrays and dictionaries, counted together, nest at most MaxDepth
    // deep, and a plain value holds only text: a reader that recursed once
    // per level would die of the deepest of these.
    const int over = QmdPropertyListImporter::MaxDepth + 1;
    const int deep = 100000;
    const QString tooDeep = QStringLiteral("^Arrays and dictionaries nest deeper than 256 levels\\.$");
    auto holding = [](const char *value, const char *element) {
        return QStringLiteral("^The value <%1> holds the element <%2>, where only text may stand\\.$")
            .arg(QLatin1String(value), QLatin1String(element));
    };
    // MaxDepth + 1 dictionaries, each holding the next under key "a".
    QTest::newRow("dictionaries") << plist(nested(over, "dict", InStrDict)) << tooDeep;
    QTest::newRow("arrays") << plist(nested(over, "array")) << tooDeep;
    // The outer dictionary counts as a level, so MaxDepth arrays inside it reach the depth of the
    // other rows.
    QTest::newRow("arrays in a dictionary") << plist(strDict("<key>a</key>" + nested(over - 1, "array"))) << tooDeep;
    QTest::newRow("dictionaries and arrays by turns") << plist(nested(over, "dict", InStrDict, "", "array"))
                                                      << tooDeep;
    QTest::newRow("100000 arrays") << plist(nested(deep, "array")) << tooDeep;
    QTest::newRow("100000 dictionaries and arrays by turns")
        << plist(nested(deep, "dict", InStrDict, "", "array")) << tooDeep;
    // Two levels are enough: a string may hold only text.
    QTest::newRow("a string holding a string") << plist(nested(2, "string")) << holding("string", "string");
    // The long name is shown by its first 100 and last 99 characters.
    QTest::newRow("a string holding an element named with 4000 characters")
        << plist("<string><" + QByteArray(4000, 'n') + "/></string>")
        << QStringLiteral("^The value <string> holds the element <n{100}\u2026n{99}>, where only text may stand\\.$");
    QTest::newRow("an element named with 4000 characters holding an element")
        << plist("<" + QByteArray(4000, 'n') + "><x/></" + QByteArray(4000, 'n') + ">")
        << QStringLiteral("^The value <n{100}\u2026n{99}> holds the element <x>, where only text may stand\\.$");
    QTest::newRow("a text around an element")
        << plist(strDict("<key>n</key><string>a<b>b</b>c</string>")) << holding("string", "b");
    QTest::newRow("a value in an array holding an element")
        << plist(strDict("<key>a</key><array><true><x/></true></array>")) << holding("true", "x");
    // Any value element other than a dictionary or an array, even one the format does not know,
    // may hold only text, alone or inside a dictionary.
    for (const char *value : {"string", "key", "integer", "data", "unknown"}) {
        QTest::addRow("100000 of <%s>", value) << plist(nested(deep, value)) << holding(value, value);
        QTest::addRow("100000 of <%s> in a dictionary", value)
            << plist(strDict("<key>a</key>" + nested(deep, value))) << holding(value, value);
    }
}

void TestQmdPropertyList::notAPropertyList()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    DirectDocument doc;
    QmdMemModel &model = doc.model;
    QmdDirectModelInterface &d = doc.d;
    // A known state to compare with afterwards: a refused text must leave exactly {Tempo: 90}.
    doc.change([&] { d.setData("Tempo", 90); });
    // Started after the setup, so it logs only what the import itself signals.
    ModelSignalLog log(&model);

    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    QmdPropertyListImporter importer(&model, &buffer);
    // The importer logs its error as a debug message; that message is expected and kept out of the
    // test output.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(message));
    // parse() alone refuses the text, and errorString() then matches the row's message.
    QVERIFY(!importer.parse());
    QVERIFY(QRegularExpression(message).match(importer.errorString()).hasMatch());
    // Importing after a failed parse also fails, and changes nothing: no signals, same tree.
    QVERIFY(!importer.importIndex(QmdIndex()));
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(dumpTree(&model), QStringLiteral("{Tempo: 90}"));
}

// The value under `plist` read into a document holding {old: 1}.
void TestQmdPropertyList::damagedDictionaries_data()
{
    // Each row gives the text, the document dump after import, and the debug messages the import
    // logs.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("messages");
    const QByteArray one = "<key>a</key><integer>1</integer>";

    // Neither the version attribute nor the document type line is required to read.
    QTest::newRow("no version, no doctype") << "<plist>" + strDict(one) + "</plist>" << "{a: 1}" << QStringList();
    QTest::newRow("nothing under plist") << plist("") << "{old: 1}" << QStringList();
    // Only the first value under `plist` is read; it replaces the root with the plain value 5.
    QTest::newRow("later values ignored") << plist("<integer>5</integer>" + strDict(one)) << "5" << QStringList();
    // The kind may come after entries, and the entries are still read as integer keys.
    QTest::newRow("kind named last")
        << plist("<dict><key>7</key><integer>1</integer><key>ContainerType</key><string>IntDict</string></dict>")
        << "[7: 1]" << QStringList();
    // Of two kinds named, the first one wins.
    QTest::newRow("kind named twice") << plist("<dict>" + one + "<key>ContainerType</key><string>StrDict</string>"
                                               "<key>ContainerType</key><string>IntDict</string></dict>")
                                      << "{a: 1}" << QStringList();
    // A dictionary with no kind, or with an unknown kind, changes nothing and logs a message.
    QTest::newRow("no kind") << plist("<dict>" + one + "</dict>") << "{old: 1}"
                             << QStringList{"TODO: handle ContainerType error"};
    QTest::newRow("unknown kind")
        << plist("<dict><key>ContainerType</key><string>List</string></dict>") << "{old: 1}"
        << QStringList{"TODO: handle ContainerType error"};
    // A nested dictionary without a kind leaves its key present with no value ("~"), while its
    // siblings are read.
    QTest::newRow("nested dictionary without kind") << plist(strDict("<key>n</key><dict>" + one + "</dict>" + one))
                                                    << "{a: 1, n: ~}"
                                                    << QStringList{"TODO: handle ContainerType error"};
    // Arrays, dates and data are not read as values: their keys remain, with no value.
    QTest::newRow("arrays, dates, data") << plist(strDict("<key>a</key><array><string>x</string></array>"
                                                          "<key>d</key><date>2024-01-01T00:00:00Z</date>"
                                                          "<key>b</key><data>AAE=</data>"))
                                         << "{a: ~, b: ~, d: ~}" << QStringList();
    QTest::newRow("key without value") << plist(strDict(one + "<key>z</key>")) << "{a: 1, z: ~}" << QStringList();
    // Neither x nor y keeps a value: the second key is refused and the value after it has no key.
    QTest::newRow("two keys in a row") << plist(strDict("<key>x</key><key>y</key><integer>1</integer>" + one))
                                       << "{a: 1}"
                                       << QStringList{"TODO: handle twos idList in a row error",
                                                      "TODO: handle key MISSING error"};
    QTest::newRow("value without key") << plist(strDict("<integer>7</integer>" + one)) << "{a: 1}"
                                       << QStringList{"TODO: handle key MISSING error"};
    QTest::newRow("empty key") << plist(strDict("<key></key><integer>7</integer>" + one)) << "{a: 1}"
                               << QStringList{"TODO: handle key INVALID error", "TODO: handle key MISSING error"};
    // Of two entries with the same key, the last one read wins, whether it is a value or a
    // dictionary.
    QTest::newRow("same key twice, value last")
        << plist(strDict("<key>a</key>" + strDict("") + "<key>a</key><integer>3</integer>")) << "{a: 3}"
        << QStringList();
    QTest::newRow("same key twice, dictionary last")
        << plist(strDict("<key>a</key><integer>3</integer><key>a</key>" + intDict("<key>4</key><true/>")))
        << "{a: [4: true]}" << QStringList();
    // An id that is no valid id must not be taken for the root.
    QTest::newRow("bad item ids")
        << plist(intDict("<key>7</key><integer>1</integer><key>abc</key><integer>2</integer>"
                         "<key>0</key><integer>3</integer><key>4294967296</key>" + strDict("") +
                         "<key>-1</key><integer>4</integer><key>0x10</key><integer>5</integer>"))
        << "[7: 1]" << QStringList{"QmdPropertyListImporter: skipping the entry with the item id abc",
                                   "QmdPropertyListImporter: skipping the entry with the item id 0",
                                   "QmdPropertyListImporter: skipping the entry with the item id 4294967296",
                                   "QmdPropertyListImporter: skipping the entry with the item id -1",
                                   "QmdPropertyListImporter: skipping the entry with the item id 0x10"};
    // A 64-bit integer reads as "L". A malformed or overflowing integer reads as 0, a malformed
    // real reads as 0.0, and "nan" is kept as NaN.
    QTest::newRow("numbers") << plist(strDict("<key>big</key><integer>4294967296</integer>"
                                              "<key>bad</key><integer>12a</integer>"
                                              "<key>huge</key><integer>99999999999999999999</integer>"
                                              "<key>r</key><real>2</real><key>rbad</key><real>x</real>"
                                              "<key>nan</key><real>nan</real>"))
                             << "{bad: 0, big: L4294967296, huge: 0, nan: rnan, r: r2, rbad: r0}" << QStringList();
    // A self-closed string is empty; CDATA gives its text as is, and comments and processing
    // instructions inside a text are dropped.
    QTest::newRow("texts") << plist(strDict("<key>e</key><string/><key>c</key><string><![CDATA[<x>]]></string>"
                                            "<key>n</key><string>a<!-- note -->b<?pi?>c</string>"))
                           << "{c: \"<x>\", e: \"\", n: \"abc\"}" << QStringList();
    const int limit = QmdPropertyListImporter::MaxDepth;
    // The outer dictionary plus limit - 1 levels makes exactly the limit, which is accepted. The
    // arrays read as no value, and each dictionary holds the next under "a" down to 1.
    QTest::newRow("arrays and dictionaries at the limit")
        << plist(strDict("<key>a</key>" + nested(limit - 1, "array") + "<key>b</key>"
                         + nested(limit - 1, "dict", InStrDict, "<integer>1</integer>")))
        << "{a: ~, b: " + QString("{a: ").repeated(limit - 1) + "1" + QString("}").repeated(limit - 1) + "}"
        << QStringList();
    // Content after the first value, however deep or wrongly nested, is neither read nor refused.
    QTest::newRow("later values ignored, however deep")
        << plist("<integer>5</integer>" + nested(100000, "array") + nested(100000, "string")) << "5" << QStringList();
    QTest::newRow("other elements are no value") << plist(strDict("<key>a</key><float>1</float>")) << "{a: ~}"
                                                  << QStringList();

    // What the scan before the XML reader passes: markup, and look-alikes of
    // refused markup where they are only text.
    QTest::newRow("markup in comments, instructions, sections and quotes")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//x//EN\" \"http://x/[y]>.dtd\">\n"
           "<!-- <dict a='1' b='2' c='3' d='4' e='5' f='6' g='7' h='8' i='9'> &nbsp; <!DOCTYPE x [ -->\n"
           "<?note a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 &nbsp; > ?>\n"
           "<plist version='1.0' note=\"a>b=c=d=e=f=g=h=i=j &amp; [\">"
               + strDict("<key>s</key><string><![CDATA[&nbsp; a=b=c=d=e=f=g=h=i=j <!DOCTYPE x [ ]]]>"
                         "&lt;&#65;&#x42;&amp;&apos;&quot;&gt;</string>")
               + "</plist>"
        << "{s: \"&nbsp; a=b=c=d=e=f=g=h=i=j <!DOCTYPE x [ ]<AB&'\">\"}" << QStringList();
    QTest::newRow("near ends of comments, sections and instructions")
        << plist(strDict("<key>s</key><string><!-- a->b - > -->x<![CDATA[a]b]]c]>]]]>y<?pi a?b ?" "? >c?" "?>z</string>"))
        << "{s: \"xa]b]]c]>]yz\"}" << QStringList();
    // Eight attributes, the most allowed, with no version among them.
    QTest::newRow("eight attributes") << plistTag(8) + strDict(one) + "</plist>" << "{a: 1}" << QStringList();
    QTest::newRow("UTF-16 with byte order mark")
        << inUtf16(plist(strDict("<key>\xc3\xa9</key><string>\xe2\x82\xac</string>"))) << "{\u00e9: \"\u20ac\"}"
        << QStringList();
    // Wherever the declaration ends, the text is read as it declares.
    const QByteArray key = "<key>\xc3\xa9</key><true/>";
    QTest::newRow("a declaration of 70 KB, UTF-8") << longDeclaration(strDict(key), "UTF-8") << "{\u00e9: true}"
                                                   << QStringList();
    // The key's byte E9 is read under ISO-8859-1 because the late declaration names it.
    QTest::newRow("a declaration of 70 KB, ISO-8859-1")
        << longDeclaration(strDict("<key>\xe9</key><true/>"), "ISO-8859-1") << "{\u00e9: true}" << QStringList();
    QTest::newRow("a declaration of 70 KB, UTF-16")
        << inUtf16(longDeclaration(strDict(key), "UTF-8")) << "{\u00e9: true}" << QStringList();
    // No version attribute and no newline after the declaration: the declared encoding still
    // applies.
    QTest::newRow("declared ISO-8859-1")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist>" + strDict("<key>\xe9</key><true/>") + "</plist>"
        << "{\u00e9: true}" << QStringList();
    QTest::newRow("declared Shift_JIS")
        << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><plist>" + strDict("<key>\x82\xa0</key><true/>") + "</plist>"
        << "{\u3042: true}" << QStringList();
    QTest::newRow("a pair of surrogates in UTF-16")
        << inUtf16(plist(strDict("<key>\xf0\x9d\x84\x9e</key><true/>"))) << "{\U0001D11E: true}" << QStringList();
    // Each piece is 11 bytes: two for é, five for &amp;, three for € and one for '>'. 20000 pieces
    // make 220000 bytes in one text, so the reference and the multi-byte characters are certain to
    // span read boundaries.
    const QByteArray pieces = QByteArray("\xc3\xa9&amp;\xe2\x82\xac>").repeated(20000);
    QTest::newRow("a text longer than one read")
        << plist(strDict("<key>t</key><string>" + pieces + "</string>"))
        << "{t: \"" + QString::fromUtf8(pieces).replace("&amp;", "&") + "\"}" << QStringList();
}

void TestQmdPropertyList::damagedDictionaries()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, document);
    QFETCH(QStringList, messages);
    DirectDocument doc;
    QmdMemModel &model = doc.model;
    QmdDirectModelInterface &d = doc.d;
    // The old content is the starting point of every row: rows that read nothing leave {old: 1}.
    doc.change([&] { d.setData("old", 1); });
    // Each expected debug message is declared beforehand; one that never comes fails the test.
    for (const QString &message : qAsConst(messages))
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    // Damage inside the value does not fail the import: it succeeds and the dump shows what was
    // kept.
    QVERIFY(importInto(model, value));
    QCOMPARE(dumpTree(&model), document);
}

// Read below the root, a value replaces just that entry, and what is read
// can be written again unchanged.
void TestQmdPropertyList::readsIntoAnEntry()
{
    DirectDocument doc;
    QmdMemModel &model = doc.model;
    QmdDirectModelInterface &d = doc.d;
    doc.change([&] {
        d.setData("keep", 1);
        d.setData("slot", 2);
    });
    // Read into "slot", the dictionary replaces only that entry's value; "keep" is untouched.
    QVERIFY(importInto(model, plist(strDict("<key>a</key>" + intDict("<key>3</key><real>0.25</real>"))),
                       d.index("slot")));
    QCOMPARE(dumpTree(&model), QStringLiteral("{keep: 1, slot: {a: [3: r0.25]}}"));
    // A plain value read into an entry replaces whatever that entry held.
    QVERIFY(importInto(model, plist("<string>s</string>"), d.index("keep")));
    QCOMPARE(dumpTree(&model), QStringLiteral("{keep: \"s\", slot: {a: [3: r0.25]}}"));

    QmdMemModel copy(Qmd::StrDict);
    // What was read below the root writes out and reads back into an identical tree.
    QVERIFY(importInto(copy, exportIndex(model)));
    QCOMPARE(dumpTree(&copy), dumpTree(&model));

    // The levels above the entry count: a text as deep as a file may be,
    // read one level down, would make a document that no file can hold.
    const QByteArray deepest = plist(nested(QmdPropertyListImporter::MaxDepth, "dict", InStrDict));
    QTest::ignoreMessage(QtDebugMsg, "Arrays and dictionaries nest deeper than 256 levels.");
    // Refused with the depth message, and the document is unchanged, as the next check shows.
    QVERIFY(!importInto(model, deepest, d.index("keep")));
    QCOMPARE(dumpTree(&model), QStringLiteral("{keep: \"s\", slot: {a: [3: r0.25]}}"));
    // At the root, the same text fits, and once read it can be written and read again.
    QVERIFY(importInto(copy, deepest));
    QVERIFY(importInto(model, exportIndex(copy)));
}

// Text in the writer's own form, read from memory, is read by a reader of that
// form only: whatever it takes must read exactly as the general reader reads
// it, and whatever else it must leave to that reader, refusals included.
void TestQmdPropertyList::strictReaderReadsAsTheGeneral_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("strict");

    DirectDocument doc;
    QmdDirectModelInterface &d = doc.d;
    doc.change([&] {
        d.setType("Elements", Qmd::IntDict);
        const QmdIndex elements = d.index("Elements");
        // Two elements, given in the order 7, 3, each with every kind of value the writer
        // produces.
        for (QmdItemId id : {7u, 3u}) {
            d.setType(id, Qmd::StrDict, elements);
            const QmdIndex element = d.index(id, elements);
            // Quotes, é, €, a character outside the BMP, markup, CR LF, a tab and an apostrophe:
            // each needs escaping, a reference or several bytes.
            d.setData("Notes", QString::fromUtf8("C3 \"\u00e9\u20ac\U0001F3B5\" <a & b>\r\n\tx'"), element);
            d.setData("Weight", 0.25, element);
            d.setData("Count", -3, element);
            d.setData("On", true, element);
            d.setData("Off", false, element);
            d.setData("Empty", QString(""), element);
            d.setType("Arcs", Qmd::IntDict, element);
            doc.model.setData(QHash<QmdItemId, QVariant>{{1, 1}, {2, "x"}}, d.index("Arcs", element));
        }
    });
    // Only `Elements` is exported, so the top value of the file is an integer-keyed dictionary.
    const QByteArray written = exportIndex(doc.model, d.index("Elements"));
    QByteArray flat = written;
    // Each pass removes the spaces after one newline and searches again from the start. Every pass
    // removes at least one space, so the loop ends; "\n    <dict>" becomes "\n<dict>".
    for (int from = flat.indexOf("\n "); from >= 0; from = flat.indexOf("\n ")) {
        int to = from + 1;
        // Stays in range because the text ends with "</plist>", never with a space.
        while (flat.at(to) == ' ')
            ++to;
        flat.remove(from + 1, to - from - 1);
    }
    QTest::newRow("as written") << written << true;
    QTest::newRow("without indentation") << flat << true;
    // Each four-space step becomes a tab and a newline, giving blank lines and tabs between
    // elements.
    QTest::newRow("tabs and blank lines") << QByteArray(written).replace("    ", "\t\n") << true;
    QTest::newRow("without the document type line") << plist(intDict("<key>1</key>" + strDict(""))) << true;
    QTest::newRow("no value") << plist("") << true;
    // The 20 bytes after the start of "<plist" are `<plist version="1.0"`, so "/>" turns `plist`
    // into an empty element.
    QTest::newRow("an empty plist") << QByteArray(written.left(written.indexOf("<plist") + 20) + "/>") << true;
    QTest::newRow("a plain value") << plist("<integer>5</integer>") << true;
    // Predefined entities and character references, including leading zeros and the highest code
    // point.
    QTest::newRow("references")
        << plist(strDict("<key>a&amp;</key>"
                         "<string>&lt;&gt;&amp;&apos;&quot;&#13;&#x41;&#128512;&#x10FFFF;&#0009;</string>"))
        << true;
    // Damage the strict reader accepts, as long as it reads the result exactly as the general
    // reader does.
    QTest::newRow("damage inside dictionaries")
        << plist(intDict("<key>0</key><true/><key>x</key><true/><key>2</key><key>3</key><dict></dict><key>4</key>"))
        << true;
    QTest::newRow("a key without value at the end") << plist(intDict("<key>1</key>")) << true;
    QTest::newRow("empty and self-closed texts")
        << plist(strDict("<key></key><string/><key>b</key><string></string><key>c</key><true></true>")) << true;
    // A single 3,000,000-byte text.
    QTest::newRow("a huge value") << plist(strDict("<key>a</key><string>" + QByteArray(3000000, 'v') + "</string>"))
                                  << true;
    // The strict reader accepts this depth, and readingOf(), reading one level down, must still
    // agree with the general reader there.
    QTest::newRow("as deep as a file may be, one level too deep for a paste")
        << plist(nested(QmdPropertyListImporter::MaxDepth, "dict", InStrDict)) << true;
    QTest::newRow("trailing white space") << plist("<true/>") + " \n\t" << true;
    QTest::newRow("byte order marks in texts")
        << plist(strDict("<key>k\xef\xbb\xbf</key><string>\xef\xbb\xbfx&amp;\xef\xbb\xbf\xef\xbb\xbfy</string>"
                         "<key>\xef\xbb\xbf</key><true/>"))
        << true;

    // Rows from here on are ones the strict reader declines, leaving them to the general reader.
    QTest::newRow("one level deeper") << plist(nested(QmdPropertyListImporter::MaxDepth + 1, "dict", InStrDict))
                                      << false;
    QTest::newRow("cut short") << written.left(written.size() / 2) << false;
    // The cut falls after "<int", inside the start tag.
    QTest::newRow("cut inside a tag") << written.left(written.indexOf("<integer>") + 4) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("a comment") << plist(strDict("<!-- c --><key>a</key><true/>")) << false;
    QTest::newRow("a comment in a text") << plist(strDict("<key>a</key><string>x<!-- c -->y</string>")) << false;
    QTest::newRow("CDATA") << plist(strDict("<key>a</key><string><![CDATA[<&>]]></string>")) << false;
    QTest::newRow("a processing instruction") << plist(strDict("<?pi x?><key>a</key><true/>")) << false;
    // A byte order mark before the declaration is not the writer's form.
    QTest::newRow("a byte order mark") << "\xef\xbb\xbf" + plist("<true/>") << false;
    QTest::newRow("UTF-16") << inUtf16(plist("<string>a</string>")) << false;
    QTest::newRow("no XML declaration") << QByteArray("<plist version=\"1.0\"><true/></plist>") << false;
    QTest::newRow("an attribute") << plist("<dict a=\"1\"><key>ContainerType</key><string>StrDict</string></dict>")
                                  << false;
    QTest::newRow("space in tags") << plist(strDict("<key >a</key ><true />")) << false;
    QTest::newRow("an unknown element") << plist(strDict("<key>a</key><data>AAA=</data>")) << false;
    QTest::newRow("an array") << plist(strDict("<key>a</key><array><true/></array>")) << false;
    QTest::newRow("a self-closed dictionary") << plist(strDict("<key>a</key><dict/>")) << false;
    QTest::newRow("an element in a text") << plist(strDict("<key>a</key><string>x<b/>y</string>")) << false;
    QTest::newRow("a mismatched end tag") << plist(strDict("<key>a</key><string>x</integer>")) << false;
    QTest::newRow("a second value") << plist("<true/><false/>") << false;
    QTest::newRow("text between elements") << plist(strDict("x<key>a</key><true/>")) << false;
    QTest::newRow("text after the document") << plist("<true/>") + "x" << false;
    // A raw CR needs XML line-end handling, so the strict reader leaves it to the general one.
    QTest::newRow("a carriage return") << plist(strDict("<key>a</key><string>x\ry</string>")) << false;
    QTest::newRow("CR LF between elements") << QByteArray(written).replace("\n", "\r\n") << false;
    // "]]>" may not stand raw in text.
    QTest::newRow("a raw '>'") << plist(strDict("<key>a</key><string>]]></string>")) << false;
    QTest::newRow("an undefined entity") << plist(strDict("<key>a</key><string>&nbsp;</string>")) << false;
    QTest::newRow("a reference without ';'") << plist(strDict("<key>a</key><string>&amp</string>")) << false;
    // NUL, a surrogate, U+FFFE, a code point past the last, an uppercase X, empty digits, an
    // overflowing number and a sign: each row puts one such reference in a text.
    for (const char *reference : {"&#0;", "&#xD800;", "&#xFFFE;", "&#x110000;", "&#X41;", "&#;", "&#x;",
                                  "&#99999999999;", "&#-1;"})
        QTest::addRow("the reference %s", reference)
            << plist(strDict("<key>a</key><string>" + QByteArray(reference) + "</string>")) << false;
    // QByteArray(1, '\0') because a "\0" literal would convert as an empty C string. Each run
    // stands between 'a' and 'b', and its row is named by its hex.
    const QByteArray byteRuns[] = {"\xff", "\xc3", "\xc0\xa0", "\xed\xa0\x80", "\xef\xbf\xbe", "\xc2\x85",
                                   "\xef\xbf\xbd", "\xf4\x90\x80\x80", "\x01", QByteArray(1, '\0')};
    for (const QByteArray &bytes : byteRuns)
        QTest::addRow("the bytes %s", bytes.toHex().constData())
            << plist(strDict("<key>a</key><string>a" + bytes + "b</string>")) << false;
}

void TestQmdPropertyList::strictReaderReadsAsTheGeneral()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, strict);
    // The strict reader alone must accept exactly the rows marked strict, at the depth a file may
    // have.
    QCOMPARE(QmdStrictPropertyListReader(text).accepts(QmdPropertyListImporter::MaxDepth), strict);

    // All messages are discarded while the two readings run, since refusals log; the previous
    // handler is restored afterwards.
    const auto messages = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The same bytes through a ByteStream are the reference reading; the QBuffer reading below is
    // the one read from memory.
    const QString general = readingOf([&] { return std::make_unique<ByteStream>(text); });
    const QString read = readingOf([&] {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(text);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    });
    qInstallMessageHandler(messages);
    // Whole documents, entries, success flags and error positions must be identical.
    QCOMPARE(read, general);
}

// Builds a main() without a GUI application; the included moc file is needed because Q_OBJECT
// classes are declared in this file.
QTEST_GUILESS_MAIN(TestQmdPropertyList)
#include "tst_qmdpropertylist.moc"
