/*
 * Drives the transport controls of a VormaWindow and the layout function behind its position
 * display. The digitLayout rows feed PlaybackPosLayout::glyphs a Position and read back each
 * glyph's character and dim flag. The window tests change document keys through the controller and
 * check that the LCD labels, menu, buttons, tempo box and tool buttons follow. They also check
 * that each user action writes back with or without an undo step. Every test starts from a fresh
 * settings store, and values set only to arrange a case go through noUndo, so canUndo afterwards
 * reflects only what the control under test wrote.
 */
#include "Qmd/QmdMemModel.h"
#include "QmdVorma/DocumentKeys.h"
#include "QmdVorma/QmdVormaController.h"
#include "QmdVorma/playback/AbstractSync.h"
#include "app/PlaybackPosLayout.h"
#include "app/VormaWindow.h"

#include "GuiTestMain.h"
#include "Mvc/MvcTestSupport.h"
#include "Qmd/QmdTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace Keys = QmdVorma::Keys;

namespace {

// Ticks in one principal as the rows count them: with 4 divisions, Principal * 3 / 4 ticks lands
// on division 4 of principal 1, shown as 000,001.04.
constexpr quint64 Principal = 665280;
// Nanoseconds in one second, used to build elapsedNs for the time-mode rows.
constexpr quint64 Second = 1000000000;

// Request options carrying Qmd::NoUndo, so document state can be arranged without leaving an undo
// step.
QmdRequestOptions noUndo()
{
    QmdRequestOptions options;
    options.flags = Qmd::NoUndo;
    return options;
}

// Cuts cell `index` out of a vertical glyph strip. Cells are 10 pixels wide and 18 high, stacked
// from the top, so index 11 starts at y = 198. Converting to ARGB32 lets cells be compared byte
// for byte.
QImage glyph(const char *strip, int index)
{
    return QImage(QString::fromLatin1(strip)).copy(0, index * 18, 10, 18).convertToFormat(QImage::Format_ARGB32);
}

// A glyph as a label shows it: the trip through a premultiplied pixmap may
// round a translucent pixel's colour by one step, differently on machines
// whose pixel conversions take another code path.
QImage shownGlyph(const char *strip, int index)
{
    return QPixmap::fromImage(glyph(strip, index)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each slot gets a fresh settings store from init, so settings stored by one test cannot change
// the window another test builds.
class TestTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void digitLayout_data();
    void digitLayout();
    void glyphStripsHaveTheirCells();
    void displayDrawsGlyphsOfTheDocumentsMode();
    void choosingAModeIsNoUndoStep();
    void unknownModeDrawsNothingUntilChosen();
    void playFollowsTheControllerWithoutEcho();
    void playButtonAndGotoStartDriveTheClock();
    void tempoBoxClampsWithoutWritingAndEditsAreUndoable();
    void midiTriggeringIsNoUndoStep();
    void toolChooserTriggersTheToolActions();

private:
    // Settings sandbox shared by all slots; initTestCase stops the run if it cannot be prepared.
    SettingsSandbox m_sandbox;
};

void TestTransport::initTestCase()
{
    QVERIFY(m_sandbox.isReady());
}

void TestTransport::init()
{
    m_sandbox.startFreshStore();
}

// Each row gives a display mode, a position and the expected text with its dim mask. In the rows,
// mode 1 shows hh:mm:ss.mmm, mode 2 principals and divisions, and mode 3 beats and pulses; modes 0
// and 4 give no glyphs. Leading zero groups and their separators are dim up to the first nonzero
// group: 000,001.01 dims the four characters 000, while 001,000.01 dims none.
void TestTransport::digitLayout_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint64>("elapsedNs");
    QTest::addColumn<quint64>("ticks");
    QTest::addColumn<quint64>("beatTicks");
    QTest::addColumn<int>("divs");
    QTest::addColumn<QString>("text");
    // "d" under each dim character.
    QTest::addColumn<QString>("dim");

    QTest::newRow("principals at zero count from one") << 2 << quint64(0) << quint64(0) << quint64(0) << 4
                                                       << "000,001.01" << "dddd      ";
    QTest::newRow("last division of a principal") << 2 << quint64(0) << Principal * 3 / 4 << quint64(0) << 4
                                                  << "000,001.04" << "dddd      ";
    QTest::newRow("principal 1000 lights the thousands") << 2 << quint64(0) << Principal * 999 << quint64(0) << 4
                                                          << "001,000.01" << "          ";
    // Principal * 999999 ticks is principal 1000000, which has no room in six digits and shows as
    // 000,000.
    QTest::newRow("millions wrap away") << 2 << quint64(0) << Principal * 999999 << quint64(0) << 4
                                        << "000,000.01" << "          ";
    // With 0 divisions, or with 1000000 divisions (Principal / 1000000 is below one tick), the
    // division place shows 0 rather than a count.
    QTest::newRow("no divisions show 0") << 2 << quint64(0) << Principal << quint64(0) << 0 << "000,002.00"
                                         << "dddd      ";
    QTest::newRow("divisions finer than a tick show 0")
        << 2 << quint64(0) << Principal << quint64(0) << 1000000 << "000,002.00" << "dddd      ";
    // Mode 3 counts pulses of 2772 ticks from 1. In these rows 239 pulses in is pulse 240 of beat
    // 1, and 240 pulses in rolls over to pulse 1 of beat 2.
    QTest::newRow("last pulse of the first beat") << 3 << quint64(0) << quint64(0) << quint64(2772 * 239) << 4
                                                  << "000,001.240" << "dddd       ";
    QTest::newRow("next pulse starts beat 2") << 3 << quint64(0) << quint64(0) << quint64(2772 * 240) << 4
                                              << "000,002.001" << "dddd       ";
    // 59999000000 ns is 59.999 s; under a minute, the hour and minute groups and both colons are
    // dim.
    QTest::newRow("just under a minute") << 1 << quint64(59999000000) << quint64(0) << quint64(0) << 4
                                         << "00:00:59.999" << "dddddd      ";
    QTest::newRow("one minute lights the minutes") << 1 << 60 * Second << quint64(0) << quint64(0) << 4
                                                   << "00:01:00.000" << "ddd         ";
    QTest::newRow("one hour") << 1 << 3600 * Second << quint64(0) << quint64(0) << 4 << "01:00:00.000"
                              << "            ";
    // 61 hours and 1 ms: hours wrap at 60, leaving 01:00:00.001 with nothing dim.
    QTest::newRow("hours wrap at 60") << 1 << 61 * 3600 * Second + 1000000 << quint64(0) << quint64(0) << 4
                                      << "01:00:00.001" << "            ";
    QTest::newRow("mode 0 draws nothing") << 0 << quint64(5) << quint64(5) << quint64(5) << 4 << "" << "";
    QTest::newRow("mode 4 draws nothing") << 4 << quint64(5) << quint64(5) << quint64(5) << 4 << "" << "";
}

// Builds one string from the glyph characters and a parallel mask from the dim flags. A single
// comparison of each then checks both the text and which glyphs are dim.
void TestTransport::digitLayout()
{
    QFETCH(int, mode);
    QFETCH(quint64, elapsedNs);
    QFETCH(quint64, ticks);
    QFETCH(quint64, beatTicks);
    QFETCH(int, divs);
    QFETCH(QString, text);
    QFETCH(QString, dim);

    PlaybackPosLayout::Position pos;
    pos.elapsedNs = elapsedNs;
    pos.ticks = ticks;
    pos.beatTicks = beatTicks;
    pos.divsPerPrincipal = divs;
    QString shown;
    QString dimmed;
    for (const PlaybackPosLayout::Glyph &glyph : PlaybackPosLayout::glyphs(mode, pos)) {
        shown += glyph.ch;
        dimmed += glyph.dim ? QLatin1Char('d') : QLatin1Char(' ');
    }
    QCOMPARE(shown, text);
    QCOMPARE(dimmed, dim);
}

// Both strips must measure 10 by 234, that is 13 cells of 18 pixels. Their 13 cells must all
// differ: two identical cells, such as two blank ones, would shrink the set below 13.
void TestTransport::glyphStripsHaveTheirCells()
{
    for (const char *strip : {":/images/LCDSolidChars.png", ":/images/LCDDimChars.png"}) {
        const QImage image{QString::fromLatin1(strip)};
        QCOMPARE(image.size(), QSize(10, 234));
        // Every cell holds a mark of its own and the digits differ.
        QSet<QByteArray> cells;
        for (int i = 0; i < 13; ++i) {
            const QImage cell = glyph(strip, i);
            cells.insert(QByteArray(reinterpret_cast<const char *>(cell.constBits()), int(cell.sizeInBytes())));
        }
        QCOMPARE(cells.size(), 13);
    }
}

// A fresh document is in mode 2 at tick 0, so with 4 divisions it reads 000,001. The thousands
// digit and its comma come from the dim strip (0 at cell 0, comma at cell 10). The ones digit and
// the dot come from the solid strip (1 at cell 1, dot at cell 11). The millions labels stay
// hidden.
void TestTransport::displayDrawsGlyphsOfTheDocumentsMode()
{
    VormaWindow window;
    settle();
    window.controller()->requestSetData(Keys::DivsPerPrincipal, 4, QmdIndex(), noUndo());
    // Called directly so the labels are redrawn for the new division count before they are read.
    window.updatePlaybackPosDisplayForCurrentMode();
    QCOMPARE(window.playbackPosDisplayMode(), 2);
    // Reads a label's pixmap back as ARGB32, so it compares against shownGlyph, which makes the
    // same trip through a pixmap.
    const auto pixmapOf = [&window](const char *name) {
        return window.findChild<QLabel *>(QLatin1String(name))->pixmap(Qt::ReturnByValue).toImage().convertToFormat(
            QImage::Format_ARGB32);
    };
    QCOMPARE(pixmapOf("pal1000s"), shownGlyph(":/images/LCDDimChars.png", 0));
    QCOMPARE(pixmapOf("pal1000sComma"), shownGlyph(":/images/LCDDimChars.png", 10));
    QCOMPARE(pixmapOf("pal1s"), shownGlyph(":/images/LCDSolidChars.png", 1));
    QCOMPARE(pixmapOf("pal1sDot"), shownGlyph(":/images/LCDSolidChars.png", 11));
    QVERIFY(!window.findChild<QLabel *>(QStringLiteral("pal1000000s"))->isVisibleTo(&window));
    QVERIFY(!window.findChild<QLabel *>(QStringLiteral("beat1000000sComma"))->isVisibleTo(&window));
}

// Choosing Beats must check that action, give the mode button its tooltip and icon, show stack
// page 2 and store mode 3 in the document. None of this may add an undo step or leave the clean
// state.
void TestTransport::choosingAModeIsNoUndoStep()
{
    VormaWindow window;
    settle();
    QAction *beats = nullptr;
    for (QAction *action : window.displayModeMenu()->actions())
        if (action->text() == QLatin1String("Beats"))
            beats = action;
    QVERIFY(beats);
    beats->trigger();
    settle();
    QVERIFY(beats->isChecked());
    auto *button = window.findChild<QToolButton *>(QStringLiteral("displayModeButton"));
    QCOMPARE(button->toolTip(), QStringLiteral("Beats"));
    // Icons are compared through their 16-pixel images because QIcon has no equality of its own.
    QCOMPARE(button->icon().pixmap(16).toImage(), QIcon(":/images/LCDBeatsIcon.png").pixmap(16).toImage());
    QCOMPARE(window.findChild<QStackedWidget *>()->currentIndex(), 2);
    QCOMPARE(window.controller()->data(Keys::PlaybackPosDisplayMode).toInt(), 3);
    QVERIFY(!window.controller()->canUndo());
    QVERIFY(window.controller()->isAtCleanState());

    // The document's mode, loaded or undone, comes back into the window.
    window.controller()->requestSetData(Keys::PlaybackPosDisplayMode, 1, QmdIndex(), noUndo());
    // QTRY_ polls with events processed, so the window can take up the document's new mode
    // whenever the controller delivers it.
    QTRY_COMPARE(window.playbackPosDisplayMode(), 1);
    QCOMPARE(window.findChild<QStackedWidget *>()->currentIndex(), 0);
}

// An unknown mode such as 9 is kept as the window's mode but shows stack page 1, with no icon or
// tooltip. Choosing the first menu entry then moves to page 0 and writes mode 1.
void TestTransport::unknownModeDrawsNothingUntilChosen()
{
    VormaWindow window;
    settle();
    auto *stack = window.findChild<QStackedWidget *>();
    window.controller()->requestSetData(Keys::PlaybackPosDisplayMode, 9, QmdIndex(), noUndo());
    QTRY_COMPARE(window.playbackPosDisplayMode(), 9);
    QCOMPARE(stack->currentIndex(), 1);
    auto *button = window.findChild<QToolButton *>(QStringLiteral("displayModeButton"));
    QVERIFY(button->icon().isNull());
    QVERIFY(button->toolTip().isEmpty());
    window.displayModeMenu()->actions().first()->trigger();
    QCOMPARE(stack->currentIndex(), 0);
    QTRY_COMPARE(window.controller()->data(Keys::PlaybackPosDisplayMode).toInt(), 1);
}

// The spy counts playbackStateChanged. Exactly one signal per request shows that the play button
// becoming checked does not send a request of its own back to the controller.
void TestTransport::playFollowsTheControllerWithoutEcho()
{
    VormaWindow window;
    settle();
    auto *play = window.findChild<QPushButton *>(QStringLiteral("playPauseButton"));
    QSignalSpy states(window.controller(), &QmdVormaController::playbackStateChanged);
    window.controller()->requestSetPlayback(true);
    QTRY_VERIFY(play->isChecked());
    settle();
    QCOMPARE(states.size(), 1);
    QVERIFY(window.controller()->sync()->isPlaying());

    window.controller()->requestSetPlayback(false);
    QTRY_VERIFY(!play->isChecked());
    settle();
    QCOMPARE(states.size(), 2);
}

// Clicking play starts the sync and its ticks advance past 0. A second click stops it and unchecks
// the button, and goto start then rewinds the clock to tick 0.
void TestTransport::playButtonAndGotoStartDriveTheClock()
{
    VormaWindow window;
    window.show();
    settle();
    AbstractSync *sync = window.controller()->sync();
    auto *play = window.findChild<QPushButton *>(QStringLiteral("playPauseButton"));
    auto *gotoStart = window.findChild<QPushButton *>(QStringLiteral("gotoStartButton"));
    play->click();
    QTRY_VERIFY(sync->isPlaying());
    QTRY_VERIFY(sync->currentTicks() > 0);
    play->click();
    QTRY_VERIFY(!sync->isPlaying());
    QVERIFY(!play->isChecked());
    gotoStart->click();
    QTRY_COMPARE(sync->currentTicks(), QmdVorma::Ticks(0));
}

// The box ranges from 1 to 999. A document tempo of 5000 is shown clamped as 999, while the
// document keeps 5000 with no undo step, so displaying a value writes nothing back. A user edit to
// 90 writes through as an undoable step named Tempo.
void TestTransport::tempoBoxClampsWithoutWritingAndEditsAreUndoable()
{
    VormaWindow window;
    settle();
    auto *tempo = window.findChild<QSpinBox *>(QStringLiteral("tempoSpinBox"));
    QCOMPARE(tempo->minimum(), 1);
    QCOMPARE(tempo->maximum(), 999);

    window.controller()->requestSetData(Keys::Tempo, 5000, QmdIndex(), noUndo());
    QTRY_COMPARE(tempo->value(), 999);
    settle();
    QCOMPARE(window.controller()->data(Keys::Tempo).toInt(), 5000);
    QVERIFY(!window.controller()->canUndo());

    tempo->setValue(90);
    QTRY_COMPARE(window.controller()->data(Keys::Tempo).toInt(), 90);
    QVERIFY(window.controller()->canUndo());
    QCOMPARE(window.controller()->undoText(), QStringLiteral("Tempo"));
}

// Turning MIDI triggering on through its button is stored in the document without an undo step.
void TestTransport::midiTriggeringIsNoUndoStep()
{
    VormaWindow window;
    settle();
    auto *triggering = window.findChild<QPushButton *>(QStringLiteral("midiTriggeringButton"));
    QVERIFY(!triggering->isChecked());
    triggering->click();
    QTRY_VERIFY(window.controller()->data(Keys::MidiTriggeringEnabled).toBool());
    QVERIFY(!window.controller()->canUndo());
}

// The toolbar's style sheet must style QFrame#lcdFrame, and the voice group tool keeps a 40 by 24
// size. Clicking that tool sets Tool 3. Setting Tool 1 in the document then checks the zoom tool
// and unchecks the voice group tool.
void TestTransport::toolChooserTriggersTheToolActions()
{
    VormaWindow window;
    settle();
    QVERIFY(window.toolBar()->styleSheet().contains(QStringLiteral("QFrame#lcdFrame")));
    auto *voiceGroupTool = window.findChild<QToolButton *>(QStringLiteral("voiceGroupTool"));
    QCOMPARE(voiceGroupTool->size(), QSize(40, 24));
    voiceGroupTool->click();
    QTRY_COMPARE(window.controller()->data(Keys::Tool).toInt(), 3);
    window.controller()->requestSetData(Keys::Tool, 1, QmdIndex(), noUndo());
    QTRY_VERIFY(window.findChild<QToolButton *>(QStringLiteral("zoomTool"))->isChecked());
    QVERIFY(!voiceGroupTool->isChecked());
}

// The .moc include that follows supplies the meta-object code for the Q_OBJECT class declared in
// this .cpp file.
VORMA_GUI_TEST_MAIN(TestTransport)
#include "tst_transportcontrols.moc"
