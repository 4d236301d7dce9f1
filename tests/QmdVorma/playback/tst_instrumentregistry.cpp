// The controller's side of the engine: one started instrument thread per
// instrument after every reset, new instruments joining a playing document,
// the queueing door, the clock rebuilt for `SyncType`, and every thread
// stopped when the controller goes.
#include "QmdVorma/playback/InstrumentTestSupport.h"

#include "QmdVorma/playback/MidiSync.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace QmdVorma;

namespace {

const QString PortA = QStringLiteral("Synth A");
const QString PortB = QStringLiteral("Synth B");

// Qt deletes an object handed to deleteLater only when its DeferredDelete event is delivered. This
// delivers those events now, so a QPointer to a replaced clock reads null afterwards; until then
// it still reads the clock.
void deliverDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestInstrumentRegistry : public QObject
{
    Q_OBJECT
private slots:
    void everyResetMakesFreshStartedThreads();
    void newInstrumentJoinsPlayingDocument();
    void instrumentsBeyondTheBoundStaySilent();
    void queueingGoesToTheNamedInstrument();
    void syncTypeChangeRebuildsTheClock();
    void destroyingTheControllerStopsEverything();
};

// Checks the state before the reset: one running thread per entry, each keyed by its own id, on
// the controller's clock, with type "midi". QPointers to these threads must all read null once the
// reset is done.
void TestInstrumentRegistry::everyResetMakesFreshStartedThreads()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortA);
    midi->addPort(MidiDirection::Output, PortB);
    VormaDocument doc;
    const QmdItemId a = addInstrumentEntry(doc, {PortA});
    const QmdItemId b = addInstrumentEntry(doc, {PortB});
    doc.attach();

    const auto first = doc.controller.instruments();
    QCOMPARE(first.size(), 2);
    QVector<QPointer<AbstractInstrument>> old;
    for (QmdItemId id : {a, b}) {
        AbstractInstrument *instrument = first.value(id);
        QVERIFY(instrument);
        QCOMPARE(instrument->instrumentId(), id);
        QVERIFY(instrument->isRunning());
        QCOMPARE(instrument->sync(), doc.controller.sync());
        QCOMPARE(instrument->typeKey(), QStringLiteral("midi"));
        old << instrument;
    }
    QCOMPARE(midi->openDeviceCount(MidiDirection::Output, PortA), 1);

    // A thread of the document with a held note: the reset silences it.
    startPlaying(doc.controller, first.value(a));
    first.value(a)->queueMessage(noteOnMessage(doc.controller.sync()->currentTicks(), 60, 100));
    // Waits until the note-on has actually left, so the reset's note-off is sent after it in the
    // expected order.
    QVERIFY(midi->waitForSentMessages(PortA, 1));

    QPointer<AbstractSync> oldClock = doc.controller.sync();
    doc.controller.reset();
    settle();
    for (const auto &instrument : old)
        QVERIFY(instrument.isNull());
    // 0x90 0x3c 0x64 is note 60 on at velocity 100, and 0x80 0x3c 0x00 is its note-off, sent by
    // the reset.
    QCOMPARE(sentHex(midi, PortA), (QStringList{"90 3c 64", "80 3c 00"}));
    const auto second = doc.controller.instruments();
    QCOMPARE(second.size(), 2);
    QVERIFY(second.contains(a) && second.contains(b));
    // The reset builds a new clock that is not playing, and every new thread follows it.
    QVERIFY(doc.controller.sync() != oldClock);
    QVERIFY(!doc.controller.sync()->isPlaying());
    for (AbstractInstrument *instrument : second) {
        QVERIFY(instrument->isRunning());
        QCOMPARE(instrument->sync(), doc.controller.sync());
    }
    QCOMPARE(midi->openDeviceCount(MidiDirection::Output, PortA), 1);
    // The old clock is still alive here; it only goes once the deferred deletes are delivered.
    deliverDeferredDeletes();
    QVERIFY(oldClock.isNull());
}

