/*
 * GUI tests for CCItemEdit, the inspector row that edits one continuous-controller entry of an
 * edge, driven through EdgeFixture, which adds entries, writes their keys and finds their rows.
 * Each test builds a row, works its widgets or sends synthesized key, mouse or MIDI events,
 * settles, and then compares the stored codes and curve points, the undo and redo texts, and what
 * the row shows. The tests cover how values split into MSB and LSB parts, how codes pair, how
 * curve ends stay locked, and MIDI learn. They also check that building a row or showing damaged
 * data writes nothing, and that focus moves only on a user action.
 */
#include "inspector/ControllerTestSupport.h"
#include "GuiTestMain.h"

#include "inspector/CurvePlot.h"
#include "inspector/HoverPoints.h"
#include "widgets/MidiEvent.h"
#include "widgets/WheellessChooser.h"
#include "widgets/WheellessQwpComboBox.h"

#include <QDial>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

#include <limits>

namespace Keys = QmdVorma::Keys;

namespace {

// findData gives -1 when no item carries the code, and that leaves the box with no current item.
// The settle lets the request the change makes finish.
void chooseCode(QComboBox *box, int code)
{
    box->setCurrentIndex(box->findData(code));
    settle();
}

// The result is the receiving widget's return value for the event, so a test can check that the
// widget took the MIDI message.
bool sendMidi(QWidget *w, const QVector<quint8> &bytes)
{
    MidiEvent event(bytes, 0.0);
    return QCoreApplication::sendEvent(w, &event);
}

// Only a press is sent, with no release, and it goes straight to the widget whatever holds the
// focus.
void pressKey(QWidget *w, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

class TestCCItemEdit : public QObject
{
    Q_OBJECT

private slots:
    void singleValueShowsTheValue();
    void sliderWritesTheFirstPoint();
    void curveLoadsIntoTheFrameWithLockedEnds();
    void pointBoxesMoveTheCurrentPoint();
    void draggingAPointWritesTheCurve();
    void damagedEntriesShowWithoutBeingRewritten();
    void codesPairAfterTheHandlerSettles_data();
    void codesPairAfterTheHandlerSettles();
    void editedCurveStaysWhenCodesChange();
    void widgetsFollowTheCodes();
    void midiLearn_data();
    void midiLearn();
    void midiLearnOnACurvePoint_data();
    void midiLearnOnACurvePoint();
    void undoOfACodeChangeKeepsRedoAndCleanState();
    void undoRestoringOddCodesWritesNothing();
    void buildingARowIssuesNoRequest();
    void onlyAUserTabChangeTakesTheFocus();
};

// 10000 splits as 78 * 128 + 16, which gives the MSB and LSB boxes. The pitch-bend box shows it
// relative to the centre: 10000 - 8192 = 1808.
void TestCCItemEdit::singleValueShowsTheValue()
{
    EdgeFixture f;
    f.select();
    const QmdItemId id = f.addController(QmdVorma::SingleValue, 1, -1);
    f.set(id, Keys::CurvePoints, QVariant::fromValue(poly({{0, 10000}})));
    CCItemEdit *row = f.row(id);
    QVERIFY(row);
    QCOMPARE(row->stackedEditWidget->currentIndex(), 0);
    QCOMPARE(row->singleValueCombinedSlider->value(), 10000);
    QCOMPARE(row->singleValueCombinedDial->value(), 10000);
    QCOMPARE(row->singleValueStandardCombinedSpinBox->value(), 10000);
    QCOMPARE(row->singleValueMsbSpinBox->value(), 78);
    QCOMPARE(row->singleValueLsbSpinBox->value(), 16);
    QCOMPARE(row->singleValuePitchBendCombinedSpinBox->value(), 1808);
}

// The slider rewrites only the first point's y, and the second point (0.5, 7) is kept.
void TestCCItemEdit::sliderWritesTheFirstPoint()
{
    EdgeFixture f;
    f.select();
    const QmdItemId id = f.addController(QmdVorma::SingleValue, 1, -1);
    f.set(id, Keys::CurvePoints, QVariant::fromValue(poly({{0, 3}, {0.5, 7}})));
    CCItemEdit *row = f.row(id);
    row->singleValueCombinedSlider->setValue(5000);
    settle();
    QCOMPARE(f.points(id), poly({{0, 5000}, {0.5, 7}}));
    QCOMPARE(f.controller().undoText(), QStringLiteral("Set Data"));
    QCOMPARE(row->singleValueStandardCombinedSpinBox->value(), 5000);
    // MSB and LSB boxes make the value up again.
    row->singleValueMsbSpinBox->setValue(10);
    settle();
    // 5000 = 39 * 128 + 8, so setting the MSB to 10 keeps the fine part 8 and gives 1288.
    QCOMPARE(f.points(id).first(), QPointF(0, 10 * 128 + 5000 % 128));
}

// The ends are pinned to the frame corners and locked to their sides. Backspace with an end
// current deletes nothing, while Delete on the middle point removes it and current falls back to
// index 0.
void TestCCItemEdit::curveLoadsIntoTheFrameWithLockedEnds()
{
    EdgeFixture f;
    f.select();
    const QmdItemId id = f.addController(QmdVorma::LinearCurve, 1, -1);
    f.set(id, Keys::CurvePoints, QVariant::fromValue(poly({{0, 0}, {0.5, 8192}, {1, 16383}})));
    CCItemEdit *row = f.row(id);
    HoverPoints *points = row->hoverPoints();
    QCOMPARE(row->stackedEditWidget->currentIndex(), 1);
    QCOMPARE(points->points().first(), row->curveBounds().bottomLeft());
    QCOMPARE(points->points().last(), row->curveBounds().topRight());
    QCOMPARE(points->lockFlags(0), uint(HoverPoints::LockToLeft));
    QCOMPARE(points->lockFlags(2), uint(HoverPoints::LockToRight));
    QCOMPARE(points->currentIndex(), 0);
    pressKey(row->curveEdit, Qt::Key_Backspace);
    settle();
    QCOMPARE(f.points(id).size(), 3);
    QCOMPARE(points->currentIndex(), 0);
    points->setCurrentIndex(1);
    pressKey(row->curveEdit, Qt::Key_Delete);
    settle();
    QCOMPARE(f.points(id), poly({{0, 0}, {1, 16383}}));
    QCOMPARE(points->currentIndex(), 0);
    QCOMPARE(f.controller().undoText(), QStringLiteral("Curve Points"));
    // Elsewhere in the row the delete keys are the widget's own.
    pressKey(row->pointMsbSpinBox, Qt::Key_Delete);
    settle();
    QCOMPARE(f.points(id).size(), 2);
}

// With LSB code 33 the combined box edits the full 0 to 16383 range.
void TestCCItemEdit::pointBoxesMoveTheCurrentPoint()
{
    EdgeFixture f;
    f.select();
    const QmdItemId id = f.addController(QmdVorma::CubicCurve, 1, 33);
    f.set(id, Keys::CurvePoints, QVariant::fromValue(poly({{0, 0}, {0.25, 100}, {1, 0}})));
    CCItemEdit *row = f.row(id);
    row->hoverPoints()->setCurrentIndex(1);
    QCOMPARE(row->pointStandardCombinedSpinBox->value(), 100);
    row->pointXSpinBox->setValue(0.5);
    settle();
    QCOMPARE(f.points(id).at(1).x(), 0.5);
    row->pointStandardCombinedSpinBox->setValue(16383);
    settle();
    QCOMPARE(f.points(id).at(1), QPointF(0.5, 16383));
    row->hoverPoints()->setCurrentIndex(0);
    // The first point is locked to the left, so its x stays 0 whatever the box asks for.
    row->pointXSpinBox->setValue(0.5);
    settle();
    QCOMPARE(f.points(id).at(0).x(), 0.0);
    // Index 3 is past the last point, so either the boxes turn off or the current point falls back
    // to 0.
    row->hoverPoints()->setCurrentIndex(3);
    QVERIFY(!row->pointXSpinBox->isEnabled() || row->hoverPoints()->currentIndex() == 0);
}

void TestCCItemEdit::draggingAPointWritesTheCurve()
{
    EdgeFixture f;
    f.select();
    const QmdItemId id = f.addController(QmdVorma::LinearCurve, 1, -1);
    CCItemEdit *row = f.row(id);
    // A new linear entry starts flat at zero from x 0 to x 1.
    QCOMPARE(f.points(id), poly({{0, 0}, {1, 0}}));
    const auto send = [&](QEvent::Type type, QPointF pos) {
        QMouseEvent event(type, pos, pos, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row->curveEdit, &event);
    };
    const QRectF plot = row->curveBounds();
    // The press lands on the right end. The drag goes past the frame's right edge and up to its
    // top, so x stays locked at 1 and y lands on the maximum 16383.
    send(QEvent::MouseButtonPress, plot.bottomRight());
    send(QEvent::MouseMove, plot.topRight() + QPointF(19, 0));
    send(QEvent::MouseButtonRelease, plot.topRight() + QPointF(19, 0));
    settle();
    QCOMPARE(f.points(id), poly({{0, 0}, {1, 16383}}));
    QCOMPARE(f.controller().undoText(), QStringLiteral("Curve Points"));
    // A click on empty space adds a point, between the ends.
    send(QEvent::MouseButtonPress, plot.center() - QPointF(0, 10));
    send(QEvent::MouseButtonRelease, plot.center() - QPointF(0, 10));
    settle();
    QCOMPARE(f.points(id).size(), 3);
    QVERIFY(qAbs(f.points(id).at(1).x() - 0.5) < 0.01);
}

void TestCCItemEdit::damagedEntriesShowWithoutBeingRewritten()
{
    EdgeFixture f;
    // Every stored point is out of range somehow: a NaN x, x 2 with y 99999, y -3, and then 3000
    // more with y up to 2999 and x in sevenths, 3003 points in all. The codes 500 and -9 are not
    // valid either.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QPolygonF damaged = poly({{nan, 5}, {2, 99999}, {0.5, -3}});
    for (int i = 0; i < 3000; ++i)
        damaged << QPointF(i % 7 / 7.0, i);
    f.doc.write([&](QmdDirectModelInterface &d) {
        const QmdIndex edge = d.index(f.edge, d.index(Keys::Elements));
        d.setType(Keys::ContinuousControllers, Qmd::IntDict, edge);
        const QmdIndex controllers = d.index(Keys::ContinuousControllers, edge);
        const QmdIndex entry = d.index(d.addType(Qmd::StrDict, controllers), controllers);
        d.setData(Keys::CurveType, 2, entry);
        d.setData(Keys::MsbCode, 500, entry);
        d.setData(Keys::LsbCode, -9, entry);
        d.setData(Keys::CurvePoints, QVariant::fromValue(damaged), entry);
    });
    settle();
    // The undo text is taken before selecting, so an unchanged text afterwards shows that building
    // the row issued no request.
    const QString undoText = f.controller().undoText();
    f.select();
    const QmdItemId id = f.controller().itemIds(f.controllers()).first();
    CCItemEdit *row = f.row(id);
    QVERIFY(row);
    const QRectF bounds = row->curveBounds();
    // Each shown point is clamped into the frame, while the stored entry keeps its codes and all
    // 3003 points.
    for (const QPointF &p : row->hoverPoints()->points())
        QVERIFY(bounds.contains(p));
    QVERIFY(row->msbComboBox->currentIndex() <= 0);
    QVERIFY(!row->pointPitchBendCombinedSpinBox->isVisibleTo(row));
    QCOMPARE(f.value(id, Keys::MsbCode).toInt(), 500);
    QCOMPARE(f.value(id, Keys::LsbCode).toInt(), -9);
    QCOMPARE(f.points(id).size(), damaged.size());
    QCOMPARE(f.controller().undoText(), undoText);
}

void TestCCItemEdit::codesPairAfterTheHandlerSettles_data()
{
    // autoLsb is the setting, msb and lsb are the entry's starting codes, chooseLsb says which box
    // gets code, and curveValue is the flat y expected afterwards at both ends.
    QTest::addColumn<bool>("autoLsb");
    QTest::addColumn<int>("msb");
    QTest::addColumn<int>("lsb");
    QTest::addColumn<bool>("chooseLsb");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("expectedMsb");
    QTest::addColumn<int>("expectedLsb");
    QTest::addColumn<double>("curveValue");
    // In these rows the paired LSB is the MSB code plus 32 (1 and 33, 7 and 39, 10 and 42). A flat
    // default curve moves to 16256 = 127 * 128 with MSB only, to 16383 with an LSB, and to the
    // centre 8192 for pitch bend or pan.
    QTest::newRow("volume") << false << 1 << -1 << false << 7 << 7 << -1 << 16256.0;
    QTest::newRow("volume, auto LSB") << true << 1 << 33 << false << 7 << 7 << 39 << 16383.0;
    QTest::newRow("pitch bend MSB") << false << 1 << -1 << false << -2 << -2 << -2 << 8192.0;
    QTest::newRow("pitch bend LSB") << false << 1 << -1 << true << -2 << -2 << -2 << 8192.0;
    QTest::newRow("leaving bend") << false << -2 << -2 << false << 1 << 1 << -1 << 0.0;
    QTest::newRow("leaving bend, auto") << true << -2 << -2 << false << 1 << 1 << 33 << 0.0;
    // Code 64 gets no partner, so the LSB 33 stays.
    QTest::newRow("no partner keeps LSB") << true << 1 << 33 << false << 64 << 64 << 33 << 0.0;
    QTest::newRow("pan, auto") << true << 1 << 33 << false << 10 << 10 << 42 << 8192.0;
}

void TestCCItemEdit::codesPairAfterTheHandlerSettles()
{
    QFETCH(bool, autoLsb);
    QFETCH(int, msb);
    QFETCH(int, lsb);
    QFETCH(bool, chooseLsb);
    QFETCH(int, code);
    EdgeFixture f;
    // The setting goes in before the row is built, so the row pairs codes by it.
    f.settings.values.insert(controllersAutoLsbKey(), autoLsb);
    f.select();
    const QmdItemId id = f.addController(QmdVorma::LinearCurve, msb, lsb);
    const QPolygonF before = f.points(id);
    CCItemEdit *row = f.row(id);
    // chooseCode settles, so the pairing and curve follow-ups have run before the checks.
    chooseCode(chooseLsb ? row->lsbComboBox : row->msbComboBox, code);
    QTEST(f.value(id, Keys::MsbCode).toInt(), "expectedMsb");
    QTEST(f.value(id, Keys::LsbCode).toInt(), "expectedLsb");
    QFETCH(double, curveValue);
    QCOMPARE(f.points(id), poly({{0, curveValue}, {1, curveValue}}));
    // The boxes must show the codes actually stored after pairing, not just the code the test
    // chose.
    QCOMPARE(row->msbComboBox->currentData().toInt(), f.value(id, Keys::MsbCode).toInt());
    QCOMPARE(row->lsbComboBox->currentData().toInt(), f.value(id, Keys::LsbCode).toInt());
    // The follow-ups are one step with the change.
    undo(f.doc);
    QCOMPARE(f.value(id, Keys::MsbCode).toInt(), msb);
    QCOMPARE(f.value(id, Keys::LsbCode).toInt(), lsb);
    QCOMPARE(f.points(id), before);
}

// Unlike the default curve in the pairing rows, a curve that has been set keeps its points when
// the code changes.
void TestCCItemEdit::editedCurveStaysWhenCodesChange()
{
    EdgeFixture f;
    f.select();
    const QmdItemId id = f.addController(QmdVorma::LinearCurve, 1, -1);
    f.set(id, Keys::CurvePoints, QVariant::fromValue(poly({{0, 10}, {1, 20}})));
    chooseCode(f.row(id)->msbComboBox, 7);
    QCOMPARE(f.points(id), poly({{0, 10}, {1, 20}}));
}

void TestCCItemEdit::widgetsFollowTheCodes()
{
    EdgeFixture f;
    f.select();
    const QmdItemId id = f.addController(QmdVorma::SingleValue, 1, -1);
    CCItemEdit *row = f.row(id);
    // isVisibleTo(row) checks the widget as the row lays it out, even if the window itself is
    // hidden.
    const auto shown = [row](QWidget *w) { return w->isVisibleTo(row); };
    QVERIFY(shown(row->singleValueMsbSpinBox));
    QVERIFY(!shown(row->singleValueLsbSpinBox));
    QVERIFY(!shown(row->singleValuePitchBendCombinedSpinBox));
    QCOMPARE(row->curveEdit->scale(), CurvePlot::MsbOnly);
    // Adding LSB 33 shows the fine and combined widgets and switches the plot to the combined
    // scale.
    chooseCode(row->lsbComboBox, 33);
    QVERIFY(shown(row->singleValueLsbSpinBox));
    QVERIFY(shown(row->singleValueStandardCombinedSpinBox));
    QVERIFY(shown(row->singleValueCombinedValueMarkers));
    QCOMPARE(row->curveEdit->scale(), CurvePlot::MsbCombined);
    // Pitch bend (-2) hides the MSB and LSB boxes, shows the bend box and turns off the LSB
    // chooser, since bend fixes both codes.
    chooseCode(row->msbComboBox, -2);
    QVERIFY(!shown(row->singleValueMsbSpinBox));
    QVERIFY(!shown(row->singleValueLsbSpinBox));
    QVERIFY(shown(row->singleValuePitchBendCombinedSpinBox));
    QVERIFY(shown(row->singleValuePitchBendMarkers));
    QVERIFY(!row->lsbComboBox->isEnabled());
    QCOMPARE(row->curveEdit->scale(), CurvePlot::PitchBend);
}

void TestCCItemEdit::midiLearn_data()
{
    QTest::addColumn<QVector<quint8>>("bytes");
    QTest::addColumn<int>("msb");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("undoText");
    // Status 0xB2 is a control change on channel 2, and it still teaches controller 0x4A = 74. Its
    // value 0x40 = 64 becomes the MSB, and the fine part 16 of 10000 is kept: 64 * 128 + 16 =
    // 8208.
    QTest::newRow("control change, any channel") << QVector<quint8>{0xB2, 0x4A, 0x40} << 74 << 64.0 * 128 + 16
                                                 << "Controller MSB && Value";
    // The pitch-bend data bytes 0x00 and 0x40 combine as 0x40 * 128 + 0x00 = 8192.
    QTest::newRow("pitch bend") << QVector<quint8>{0xE0, 0x00, 0x40} << -2 << 8192.0 << "Controller MSB && Value";
    // A note-on or a control change cut short to two bytes teaches nothing, so the top undo step
    // is still the "Set" left by the earlier write.
    QTest::newRow("note on") << QVector<quint8>{0x92, 0x40, 0x40} << 1 << 10000.0 << "Set";
    QTest::newRow("two bytes") << QVector<quint8>{0xB0, 0x07} << 1 << 10000.0 << "Set";
}

void TestCCItemEdit::midiLearn()
{
    QFETCH(QVector<quint8>, bytes);
    EdgeFixture f;
    f.select();
    const QmdItemId id = f.addController(QmdVorma::SingleValue, 1, -1);
    f.set(id, Keys::CurvePoints, QVariant::fromValue(poly({{0, 10000}})));
    CCItemEdit *row = f.row(id);
    QVERIFY(sendMidi(row->singleValueCombinedDial, bytes));
    settle();
    QTEST(f.value(id, Keys::MsbCode).toInt(), "msb");
    QFETCH(double, value);
    QCOMPARE(f.points(id).first().y(), value);
    QTEST(f.controller().undoText(), "undoText");
    // A learnt code and value form one undo step, and undoing it restores both codes and the
    // point.
    if (f.controller().undoText() != QLatin1String("Set")) {
        undo(f.doc);
        QCOMPARE(f.value(id, Keys::MsbCode).toInt(), 1);
        QCOMPARE(f.value(id, Keys::LsbCode).toInt(), -1);
        QCOMPARE(f.points(id), poly({{0, 10000}}));
    }
    // The curve-type chooser learns nothing.
    const int msb = f.value(id, Keys::MsbCode).toInt();
    sendMidi(row->curveTypeChooser, {0xB0, 0x0B, 0x40});
    settle();
    QCOMPARE(f.value(id, Keys::MsbCode).toInt(), msb);
}

void TestCCItemEdit::midiLearnOnACurvePoint_data()
{
    QTest::addColumn<QPolygonF>("stored"); // empty: the default curve
    QTest::addColumn<int>("current");      // in the frame, along x
    QTest::addColumn<QPolygonF>("learnt");
    // With the default curve, index 1 is the right end. Value 0x7F gives 127 * 128 = 16256, and
    // the fine part is 0.
    QTest::newRow("default curve") << QPolygonF() << 1 << poly({{0, 0}, {1, 127 * 128}});
    // The frame shows (0, 200), (0.5, 300), (1, 100); its middle point is
    // the last one stored, and only it changes (keeping its fine part).
    QTest::newRow("stored out of order") << poly({{1, 100}, {0, 200}, {0.5, 300}}) << 1
                                         << poly({{1, 100}, {0, 200}, {0.5, 127 * 128 + 300 % 128}});
}

void TestCCItemEdit::midiLearnOnACurvePoint()
{
    QFETCH(QPolygonF, stored);
    QFETCH(int, current);
    EdgeFixture f;
    f.select();
    const QmdItemId id = f.addController(QmdVorma::LinearCurve, 1, -1);
    if (!stored.isEmpty())
        f.set(id, Keys::CurvePoints, QVariant::fromValue(stored));
    CCItemEdit *row = f.row(id);
    // The index is in frame order, which may differ from the stored order.
    row->hoverPoints()->setCurrentIndex(current);
    QVERIFY(sendMidi(row->curveEdit, {0xB0, 0x07, 0x7F}));
    settle();
    QCOMPARE(f.value(id, Keys::MsbCode).toInt(), 7);
    QTEST(f.points(id), "learnt");
    QCOMPARE(f.controller().undoText(), QStringLiteral("Controller MSB && Curve Points"));
}

void TestCCItemEdit::undoOfACodeChangeKeepsRedoAndCleanState()
{
    EdgeFixture f;
    f.settings.values.insert(controllersAutoLsbKey(), true);
    f.select();
    const QmdItemId id = f.addController(QmdVorma::LinearCurve, 1, 33);
    // The state is marked clean before the change, so undo must land back on it while keeping the
    // step to redo.
    f.controller().requestMarkAsCleanState();
    settle();
    chooseCode(f.row(id)->msbComboBox, 7);
    QCOMPARE(f.value(id, Keys::LsbCode).toInt(), 39);
    QVERIFY(!f.controller().isAtCleanState());
    undo(f.doc);
    QVERIFY(f.controller().canRedo());
    QVERIFY(f.controller().isAtCleanState());
    QCOMPARE(f.value(id, Keys::MsbCode).toInt(), 1);
    redo(f.doc);
    QCOMPARE(f.value(id, Keys::LsbCode).toInt(), 39);
    // Redo brings back the pairing follow-ups too: LSB 39 and the curve flat at 16383.
    QCOMPARE(f.points(id), poly({{0, 16383}, {1, 16383}}));
    QVERIFY(f.controller().canUndo());
}

void TestCCItemEdit::undoRestoringOddCodesWritesNothing()
{
    EdgeFixture f;
    f.settings.values.insert(controllersAutoLsbKey(), true);
    f.select();
    const QmdItemId id = f.addController(QmdVorma::LinearCurve, 1, 33);
    // The list is set to edge 0 before the direct write, and the edge is selected again after it.
    // The row is therefore built over codes -2 and 5.
    f.list.setEdge(0);
    settle();
    // Pitch bend with a controller LSB, as an older file may hold it.
    f.doc.write([&](QmdDirectModelInterface &d) {
        d.setData(Keys::MsbCode, -2, f.entry(id));
        d.setData(Keys::LsbCode, 5, f.entry(id));
    });
    settle();
    f.select();
    chooseCode(f.row(id)->msbComboBox, 1);
    QCOMPARE(f.value(id, Keys::LsbCode).toInt(), 33);
    // Undo writes back exactly -2 and 5, with no re-pairing, and redo stays available.
    undo(f.doc);
    QCOMPARE(f.value(id, Keys::MsbCode).toInt(), -2);
    QCOMPARE(f.value(id, Keys::LsbCode).toInt(), 5);
    QVERIFY(f.controller().canRedo());
    redo(f.doc);
    QCOMPARE(f.value(id, Keys::LsbCode).toInt(), 33);
}

void TestCCItemEdit::buildingARowIssuesNoRequest()
{
    EdgeFixture f;
    f.settings.values.insert(controllersAutoLsbKey(), true);
    f.select();
    const QmdItemId id = f.addController(QmdVorma::LinearCurve, 1, -1);
    f.list.setEdge(0);
    settle();
    // Codes that pairing would change, as a file may hold them.
    f.doc.write([&](QmdDirectModelInterface &d) {
        const QmdIndex entry = f.entry(id);
        d.setData(Keys::MsbCode, -2, entry);
        d.setData(Keys::LsbCode, 5, entry);
    });
    settle();
    // A step to redo, which selecting must keep.
    f.controller().requestSetData(Keys::Tempo, 100, QmdIndex(), QmdRequestOptions{0, QStringLiteral("Tempo"), 0});
    settle();
    undo(f.doc);
    const QString undoText = f.controller().undoText();
    const QPolygonF before = f.points(id);
    // Selecting twice builds the row twice, and both builds must leave codes, points, undo and
    // redo as they were.
    f.select();
    f.select();
    QVERIFY(f.row(id));
    QCOMPARE(f.value(id, Keys::LsbCode).toInt(), 5);
    QCOMPARE(f.points(id), before);
    QCOMPARE(f.controller().undoText(), undoText);
    QCOMPARE(f.controller().redoText(), QStringLiteral("Tempo"));
}

void TestCCItemEdit::onlyAUserTabChangeTakesTheFocus()
{
    QWidget window; // outlives the list it holds
    EdgeFixture f;
    auto *layout = new QVBoxLayout(&window);
    auto *canvas = new QLineEdit(&window);
    layout->addWidget(canvas);
    layout->addWidget(&f.list);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    canvas->setFocus();
    const QmdItemId id = f.addController(QmdVorma::LinearCurve, 1, -1);
    f.select();
    QCOMPARE(QApplication::focusWidget(), canvas);
    CCItemEdit *row = f.row(id);
    // Following the document leaves the focus where it is.
    f.set(id, Keys::CurveType, 3);
    QCOMPARE(row->curveTypeChooser->currentIndex(), 3);
    QCOMPARE(QApplication::focusWidget(), canvas);
    // A real click on tab 1 writes curve type 1 and moves the focus into the row's MSB chooser.
    QTest::mouseClick(row->curveTypeChooser, Qt::LeftButton, {}, row->curveTypeChooser->tabRect(1).center());
    settle();
    QCOMPARE(f.value(id, Keys::CurveType).toInt(), 1);
    QCOMPARE(QApplication::focusWidget(), row->msbComboBox);
}

VORMA_GUI_TEST_MAIN(TestCCItemEdit)
#include "tst_ccitemedit.moc"
