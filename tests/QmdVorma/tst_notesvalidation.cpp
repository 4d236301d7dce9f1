/*
 * Tests NotesParser's checking of notes text: the spans it records for each list, keyed by
 * position in the QString's UTF-16 units, the most notes one arrival of a text plays, the bounds
 * on text length and group nesting, and how unitTestNotes reports. Most slots pair a _data table
 * with a checker that renders the token map as one string and compares it. Two helpers turn a map
 * into that string and measure group depth in a parsed tree. main also serves as the child process
 * for the mismatch test, so it checks for its flag before QTest sees argv.
 */
#include "QmdVorma/antlr/NotesParser.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

// Validation of notes text for the notes editor: the spans of the lists, in
// positions of the text as the editor counts them, and safety on any text.
class TstNotesValidation : public QObject
{
    Q_OBJECT

private:
    // Renders each entry as position:(length,kind). For example, a DurationListToken at 100 with
    // length 1 becomes "100:(1,3)". The expected strings list entries by ascending position, so
    // the comparisons rely on the map iterating in key order.
    static QString spans(const NotesParser::NotesTokenMap &map)
    {
        QStringList parts;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << QStringLiteral("%1:(%2,%3)").arg(it.key()).arg(it.value().first).arg(it.value().second);
        return parts.join(QLatin1Char(' '));
    }

    // How deeply groups nest in the syntax tree of text.
    static int groupNesting(const QString &text)
    {
        int deepest = 0;
        // The walk calls itself, which is why it is a std::function rather than a plain lambda.
        // Depth rises only when a child is a sequential, parallel or random node. The root counts
        // as depth 0 whatever its type.
        std::function<void(const NotesSyntaxNode &, int)> walk = [&](const NotesSyntaxNode &node, int depth) {
            deepest = qMax(deepest, depth);
            for (int i = 0; i < node.childCount(); ++i) {
                const NotesSyntaxNode child = node.child(i);
                const bool group = child.type() == NotesSyntaxNode::AstSequentialNode
                                   || child.type() == NotesSyntaxNode::AstParallelNode
                                   || child.type() == NotesSyntaxNode::AstRandomNode;
                walk(child, depth + (group ? 1 : 0));
            }
        };
        // The ok flag is ignored, so a tree from a failed parse is still measured. If the callback
        // never runs, the result stays 0.
        NotesParser::parseNotes(text, [&](bool, const NotesSyntaxNode &root) { walk(root, 0); });
        return deepest;
    }

private slots:
    void validateNotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("spans");

        QTest::newRow("empty") << "" << true << "";
        // Three spans: the pitch "C3" at 0 with length 2 and kind 1, the velocity "96" at 3 with
        // kind 2, and the duration "100%" at 6 with length 4 and kind 3.
        QTest::newRow("three lists") << "C3:96:100%" << true << "0:(2,1) 3:(2,2) 6:(4,3)";
        QTest::newRow("list spans comma and spaces") << "C3 , E3" << true << "0:(7,1)";
        // The comment stays inside the pitch list. "C3, // x\nE3" is 2+1+1+4+1+2 = 11 positions
        // long, so the velocity after ':' starts at 12.
        QTest::newRow("comment inside a list") << "C3, // x\nE3:96" << true << "0:(11,1) 12:(2,2)";
        // The empty velocity between the two colons gets no span. The duration "1" sits at 9.
        QTest::newRow("notes in groups") << "[C3 (E3::1)]" << true << "1:(2,1) 5:(2,1) 9:(1,3)";
        QTest::newRow("lexical error between notes") << "C3 X E3" << false << "0:(2,1) 5:(2,1)";
        // A list the parser expects but never finds is recorded under key -1 with length 0.
        QTest::newRow("missing duration list") << "C3:96:" << false << "-1:(0,3) 0:(2,1) 3:(2,2)";
        QTest::newRow("error item inside a list") << "C3,,E3" << false << "0:(6,1)";
        QTest::newRow("unclosed group") << "(C3" << false << "1:(2,1)";

