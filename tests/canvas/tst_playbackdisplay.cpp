/*
 * Tests how the network scene shows playback. The PlayingNetwork fixture builds one node carrying
 * a voice group whose instrument has a known colour, and it makes PlaybackEvents addressed to that
 * node, group and instrument. Each test pushes events into the controller's feedback pipe and then
 * drains them with checkFeedback(playing, now). It then checks voice counts, colours, labels and
 * what is left in the pipe. Jogging the playback clears everything that was shown, and a painting
 * test checks that rendering inside a paint pass matches rendering without one.
 */
#include "GuiTestMain.h"
#include "ShownTextSupport.h"
#include "canvas/CanvasTestSupport.h"

#include "canvas/GraphicsNodeItem.h"
#include "canvas/GraphicsVoiceGroupItem.h"

#include <QGraphicsSimpleTextItem>
#include <QPainter>

using namespace QmdVorma;

// A node with a voice group on it, its instrument coloured.
struct PlayingNetwork : CanvasDocument
{
    QmdItemId node = 0;
    QmdItemId group = 0;
    QmdItemId instrument = 0;

    PlayingNetwork()
    {
        attach();
        // The HSV values (0.5, 0.9, 0.8) are checked later against the marker's pen and against
        // the hue and value of the voice slices.
        doc.controller.requestAddInstrument(QStringLiteral("Lead"), QColor::fromHsvF(0.5, 0.9, 0.8, 1.0),
                                            QBitArray(16, true));
        settle();
        node = addNode(doc, 0, 0);
        group = addVoiceGroup(doc, node);
        // The group's instrument is read back from the controller rather than assumed, so events
        // carry the id the scene will look up.
        instrument = doc.controller.elementData(group, Keys::InitialInstrument).toUInt();
    }

    void setInstrumentColor(const QVariant &color)
    {
        // The colour is set on the instrument's own index, not on the group. It takes a QVariant
        // so a test can store a value that is not a colour.
        doc.controller.requestSetData(Keys::Color, color, doc.controller.instrumentIndex(instrument),
                                      QmdRequestOptions{0, QStringLiteral("Colour"), 0});
        settle();
    }

    // Every id field comes from the fixture so the scene matches the event to this node, group and
    // instrument. Voice and velocity default to 1 and 100.
    PlaybackEvent event(int kind, Ticks time, int voice = 1, quint8 velocity = 100) const
    {
        PlaybackEvent e;
        e.kind = kind;
        e.time = time;
        e.voiceGroupId = qint32(group);
        e.voiceId = voice;
        e.nodeId = quint32(node);
        e.instrumentId = qint32(instrument);
        e.velocity = velocity;
        return e;
    }
    // If the pipe refuses the event, QVERIFY fails the test but returns only from push, so the
    // calling test keeps running.
    void push(const PlaybackEvent &e) { QVERIFY(doc.controller.feedbackPipe().push(e)); }

    GraphicsNodeItem *nodeItem() const { return item<GraphicsNodeItem>(node); }
    GraphicsVoiceGroupItem *groupItem() const { return item<GraphicsVoiceGroupItem>(group); }
};

class TestPlaybackDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestScaleFactors(); }

    void markerStandsOnItsNodeInItsInstrumentsColour()
    {
        PlayingNetwork p;
        GraphicsVoiceGroupItem *g = p.groupItem();
        QVERIFY(p.instrument != 0);
        QVERIFY(p.scene.isFeedbackTimerActive());
        QCOMPARE(shownText(g->toolTip()), QStringLiteral("Lead"));
        QCOMPARE(g->pos(), QPointF(0, 0));
        QVERIFY(g->path().boundingRect().right() <= -10 + 1e-9); // the tip touches the node's rim
        QCOMPARE(g->pen().color().rgba(), QColor::fromHsvF(0.5, 0.9, 0.8, 1.0).rgba());
        // The idle fill has alpha 0.3, and two active voices raise it to 0.7.
        QVERIFY(std::fabs(g->brush().color().alphaF() - 0.3) < 0.001);
        g->setActiveVoiceCount(2);
        QVERIFY(std::fabs(g->brush().color().alphaF() - 0.7) < 0.001);

        p.setElement(p.node, Keys::TickPos, tickPos(240, 120));
        QCOMPARE(g->pos(), QPointF(240, 120));

        p.setElement(p.group, Keys::DontPlayNote, true);
        QCOMPARE(g->brush().style(), Qt::FDiagPattern);
        QCOMPARE(g->pen().style(), Qt::CustomDashLine);

        p.setElement(p.group, Keys::TriggeringMidiPitchList, QStringLiteral("60 64"));
        QVERIFY(g->pitchLabel()->isVisible());
        p.setElement(p.group, Keys::TriggeringMidiPitchList, QString());
        QVERIFY(!g->pitchLabel()->isVisible());
    }

    // An instrument without a valid colour would paint the marker black.
    void invalidColourShowsNeutral()
    {
        PlayingNetwork p;
        p.setInstrumentColor(QStringLiteral("no colour"));
        GraphicsVoiceGroupItem *g = p.groupItem();
        // A group item built from no element data gives the neutral pen and brush to compare
        // against.
        GraphicsVoiceGroupItem ghost(&p.scene);
        QCOMPARE(g->pen().color(), ghost.pen().color());
        QVERIFY(g->brush().color().rgb() == ghost.brush().color().rgb());
        QVERIFY(g->brush().color().alpha() > 0);
    }

    void dueEventsAreTakenInBatches()
    {
        PlayingNetwork p;
        // Forty VoiceStarted events with times 0 to 39, all due at 1000, each for its own voice
        // from 1 to 40.
        for (int i = 0; i < 40; ++i)
            p.push(p.event(PlaybackEvent::VoiceStarted, i, i + 1));
        // One check takes at most 32 events, so 32 voices are counted and 8 stay queued. The
        // second check takes the remaining 8, reaching 40.
        p.scene.checkFeedback(true, 1000);
        QCOMPARE(p.groupItem()->activeVoiceCount(), 32);
        QCOMPARE(p.doc.controller.feedbackPipe().size(), 8);
        p.scene.checkFeedback(true, 1000);
        QCOMPARE(p.groupItem()->activeVoiceCount(), 40);
        QVERIFY(p.doc.controller.feedbackPipe().isEmpty());
    }

    void futureEventBlocksThoseBehindIt()
    {
        PlayingNetwork p;
        // In pipe order the times are 10, 500 and 20. At time 15 the first is taken, and the one
        // at 500 is not yet due, so it stops the draining. The event at 20 stays behind it,
        // leaving 2.
        p.push(p.event(PlaybackEvent::VoiceReachedNode, 10, 1));
        p.push(p.event(PlaybackEvent::VoiceReachedNode, 500, 2));
        p.push(p.event(PlaybackEvent::VoiceReachedNode, 20, 3));
        p.scene.checkFeedback(true, 15);
        QCOMPARE(p.nodeItem()->activeVoiceCount(), 1);
        QCOMPARE(p.doc.controller.feedbackPipe().size(), 2);
        // Paused: nothing is taken, whatever is due.
        p.scene.checkFeedback(false, 1000);
        QCOMPARE(p.doc.controller.feedbackPipe().size(), 2);
    }

    void sliceSaturationFollowsVelocity_data()
    {
        QTest::addColumn<int>("velocity");
        QTest::addColumn<double>("saturation");
        QTest::newRow("loudest") << 127 << 1.0;
        // The expected saturation runs from 0.3 at velocity 0 to 1.0 at 127, whatever the
        // instrument's own 0.9.
        QTest::newRow("silent") << 0 << 0.3;
    }

    void sliceSaturationFollowsVelocity()
    {
        QFETCH(int, velocity);
        QFETCH(double, saturation);
        PlayingNetwork p;
        p.push(p.event(PlaybackEvent::VoiceReachedNode, 0, 1, quint8(velocity)));
        p.scene.checkFeedback(true, 0);
        // The slice is looked up by the group's id and by voice 1, the voice the event named.
        const QColor slice = p.nodeItem()->activeVoiceColor(int(p.group), 1);
        QVERIFY(std::fabs(slice.hsvSaturationF() - saturation) < 0.01);
        QVERIFY(std::fabs(slice.hsvHueF() - 0.5) < 0.01);
        QVERIFY(std::fabs(slice.valueF() - 0.8) < 0.01);
        QVERIFY(std::fabs(slice.alphaF() - 0.6) < 0.01);
        // NoteEnded for the same voice empties the node, and the scene's count of sounding nodes
        // falls back to zero.
        p.push(p.event(PlaybackEvent::NoteEnded, 1, 1));
        p.scene.checkFeedback(true, 1);
        QCOMPARE(p.nodeItem()->activeVoiceCount(), 0);
        QCOMPARE(p.scene.soundingNodeCount(), 0);
    }

    void goToStartClearsEverything()
    {
        PlayingNetwork p;
        p.push(p.event(PlaybackEvent::VoiceReachedNode, 0, 1));
        p.push(p.event(PlaybackEvent::VoiceStarted, 0, 1));
        // Voice 0, since no voice was found. This event is what shows the group's warning label.
        p.push(p.event(PlaybackEvent::NoFreeVoice, 0, 0));
        p.scene.checkFeedback(true, 0);
        QCOMPARE(p.nodeItem()->activeVoiceCount(), 1);
        QCOMPARE(p.groupItem()->activeVoiceCount(), 1);
        QVERIFY(p.groupItem()->warningLabel()->isVisible());
        emit p.doc.controller.playbackJogged();
        // QTRY polls the event loop, so the clearing need not be finished when the emit returns.
        QTRY_COMPARE(p.nodeItem()->activeVoiceCount(), 0);
        QCOMPARE(p.groupItem()->activeVoiceCount(), 0);
        QVERIFY(!p.groupItem()->warningLabel()->isVisible());
        QCOMPARE(p.scene.soundingNodeCount(), 0);
    }

    // The warning's two seconds are monotonic time, and pass only while playing.
    void warningExpiresWhilePlaying()
    {
        PlayingNetwork p;
        p.push(p.event(PlaybackEvent::NoFreeVoice, 0, 0));
        p.scene.checkFeedback(true, 0);
        QVERIFY(p.groupItem()->warningLabel()->isVisible());
        // Waits past NoFreeVoiceWarningMs. A paused check still leaves the label up, and only the
        // playing check takes it down.
        QTest::qWait(int(NetworkScene::NoFreeVoiceWarningMs) + 100);
        p.scene.checkFeedback(false, 0);
        QVERIFY(p.groupItem()->warningLabel()->isVisible());
        p.scene.checkFeedback(true, 0);
        QVERIFY(!p.groupItem()->warningLabel()->isVisible());
    }

    void markersOverOneAnotherDrawAsEachInTurn_data()
    {
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("selected");
        QTest::newRow("idle") << 255 << false << false;
        QTest::newRow("faint") << 6 << false << false;
        QTest::newRow("silenced") << 255 << true << false;
        QTest::newRow("silenced and selected") << 40 << true << true;
    }

    // A view draws no more of the markers lying over one another on a node
    // than change what it shows: the picture is the one each of them drawn in
    // turn makes, however faint their fill.
    void markersOverOneAnotherDrawAsEachInTurn()
    {
        QFETCH(int, alpha);
        QFETCH(bool, muted);
        QFETCH(bool, selected);
        CanvasDocument c;
        QmdItemId instrument = 0;
        c.doc.write([&](QmdDirectModelInterface &d) {
            d.setTypeIfInvalid(Keys::Instruments, Qmd::IntDict);
            const QmdIndex instruments = d.index(Keys::Instruments);
            instrument = d.addType(Qmd::StrDict, instruments);
            // The alpha comes from the data row, so both opaque fills and very faint ones are
            // compared.
            d.setData(Keys::Color, QColor(200, 120, 40, alpha), d.index(instrument, instruments));
        });
        const QmdItemId node = c.doc.addElement({{Keys::Type, 2}, {Keys::TickPos, tickPos(0, 0)}});
        // Adds 1500 elements pointing at the same node with the same instrument and mute flag, so
        // their markers lie exactly over one another.
        for (int i = 0; i < 1500; ++i) {
            c.doc.addElement(
                {{Keys::Type, 4}, {Keys::ToNode, node}, {Keys::InitialInstrument, instrument}, {Keys::DontPlayNote, muted}});
        }
        c.attach();
        if (selected) {
            for (QGraphicsItem *item : c.scene.items())
                item->setSelected(true);
        }
        const QColor background(30, 30, 40);
        // Renders the same 60 by 40 window either plainly or between beginPaintPass and
        // endPaintPass. The two images must match pixel for pixel.
        auto paint = [&](bool inPass) {
            QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(background);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (inPass)
                c.scene.beginPaintPass(&image);
            // The source rectangle starting at (-45, -20) puts the scene's origin at image pixel
            // (45, 20). The marker lies left of the node, so pixel (25, 20) is inside it.
            c.scene.render(&painter, QRectF(0, 0, 60, 40), QRectF(-45, -20, 60, 40));
            if (inPass)
                c.scene.endPaintPass();
            return image;
        };
        const QImage eachInTurn = paint(false);
        QVERIFY(eachInTurn.pixelColor(45 - 20, 20) != background); // inside the marker
        QCOMPARE(paint(true), eachInTurn);
    }

    // Events of removed elements are skipped, not applied to deleted items.
    void eventsOfRemovedElementsAreSkipped()
    {
        PlayingNetwork p;
        p.push(p.event(PlaybackEvent::VoiceStarted, 0, 1));
        p.scene.checkFeedback(true, 0);
        // The group is removed while its voice is counted. The later events still name it, and
        // jogging then settling must leave no node sounding.
        removeElements(p.doc, {p.group});
        p.push(p.event(PlaybackEvent::VoiceReturned, 1, 1));
        p.push(p.event(PlaybackEvent::VoiceReachedNode, 1, 1));
        p.scene.checkFeedback(true, 1);
        emit p.doc.controller.playbackJogged();
        settle();
        QCOMPARE(p.scene.soundingNodeCount(), 0);
    }
};

VORMA_GUI_TEST_MAIN(TestPlaybackDisplay)
#include "tst_playbackdisplay.moc"
