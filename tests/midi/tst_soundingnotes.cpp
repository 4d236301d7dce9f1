// The set of sounding notes a port user keeps by note id: against a plain
// set under starts and ends in any order, up to half full (so runs of
// neighbours form, and ends must close them up), and when it has no room
// left.
#include "midi/SoundingNotes.h"

#include <QtTest>

#include <random>
#include <set>

class TestSoundingNotes : public QObject
{
    Q_OBJECT
private slots:
    void keepsWhatAPlainSetKeeps_data();
    void keepsWhatAPlainSetKeeps();
    void noteWithoutRoomNeverKeepsANoteFromEnding();
};

void TestSoundingNotes::keepsWhatAPlainSetKeeps_data()
{
    QTest::addColumn<bool>("inSequence");
    QTest::newRow("ids in sequence") << true;
    QTest::newRow("ids at random") << false;
}

void TestSoundingNotes::keepsWhatAPlainSetKeeps()
{
    QFETCH(bool, inSequence);
    SoundingNotes notes;
    std::set<quint64> model;
    std::mt19937_64 random(11);
    quint64 next = 1;
    auto newId = [&] { return inSequence ? next++ : (random() | 1); };
    for (int step = 0; step < 50000; ++step) {
        const bool start = model.size() < 40 || (model.size() < 1000 && random() % 3 != 0);
        if (start) {
            const quint64 id = newId();
            notes.start(id);
            model.insert(id);
        } else {
            // Mostly a sounding note, now and then one that never sounded.
            quint64 id = inSequence ? next + 1 : (random() | 1);
            if (random() % 8 != 0) {
                auto it = model.begin();
                std::advance(it, random() % model.size());
                id = *it;
            }
            QCOMPARE(notes.end(id), model.erase(id) == 1);
            QVERIFY(!notes.end(id));
        }
        QCOMPARE(notes.size(), int(model.size()));
    }
    notes.clear();
    QCOMPARE(notes.size(), 0);
    for (quint64 id : model)
        QVERIFY(!notes.end(id));
}

void TestSoundingNotes::noteWithoutRoomNeverKeepsANoteFromEnding()
{
    SoundingNotes notes;
    for (quint64 id = 1; id <= quint64(SoundingNotes::Capacity); ++id)
        notes.start(id);
    QVERIFY(!notes.end(SoundingNotes::Capacity + 5));
    notes.start(SoundingNotes::Capacity + 1); // no room
    QCOMPARE(notes.size(), SoundingNotes::Capacity);
    QVERIFY(notes.end(SoundingNotes::Capacity + 1));
    QVERIFY(notes.end(SoundingNotes::Capacity + 5));
    QVERIFY(notes.end(1));
    // Until nothing sounds any more.
    notes.clear();
    notes.start(7);
    QVERIFY(!notes.end(8));
    QVERIFY(notes.end(7));
}

QTEST_GUILESS_MAIN(TestSoundingNotes)
#include "tst_soundingnotes.moc"