        // The recognizers read UTF-8; spans count the text's own positions.
        QTest::newRow("accented letter in a comment") << QStringLiteral("// \u00e9\nC3") << true << "5:(2,1)";
        QTest::newRow("multi-byte characters before and inside a list")
            << QStringLiteral("// \u00e9\u4e2d\nC3 // \u00e9\n, E3:9") << true << "6:(12,1) 19:(1,2)";
        // The surrogate pair takes positions 0 and 1 and the space takes 2, so C3 starts at 3.
        QTest::newRow("above U+FFFF counts as two") << QStringLiteral("\U0001D11E C3") << false << "3:(2,1)";
        // The pair occupies positions 6 and 7 and '\n' is at 8, so E3 is at 9 even though the text
        // is invalid.
        QTest::newRow("above U+FFFF ends a comment") << QStringLiteral("C3 // \U0001D11E\nE3") << false
                                                     << "0:(2,1) 9:(2,1)";
        QTest::newRow("unpaired surrogate in a comment")
            << QString(QStringLiteral("// ") + QChar(0xD800) + QStringLiteral("\nC3")) << true << "5:(2,1)";

        // Tokens that error recovery makes up have no position: a list that
        // ends in one reaches only its known start.
        QTest::newRow("made-up number ends a pitch") << "+2.5" << false << "0:(0,1)";
        QTest::newRow("made-up number ends a velocity") << "C3:+" << false << "0:(2,1) 3:(0,2)";
    }

    void validateNotes()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, spans);

        NotesParser::NotesTokenMap map;
        QCOMPARE(NotesParser::validateNotes(text, map), valid);
        QCOMPARE(this->spans(map), spans);
    }

    // What the node's page warns of: how many notes one arrival of a text
    // plays at most, as the evaluation walks its groups.
    void mostNotesPerArrival_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("notes");

        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("sequence plays one at a time") << "C3 D3 E3" << qint64(1);
        QTest::newRow("chord") << "[C3 E3 G3]" << qint64(3);
        QTest::newRow("list is one note") << "[C3,E3,G3]" << qint64(1);
        QTest::newRow("largest item of a sequence") << "C3 [C3 E3] [C3 E3 G3] D3" << qint64(3);
        QTest::newRow("largest item of a random group") << "{[C3 E3] C3}" << qint64(2);
        // The first phrase plays at most 2 (its inner chord). The second chord plays F3 plus one
        // note of (G3 A3), which is 2. The outer chord adds these to 4.
        QTest::newRow("chords of phrases") << "[(C3 [D3 E3]) [F3 (G3 A3)]]" << qint64(4);
        QTest::newRow("nested chords add up") << "[[C3 E3] [D3 F3 A3]]" << qint64(5);
        QTest::newRow("empty groups") << "[() [] {}]" << qint64(0);
        // 1 + 21844×3 + 3 = 65536 characters, exactly MaxTextLength. The chord adds up to 21845
        // notes.
        QTest::newRow("at the length bound")
            << QLatin1Char('[') + QStringLiteral("C3 ").repeated(21844) + QStringLiteral("C3]") << qint64(21845);
        QTest::newRow("not valid") << "[C3 E3" << qint64(0);
    }

    void mostNotesPerArrival()
    {
        QFETCH(QString, text);
        QFETCH(qint64, notes);
        NotesParser::NotesTokenMap map;
        // Starting at -1 lets the comparison prove that validateNotes writes the count, including
        // 0 for invalid text.
        qint64 counted = -1;
        NotesParser::validateNotes(text, map, &counted);
        QCOMPARE(counted, notes);
    }

    void validateNotesAddsToTheMap()
    {
        NotesParser::NotesTokenMap map;
        // The preset entry survives, so validateNotes adds to the map rather than clearing it.
        map.insert(100, qMakePair(1, NotesParser::DurationListToken));
        QVERIFY(NotesParser::validateNotes("C3", map));
        QCOMPARE(spans(map), QStringLiteral("0:(2,1) 100:(1,3)"));
    }

    // Whatever the text, no span may reach outside it: the editor colours
    // exactly these characters.
    void spansStayInsideAnyText()
    {
        // alphabet.at picks single UTF-16 units, so the two halves of U+1D11E are drawn separately
        // and often end up unpaired. The fixed seed makes any failing text reproducible.
        const QString alphabet = QStringLiteral("CEbg#3-+12:,.%*/e ()[]{}\n\u00e9") + QStringLiteral("\U0001D11E");
        QRandomGenerator random(4711);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            // bounded excludes its upper end, so lengths run from 1 to 23.
            const int length = random.bounded(1, 24);
            for (int i = 0; i < length; ++i)
                text += alphabet.at(random.bounded(alphabet.size()));
            // One text in eight also gets a lone low surrogate at a random position, the end
            // included.
            if (random.bounded(8) == 0)
                text.insert(random.bounded(text.size() + 1), QChar(0xDC00));

            NotesParser::NotesTokenMap map;
            NotesParser::validateNotes(text, map);
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const int key = it.key();
                const int length = it.value().first;
                // Key -1 marks a span with no position and must have length 0. Any other span must
                // lie within 0..text.size().
                const bool inside = key == -1 ? length == 0 : key >= 0 && length >= 0 && key + length <= text.size();
                if (!inside)
                    QFAIL(qPrintable(QStringLiteral("span %1:(%2) outside \"%3\"").arg(key).arg(length).arg(text)));
            }
        }
    }

    void nestingBound()
    {
        const int bound = NotesParser::MaxGroupDepth;
        QCOMPARE(bound, 256);
        auto nested = [](int depth) {
            // depth opening parentheses come before C3, so C3 starts at position depth (256 at the
            // bound).
            return QString(depth, QLatin1Char('(')) + QStringLiteral("C3") + QString(depth, QLatin1Char(')'));
        };

        NotesParser::NotesTokenMap map;
        QVERIFY(NotesParser::validateNotes(nested(bound), map));
        QCOMPARE(spans(map), QStringLiteral("%1:(2,1)").arg(bound));
        // At the bound, the tree holds one group per parenthesis.
        QCOMPARE(groupNesting(nested(bound)), bound);

        // Too deep: rejected before parsing, so no tree and no spans.
        map.clear();
        QVERIFY(!NotesParser::validateNotes(nested(bound + 1), map));
        QVERIFY(map.isEmpty());
        int calls = 0;
        // Even though parsing is skipped, the callback must still run exactly once, with ok false
        // and a null root.
        QVERIFY(!NotesParser::parseNotes(nested(bound + 1), [&calls](bool ok, const NotesSyntaxNode &root) {
            ++calls;
            QVERIFY(!ok);
            QVERIFY(root.isNull());
        }));
        QCOMPARE(calls, 1);

        // Brackets in comments do not count; ones in sequence do not add up.
        QVERIFY(NotesParser::validateNotes(QStringLiteral("// ") + QString(1000, '[') + QStringLiteral("\n(C3)"), map));
        // These groups follow one another, so the depth stays 1 however many there are.
        QVERIFY(NotesParser::validateNotes(QStringLiteral("(C3)").repeated(1000), map));
    }

    // A parse takes memory in proportion to the text (a megabyte of notes
    // took 1.4 GB), so past a bound the text is refused unparsed, and says why.
    void lengthBound()
    {
        const int bound = NotesParser::MaxTextLength;
        QCOMPARE(bound, 65536);
        // 21845 copies of "C3 " make 65535 characters, and leftJustified pads one space to reach
        // 65536.
        const QString longest = QStringLiteral("C3 ").repeated(bound / 3).leftJustified(bound, QLatin1Char(' '));
        QCOMPARE(longest.size(), bound);

        NotesParser::NotesTokenMap map;
        QVERIFY(NotesParser::validateNotes(longest, map));
        // 65536/3 truncates to 21845, one pitch span per C3.
        QCOMPARE(map.size(), bound / 3);
        QVERIFY(NotesParser::lengthMessage(longest).isEmpty());

        const QString longer = longest + QLatin1Char(' ');
        map.clear();
        QVERIFY(!NotesParser::validateNotes(longer, map));
        QVERIFY(map.isEmpty());
        int calls = 0;
        QVERIFY(!NotesParser::parseNotes(longer, [&calls](bool ok, const NotesSyntaxNode &root) {
            ++calls;
            QVERIFY(!ok);
            QVERIFY(root.isNull());
        }));
        QCOMPARE(calls, 1);
        const QString message = NotesParser::lengthMessage(longer);
        // The message must give the length as the current locale formats it, here 65537.
        QVERIFY2(message.contains(QLatin1String("too long")) && message.contains(QLocale().toString(bound + 1)),
                 qPrintable(message));
    }

    // Error recovery can swallow a closing bracket without closing a group:
    // "((])" opens two groups and closes one. Counting brackets cannot see
    // that, so the parser bounds its own nesting.
    void nestingBoundHoldsThroughErrorRecovery()
    {
        // Without the parser's own bound, 2000 repetitions would leave groups nested about 2000
        // deep, far past MaxGroupDepth.
        const QString text = QStringLiteral("((])").repeated(2000) + QStringLiteral("C3");
        NotesParser::NotesTokenMap map;
        QVERIFY(!NotesParser::validateNotes(text, map));
        QVERIFY(groupNesting(text) <= NotesParser::MaxGroupDepth);
    }

    void unitTestNotesReportsTheResult()
    {
        // QTest::ignoreMessage also fails the test if an expected message is never printed, so
        // each line must appear exactly as written.
        QTest::ignoreMessage(QtDebugMsg, "Testing: \"C3\", expecting success = true");
        QTest::ignoreMessage(QtDebugMsg,
                             "  - tree: \"(AST_SEQUENTIAL_NODE (AST_NOTE_NODE (AST_PITCH_LIST (AST_LIST_ITEM C3))))\"");
        QTest::ignoreMessage(QtDebugMsg, "  - result = true");
        QVERIFY(NotesParser::unitTestNotes("C3", true));

        // A failing parse prints no tree line, so none is expected.
        QTest::ignoreMessage(QtDebugMsg, "Testing: \"C3:\", expecting success = false");
        QTest::ignoreMessage(QtDebugMsg, "  - result = false");
        QVERIFY(!NotesParser::unitTestNotes("C3:", false));
    }

    void unitTestNotesEndsTheProcessOnAMismatch()
    {
        QProcess child;
        // Runs this same test binary with the flag that main checks for, so the process ending on
        // the mismatch cannot end the test run.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--unit-test-notes-mismatch")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // A normal exit with code 1 shows that unitTestNotes ended the child itself. Reaching the
        // child's own return would give 0.
        QCOMPARE(child.exitCode(), 1);
        QVERIFY(child.readAllStandardError().contains("ERROR: unexpected result, aborting..."));
    }
};

int main(int argc, char *argv[])
{
    // The application object must exist before either branch, because applicationFilePath and
    // QProcess are used in the test run.
    QCoreApplication app(argc, argv);
    // The child process of unitTestNotesEndsTheProcessOnAMismatch.
    if (argc == 2 && qstrcmp(argv[1], "--unit-test-notes-mismatch") == 0) {
        // Expecting failure for a valid text forces the mismatch path.
        NotesParser::unitTestNotes(QStringLiteral("C3"), false);
        return 0;
    }
    TstNotesValidation tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_notesvalidation.moc"