void TestInstrumentRegistry::newInstrumentJoinsPlayingDocument()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortA);
    VormaDocument doc;
    doc.attach();
    QVERIFY(doc.controller.instruments().isEmpty());
    // The clock plays before the entry exists, so the joining thread must start in the Playing
    // state, not stopped.
    doc.controller.sync()->setPlaying(true);

    QmdVormaController &c = doc.controller;
    // Adds one empty dictionary entry to the instruments list, the same way a user's add does.
    // settle() lets the controller react before anything is checked.
    c.requestAddTypes({Qmd::StrDict}, c.instrumentsIndex(), QmdRequestOptions{0, QStringLiteral("Instrument"), 0});
    settle();
    const QmdItemIdList ids = c.instrumentIds();
    QCOMPARE(ids.size(), 1);
    AbstractInstrument *instrument = c.instruments().value(ids.first());
    QVERIFY(instrument);
    QVERIFY(instrument->isRunning());
    QCOMPARE(instrument->state(), int(AbstractOutputThread::Playing));
    // The entry had no port: the default was written into it.
    QCOMPARE(c.instrumentData(ids.first(), Keys::MidiPort).toString(), PortA);

    // An id that has a thread keeps that one.
    c.addInstruments(ids);
    QCOMPARE(c.instruments().value(ids.first()), instrument);
    QCOMPARE(c.instruments().size(), 1);
}

// A document of more instruments than one plays, from a broken file: the
// first get their threads, the others are named once, on opening, and take
// no message; so does an instrument added past the bound, named as added,
// and those an undo brings back past it, unnamed.
void TestInstrumentRegistry::instrumentsBeyondTheBoundStaySilent()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortA);
    VormaDocument doc;
    QmdItemIdList ids;
    // Two entries over the bound, so exactly two must get no thread.
    for (int i = 0; i < QmdVormaController::MaxInstrumentThreads + 2; ++i)
        ids << addInstrumentEntry(doc, {PortA});
    QmdVormaController &c = doc.controller;
    // The spy is connected before attach(), so it catches the signal sent on opening.
    QSignalSpy tooMany(&c, &QmdVormaController::tooManyInstruments);
    doc.attach();

    QCOMPARE(c.instruments().size(), QmdVormaController::MaxInstrumentThreads);
    QCOMPARE(tooMany.count(), 1);
    const QVariantList found = tooMany.takeFirst();
    QVERIFY(found.at(1).toBool());
    const QmdItemIdList silent = found.at(0).value<QmdItemIdList>();
    QCOMPARE(silent.size(), 2);
    const MidiOutputMessage note = noteOnMessage(0, 60, 100);
    for (QmdItemId id : silent) {
        QVERIFY(ids.contains(id));
        QVERIFY(!c.instruments().contains(id));
        // A message for an instrument without a thread is refused: queueMidiMessage returns false
        // and nothing is queued.
        QVERIFY(!c.queueMidiMessage(id, note));
    }
    QVERIFY(c.instruments().value(ids.first())->isRunning());
    QVERIFY(c.queueMidiMessage(ids.first(), note));

    c.requestAddTypes({Qmd::StrDict}, c.instrumentsIndex(), QmdRequestOptions{0, QStringLiteral("Instrument"), 0});
    settle();
    QCOMPARE(c.instruments().size(), QmdVormaController::MaxInstrumentThreads);
    // takeFirst emptied the spy earlier, so a count of one here is the add's own signal, naming
    // just the new entry.
    QCOMPARE(tooMany.count(), 1);
    QCOMPARE(tooMany.first().at(0).value<QmdItemIdList>().size(), 1);
    QVERIFY(!tooMany.first().at(1).toBool());

    // Removes the original entries. The entry added past the bound had no thread, so no threads
    // remain.
    c.requestRemove(ids, c.instrumentsIndex(), QmdRequestOptions{0, QStringLiteral("Delete"), 0});
    settle();
    QCOMPARE(c.instruments().size(), 0);
    c.requestUndo();
    settle();
    QCOMPARE(c.instruments().size(), QmdVormaController::MaxInstrumentThreads);
    // The undo restores threads up to the bound, but no new tooManyInstruments signal follows.
    QCOMPARE(tooMany.count(), 1);
}

void TestInstrumentRegistry::queueingGoesToTheNamedInstrument()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortA);
    VormaDocument doc;
    const QmdItemId id = addInstrumentEntry(doc, {PortA});
    doc.attach();
    QmdVormaController &c = doc.controller;

    // Ids with no thread are refused, whether for a single message or for a pair.
    QVERIFY(!c.queueMidiMessage(id + 1, noteOnMessage(0, 60, 100)));
    QVERIFY(!c.queueMidiMessagePair(0, noteOnMessage(0, 60, 100), noteOffMessage(0, 60, 0)));

    // Far in the future, so nothing leaves while the queue fills.
    const Ticks later = Ticks(1) << 60;
    AbstractInstrument *instrument = c.instruments().value(id);
    // The queue holds 1000 messages: 998 single messages plus one pair fill it exactly, and a
    // 1001st is refused.
    for (int i = 0; i < 998; ++i)
        QVERIFY(c.queueMidiMessage(id, noteOnMessage(later, 60, 100)));
    QVERIFY(c.queueMidiMessagePair(id, noteOnMessage(later, 61, 100), noteOffMessage(later, 61, 0)));
    QCOMPARE(instrument->outputQueue().size(), 1000);
    QVERIFY(!c.queueMidiMessage(id, noteOnMessage(later, 62, 100)));
    instrument->reset();
    // After a reset empties the queue, 999 messages plus a pair would make 1001. The whole pair is
    // refused and neither half is queued, so the size stays at 999.
    for (int i = 0; i < 999; ++i)
        QVERIFY(c.queueMidiMessage(id, noteOnMessage(later, 60, 100)));
    QVERIFY(!c.queueMidiMessagePair(id, noteOnMessage(later, 61, 100), noteOffMessage(later, 61, 0)));
    QCOMPARE(instrument->outputQueue().size(), 999);
    instrument->reset();

    startPlaying(c, instrument);
    const Ticks now = c.sync()->currentTicks();
    // Both halves of a pair leave in order. Controller 1 with value 2 and controller 33 (0x21)
    // with value 4 arrive as "b0 01 02" and "b0 21 04".
    QVERIFY(c.queueMidiMessagePair(id, controlChangeMessage(now, 1, 2), controlChangeMessage(now, 33, 4)));
    QVERIFY(midi->waitForSentMessages(PortA, 2));
    QCOMPARE(sentHex(midi, PortA), (QStringList{"b0 01 02", "b0 21 04"}));
}

void TestInstrumentRegistry::syncTypeChangeRebuildsTheClock()
{
    VormaDocument doc;
    // The tempo is written before attach(), so the first clock starts at 90.
    doc.write([](QmdDirectModelInterface &d) { d.setData(Keys::Tempo, 90u); });
    const QmdItemId id = addInstrumentEntry(doc, {});
    doc.attach();
    QmdVormaController &c = doc.controller;
    QPointer<AbstractSync> first = c.sync();
    QVERIFY(first);
    QCOMPARE(first->parent(), &c);
    QCOMPARE(first->tempo(), 90u);
    first->setPlaying(true);

    // Any spelling, or a type no clock has, gives the internal clock anew.
    for (const QString &type : {QStringLiteral("Internal"), QStringLiteral("unknown")}) {
        QPointer<AbstractSync> before = c.sync();
        c.requestSetData(Keys::SyncType, type);
        settle();
        AbstractSync *now = c.sync();
        QVERIFY(now != before);
        QVERIFY(qobject_cast<MidiSync *>(now));
        QVERIFY(!now->isPlaying());
        QCOMPARE(now->currentTicks(), Ticks(0));
        // The new clock takes the document's tempo rather than a default of its own.
        QCOMPARE(now->tempo(), 90u);
        QCOMPARE(c.instruments().value(id)->sync(), now);
        // The old clock no longer follows the document.
        c.requestSetData(Keys::Tempo, 100u);
        settle();
        QCOMPARE(now->tempo(), 100u);
        // A surviving old clock still reads 120, not the 100 just written, which shows it was cut
        // off from the document.
        if (before)
            QCOMPARE(before->tempo(), 120u);
        c.requestSetData(Keys::Tempo, 90u);
        settle();
    }
    deliverDeferredDeletes();
    // The first clock, parented to the controller, is gone once the deferred deletes are
    // delivered.
    QVERIFY(first.isNull());
}

void TestInstrumentRegistry::destroyingTheControllerStopsEverything()
{
    ScopedFakeMidi midi;
    midi->addPort(MidiDirection::Output, PortA);
    QPointer<AbstractInstrument> instrument;
    {
        VormaDocument doc;
        const QmdItemId id = addInstrumentEntry(doc, {PortA});
        doc.attach();
        instrument = doc.controller.instruments().value(id);
        startPlaying(doc.controller, instrument);
        instrument->queueMessage(noteOnMessage(doc.controller.sync()->currentTicks(), 64, 100));
        QVERIFY(midi->waitForSentMessages(PortA, 1));
    }
    QVERIFY(instrument.isNull());
    QCOMPARE(midi->openDeviceCount(MidiDirection::Output, PortA), 0);
    // The held note 64 (0x40) gets its note-off (0x80 0x40 0x00) as the controller goes.
    QCOMPARE(sentHex(midi, PortA), (QStringList{"90 40 64", "80 40 00"}));
}

QTEST_GUILESS_MAIN(TestInstrumentRegistry)
#include "tst_instrumentregistry.moc"
