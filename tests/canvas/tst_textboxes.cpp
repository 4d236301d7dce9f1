#include "FakeDialogsProvider.h"
#include "GuiTestMain.h"
#include "ProcessorTime.h"
#include "canvas/CanvasTestSupport.h"

#include "canvas/GraphicsTextBoxEdit.h"
#include "canvas/GraphicsTextBoxItem.h"
#include "canvas/TextBoxDocument.h"
#include "canvas/TextBoxPictures.h"
#include "QmdVorma/ShownText.h"
#include "widgets/ApplicationServices.h"
#include "widgets/RichTextBounds.h"
#include "widgets/TextBoxBudget.h"

#include <QBuffer>
#include <QClipboard>
#include <QGraphicsSceneContextMenuEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace QmdVorma;

// Stands in for the document window: the view inside, and the signal it
// emits before saving, undoing or closing.
class FakeWindow : public QWidget
{
    Q_OBJECT
signals:
    void openEditsWriteRequested();
};

namespace {

const QString boxText = QStringLiteral("<html><body>Hello world</body></html>");

// A document on a view inside an active window, holding one text box at
// the origin whose editor (opened when it was drawn) has been closed.
struct TextBoxFixture : CanvasDocument
{
    FakeWindow window;
    NetworkView *view = new NetworkView;
    QmdItemId box = 0;

    TextBoxFixture()
    {
        attach();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->setNetworkScene(&scene);
        view->setController(&doc.controller);
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        const bool active = QTest::qWaitForWindowActive(&window);
        Q_ASSERT(active);
        Q_UNUSED(active)
        view->setSceneRect(-300, -200, 600, 400);
        view->centerOn(0, 0);
        setRoot(Keys::Tool, NetworkView::SelectionTool);

        doc.controller.requestAddTextBox(TickPoint(0, 0), boxText, {},
                                         QmdRequestOptions{0, QStringLiteral("Text Box"), 0});
        settle();
        box = lastElement(doc);
        item()->closeEditor();
        scene.clearSelection();
        settle();
    }

    GraphicsTextBoxItem *item() const { return CanvasDocument::item<GraphicsTextBoxItem>(box); }
    GraphicsTextBoxEdit *editor() const { return item() ? item()->editor() : nullptr; }
    QString storedText() const { return doc.controller.elementData(box, Keys::Text).toString(); }

    QPoint at(const QPointF &scenePos) const { return view->mapFromScene(scenePos); }
    // A point on the box's text, item coordinates to the view's.
    QPoint onText(double x) const { return at(item()->mapToScene(QPointF(x, item()->boundingRect().center().y()))); }

    void click(const QPoint &pos)
    {
        QMouseEvent press(QEvent::MouseButtonPress, pos, view->viewport()->mapToGlobal(pos), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, view->viewport()->mapToGlobal(pos), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
        settle();
    }
    void clickOnEmptyCanvas() { click(at(QPointF(-250, 150))); }

    void openEditor()
    {
        item()->openEditor(item()->boundingRect().center());
        QVERIFY(editor());
        QCOMPARE(scene.focusItem(), editor());
    }
    void type(const QString &text) { QTest::keyClicks(view, text); }

    // The box and `count` - 1 more, each with `html`, their editors closed.
    QList<QmdItemId> boxesWith(const QString &html, int count)
    {
        QList<QmdItemId> ids{box};
        setElement(box, Keys::Text, html);
        for (int i = 1; i < count; ++i) {
            doc.controller.requestAddTextBox(TickPoint(0, 0), html, {},
                                             QmdRequestOptions{0, QStringLiteral("Text Box"), 0});
            settle();
            ids.append(lastElement(doc));
            CanvasDocument::item<GraphicsTextBoxItem>(ids.last())->closeEditor();
        }
        return ids;
    }

    // Pastes into the box's editor and ends editing.
    void paste(const QString &html, const QString &text = QString())
    {
        openEditor();
        auto *mime = new QMimeData;
        mime->setHtml(html);
        if (!text.isNull())
            mime->setText(text);
        QGuiApplication::clipboard()->setMimeData(mime);
        editor()->textEdit()->paste();
        clickOnEmptyCanvas();
        QTRY_VERIFY(!editor());
    }
};

// How many pixels of the item, painted on the background, pass the test.
int pixelsWhere(QGraphicsItem *item, const QColor &background, const std::function<bool(const QColor &)> &test)
{
    QImage image(160, 60, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    option.exposedRect = item->boundingRect();
    item->paint(&painter, &option, nullptr);
    painter.end();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
}

// How many pixels of the item, painted on mid grey, are in that colour.
int pixelsIn(QGraphicsItem *item, const QColor &colour)
{
    return pixelsWhere(item, QColor(128, 128, 128), [colour](const QColor &c) {
        return qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 30;
    });
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Ends the test program when what it guards has worked past its time or
// grown memory past a bound: a fault that would spin for minutes (an endless
// device) or swamp the machine fails at once instead. The time is the
// processor time this process spends, not the clock's, so that a busy machine
// is no failure; a fault that blocks without working (a named pipe) is left
// to the test's time-out.
class Watchdog
{
public:
    Watchdog(const char *what, int seconds, qint64 growthBytes)
        : m_what(what)
        , m_seconds(seconds * SanitizerSlowdown)
        , m_memoryLimit(residentBytes() + growthBytes)
        , m_cpuLimit(processCpuMs() + qint64(m_seconds) * 1000)
        , m_thread([this] { watch(); })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_woken.notify_one();
        m_thread.join();
    }

private:
    // The sanitizers run the decoding guarded here several times slower;
    // a hang is still a hang at five times the time.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    static constexpr int SanitizerSlowdown = 5;
#else
    static constexpr int SanitizerSlowdown = 1;
#endif

    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_woken.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; })) {
            const qint64 resident = residentBytes();
            if (processCpuMs() > m_cpuLimit || resident > m_memoryLimit) {
                std::fprintf(stderr, "FAIL: %s: still busy after %d s of processor time, or %lld MB resident\n",
                             m_what.constData(), m_seconds, resident >> 20);
                std::_Exit(1);
            }
        }
    }

    const QByteArray m_what;
    const int m_seconds;
    const qint64 m_memoryLimit;
    const qint64 m_cpuLimit;
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

class TestTextBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { ApplicationServices::registerProvider(nullptr); }

    void newBoxIsEditedWithItsTextSelected();
    void firstClickSelectsSecondClickEditsAtTheClick();
    void textToolOpensTheEditorOnABox();
    void editorPaintsInsteadOfTheBox();
    void closingWithoutChangeMakesNoStep();
    void editingEndsInOneTextStep();
    void eachVisitUndoesOnlyItsOwnTyping();
    void saveRequestCommitsFirst();
    void focusToItsMenuKeepsTheEditorOpen();
    void fontMenuActsOnTheSelection();
    void focusToAServingDialogKeepsTheEditorOpen_data();
    void focusToAServingDialogKeepsTheEditorOpen();
    void formatKeys_data();
    void formatKeys();
    void boxGoingWhileEditedWritesNothing_data();
    void boxGoingWhileEditedWritesNothing();
    void textTakesTheAnnotationColourUnlessItHasItsOwn_data();
    void textTakesTheAnnotationColourUnlessItHasItsOwn();
    void typedTextKeepsFollowingTheStyle();
    void deepTextShowsItsMarkupAsPlainText_data();
    void deepTextShowsItsMarkupAsPlainText();
    void namedFilesShowAtOnceAndOnlyIfTheyArePictures_data();
    void namedFilesShowAtOnceAndOnlyIfTheyArePictures();
    void sizesBeyondTheLayoutShowAtOnce_data();
    void sizesBeyondTheLayoutShowAtOnce();
    void picturesDecodeOnceAtTheirSizeWithinABudget_data();
    void picturesDecodeOnceAtTheirSizeWithinABudget();
    void aPictureShownAtManySizesIsDecodedOnce();
    void boxesBeyondTheDocumentsBudgetShowAsPlainText();
    void anOpenBoxKeepsItsPlaceInTheBudgetUntilItCloses();
    void plainTextShowsAtItsWidthAfterAnEditor();
    void editorIsNoLargerThanTheBoxShows();
    void marksBeyondTheBoundAreNotShown_data();
    void marksBeyondTheBoundAreNotShown();
    void formattingTooLargeToShowSaysWhy_data();
    void formattingTooLargeToShowSaysWhy();

private:
    // Pictures and paths a text box's HTML may name.
    QTemporaryDir m_dir;
    // Where a remote picture would be asked for.
    QTcpServer m_remote;
};

void TestTextBoxes::initTestCase()
{
    initTestScaleFactors();
    QVERIFY(m_dir.isValid());
    QVERIFY(m_remote.listen(QHostAddress::LocalHost));

    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && red.save(&buffer, "PNG"));
    QFile small(m_dir.filePath(QStringLiteral("small.png")));
    QVERIFY(small.open(QIODevice::WriteOnly) && small.write(png) == png.size());
    small.close();
    // The same picture, with bytes after its end that readers skip.
    // A picture one pixel wide: given a width, as tall as its width times
    // its height.
    QImage thin(1, 10000, QImage::Format_Mono);
    thin.fill(0);
    QVERIFY(thin.save(m_dir.filePath(QStringLiteral("thin.png")), "PNG"));
    QFile css(m_dir.filePath(QStringLiteral("huge.css")));
    QVERIFY(css.open(QIODevice::WriteOnly) && css.write("td { padding: 100000000px }") > 0);
    css.close();
    // Pictures of 16 million pixels, a few kilobytes each.
    QImage big(4096, 4096, QImage::Format_Mono);
    big.fill(0);
    for (int i = 0; i < 6; ++i)
        QVERIFY(big.save(m_dir.filePath(QStringLiteral("big%1.png").arg(i)), "PNG"));
    QFile large(m_dir.filePath(QStringLiteral("large.png")));
    QVERIFY(large.open(QIODevice::WriteOnly) && large.write(png) == png.size());
    QVERIFY(large.resize(TextBoxPictures::MaxResourceBytes + 1));
    large.close();
    // A few kilobytes that unpack to a red picture of 64 million pixels.
    QImage huge(16384, 4096, QImage::Format_Mono);
    huge.setColorTable({qRgb(255, 0, 0), qRgb(255, 0, 0)});
    huge.fill(0);
    QVERIFY(huge.save(m_dir.filePath(QStringLiteral("huge.png")), "PNG"));
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("huge.png"))).size() < 100000);
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
    QVERIFY(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.png"))).constData(), 0600) == 0);
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("pipe.png")), m_dir.filePath(QStringLiteral("link.png"))));
}

void TestTextBoxes::newBoxIsEditedWithItsTextSelected()
{
    TextBoxFixture f;
    f.setRoot(Keys::Tool, NetworkView::TextBoxTool);
    f.click(f.at(QPointF(0, 120)));
    auto *added = f.CanvasDocument::item<GraphicsTextBoxItem>(lastElement(f.doc));
    QVERIFY(added && added != f.item());
    QVERIFY(added->editor());
    QCOMPARE(added->editor()->textEdit()->textCursor().selectedText(), QStringLiteral("Text"));
    QCOMPARE(added->editor()->textEdit()->document(), added->document());

    added->closeEditor();
    undo(f.doc);
    redo(f.doc);
    auto *back = f.CanvasDocument::item<GraphicsTextBoxItem>(lastElement(f.doc));
    QVERIFY(back);
    QVERIFY(!back->editor());
}

void TestTextBoxes::firstClickSelectsSecondClickEditsAtTheClick()
{
    TextBoxFixture f;
    const QTextLine line = f.item()->document()->begin().layout()->lineAt(0);
    const double afterHello = f.item()->document()->documentMargin() + line.cursorToX(5);
    f.click(f.onText(afterHello + 1));
    QVERIFY(f.item()->isSelected());
    QVERIFY(!f.editor());

    f.click(f.onText(afterHello + 1));
    QVERIFY(f.editor());
    QCOMPARE(f.editor()->textEdit()->textCursor().position(), 5);
    QVERIFY(!f.editor()->textEdit()->textCursor().hasSelection());
}

void TestTextBoxes::textToolOpensTheEditorOnABox()
{
    TextBoxFixture f;
    f.setRoot(Keys::Tool, NetworkView::TextBoxTool);
    const int boxes = f.doc.controller.elementIds().size();
    f.click(f.onText(5));
    QVERIFY(f.editor());
    QCOMPARE(f.doc.controller.elementIds().size(), boxes);
}

void TestTextBoxes::editorPaintsInsteadOfTheBox()
{
    TextBoxFixture f;
    // The count of light (text) pixels the item paints on black.
    const auto lightPixels = [](QGraphicsItem *item) {
        return pixelsWhere(item, Qt::black, [](const QColor &c) { return qGray(c.rgb()) > 128; });
    };
    QVERIFY(lightPixels(f.item()) > 20);
    f.openEditor();
    QCOMPARE(lightPixels(f.item()), 0);
    QVERIFY(lightPixels(f.editor()) > 20);
    f.item()->closeEditor();
    QVERIFY(lightPixels(f.item()) > 20);
}

void TestTextBoxes::closingWithoutChangeMakesNoStep()
{
    TextBoxFixture f;
    f.openEditor();
    f.clickOnEmptyCanvas();
    QVERIFY(!f.editor());
    QCOMPARE(f.doc.controller.undoText(), QStringLiteral("Text Box"));
}

void TestTextBoxes::editingEndsInOneTextStep()
{
    TextBoxFixture f;
    f.openEditor();
    f.type(QStringLiteral("Big "));
    QVERIFY(f.item()->toPlainText().startsWith(QStringLiteral("Hello")));
    QVERIFY(f.item()->toPlainText().contains(QStringLiteral("Big ")));
    QCOMPARE(f.storedText(), boxText); // nothing written while typing

    f.clickOnEmptyCanvas();
    QTRY_VERIFY(!f.editor());
    QCOMPARE(f.doc.controller.undoText(), QStringLiteral("Text"));
    QCOMPARE(f.storedText(), f.item()->toHtml());
    QVERIFY(f.storedText().contains(QStringLiteral("Big ")));

    undo(f.doc);
    QCOMPARE(f.doc.controller.undoText(), QStringLiteral("Text Box"));
    QCOMPARE(f.item()->toPlainText(), QStringLiteral("Hello world"));
}

// What an earlier visit typed has been written: the document undoes it,
// not the editor of a later visit.
void TestTextBoxes::eachVisitUndoesOnlyItsOwnTyping()
{
    TextBoxFixture f;
    f.openEditor();
    f.type(QStringLiteral(" one"));
    f.clickOnEmptyCanvas();
    QTRY_VERIFY(!f.editor());
    f.openEditor();
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(f.item()->toPlainText().contains(QStringLiteral(" one")));
    f.type(QStringLiteral(" two"));
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!f.item()->toPlainText().contains(QStringLiteral(" two")));
    QVERIFY(f.item()->toPlainText().contains(QStringLiteral(" one")));
}

void TestTextBoxes::saveRequestCommitsFirst()
{
    TextBoxFixture f;
    f.openEditor();
    f.type(QStringLiteral("Saved "));
    QString textWhenSaving;
    QObject::connect(&f.window, &FakeWindow::openEditsWriteRequested, &f.window,
                     [&] { textWhenSaving = f.storedText(); });
    const int cursor = f.editor()->textEdit()->textCursor().position();
    emit f.window.openEditsWriteRequested();
    // The editor connected first, so it wrote before the window went on.
    QVERIFY(textWhenSaving.contains(QStringLiteral("Saved ")));
    QCOMPARE(f.doc.controller.undoText(), QStringLiteral("Text"));
    // Typing goes on where it was; closing then writes only what came since,
    // and the editor's undo does not reach what the save holds.
    QVERIFY(f.editor());
    QCOMPARE(f.editor()->textEdit()->textCursor().position(), cursor);
    const QString saved = f.storedText();
    const QString savedPlain = f.item()->toPlainText();
    f.type(QStringLiteral("more "));
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.item()->toPlainText(), savedPlain);
    f.type(QStringLiteral("again "));
    f.clickOnEmptyCanvas();
    QTRY_VERIFY(!f.editor());
    QVERIFY(f.storedText().contains(QStringLiteral("Saved again ")));
    undo(f.doc);
    QCOMPARE(f.storedText(), saved);
    QCOMPARE(f.doc.controller.undoText(), QStringLiteral("Text"));

    // A closed editor no longer listens.
    f.openEditor();
    f.item()->closeEditor();
    emit f.window.openEditsWriteRequested();
    QCOMPARE(f.doc.controller.undoText(), QStringLiteral("Text"));
}

void TestTextBoxes::focusToItsMenuKeepsTheEditorOpen()
{
    TextBoxFixture f;
    f.openEditor();
    bool openDuringMenu = false;
    QStringList entries;
    QTimer::singleShot(0, [&] {
        QMenu *menu = f.editor() ? f.editor()->openContextMenu() : nullptr;
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            entries << action->text();
        f.scene.setFocusItem(nullptr);
        openDuringMenu = f.editor() != nullptr;
        menu->close();
    });
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos(f.item()->mapToScene(f.item()->boundingRect().center()));
    event.setScreenPos(f.view->viewport()->mapToGlobal(f.at(event.scenePos())));
    QApplication::sendEvent(&f.scene, &event);

    QVERIFY(openDuringMenu);
    QCOMPARE(entries, (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "Select A&ll", "", "&Font"}));
    QVERIFY(f.editor());
    QVERIFY(!f.editor()->openContextMenu());
}

void TestTextBoxes::fontMenuActsOnTheSelection()
{
    FakeDialogsProvider dialogs;
    ApplicationServices::registerProvider(&dialogs);
    TextBoxFixture f;
    f.openEditor();
    f.item()->selectAll();
    QStringList fontEntries;
    bool boldChecked = true;
    QTimer::singleShot(0, [&] {
        QMenu *menu = f.editor()->openContextMenu();
        QMenu *fontMenu = menu->actions().last()->menu();
        for (QAction *action : fontMenu->actions()) {
            fontEntries << action->text();
            if (action->text() == QStringLiteral("&Bold"))
                boldChecked = action->isChecked();
            if (action->text() == QStringLiteral("&Size")) {
                for (QAction *size : action->menu()->actions()) {
                    if (size->text() == QStringLiteral("96"))
                        size->trigger();
                }
            }
            if (action->text() == QStringLiteral("Show &Colors"))
                action->trigger();
        }
        menu->close();
    });
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos(f.item()->mapToScene(f.item()->boundingRect().center()));
    QApplication::sendEvent(&f.scene, &event);

    QCOMPARE(fontEntries, (QStringList{"&Family", "&Size", "&Bold", "&Italic", "&Underline", "", "Show &Colors"}));
    QVERIFY(!boldChecked);
    QCOMPARE(f.editor()->textEdit()->fontPointSize(), 96.0);
    QCOMPARE(f.editor()->textEdit()->toPlainText(), QStringLiteral("Hello world"));
    QCOMPARE(dialogs.colorShown, 1);
    f.editor()->setFontSmaller();
    QCOMPARE(f.editor()->textEdit()->fontPointSize(), 95.0);
}

void TestTextBoxes::focusToAServingDialogKeepsTheEditorOpen_data()
{
    QTest::addColumn<bool>("fontShown");
    QTest::addColumn<bool>("colorShown");
    QTest::addColumn<bool>("servesEditor");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("font dialog serving it") << true << false << true << true;
    QTest::newRow("colour dialog serving it") << false << true << true << true;
    QTest::newRow("dialog serving another") << true << true << false << false;
    QTest::newRow("hidden dialogs") << false << false << true << false;
}

void TestTextBoxes::focusToAServingDialogKeepsTheEditorOpen()
{
    QFETCH(bool, fontShown);
    QFETCH(bool, colorShown);
    QFETCH(bool, servesEditor);
    QFETCH(bool, staysOpen);
    FakeDialogsProvider dialogs;
    ApplicationServices::registerProvider(&dialogs);
    TextBoxFixture f;
    f.click(f.onText(5));
    f.click(f.onText(5));
    QVERIFY(f.editor());
    f.click(f.onText(8)); // a press in the editor makes it the dialogs' client
    QCOMPARE(dialogs.fontClient.data(), f.editor()->textEdit());
    QCOMPARE(dialogs.colorClient.data(), f.editor()->textEdit());
    QObject other;
    if (!servesEditor)
        dialogs.fontClient = dialogs.colorClient = &other;
    dialogs.fontVisible = fontShown;
    dialogs.colorVisible = colorShown;

    f.scene.setFocusItem(nullptr);
    settle();
    QCOMPARE(f.editor() != nullptr, staysOpen);
}

void TestTextBoxes::formatKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("format"); // b, i, u or nothing

    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier) << "b";
    QTest::newRow("Ctrl+I") << int(Qt::Key_I) << int(Qt::ControlModifier) << "i";
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << int(Qt::ControlModifier) << "u";
    QTest::newRow("Ctrl+Shift+B") << int(Qt::Key_B) << int(Qt::ControlModifier | Qt::ShiftModifier) << "";
    QTest::newRow("Ctrl+Shift+I") << int(Qt::Key_I) << int(Qt::ControlModifier | Qt::ShiftModifier) << "";
}

void TestTextBoxes::formatKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, format);
    TextBoxFixture f;
    f.openEditor();
    f.item()->selectAll();
    QTest::keyClick(f.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTextEdit *edit = f.editor()->textEdit();
    QCOMPARE(edit->fontWeight() > QFont::Normal, format == "b");
    QCOMPARE(edit->fontItalic(), format == "i");
    QCOMPARE(edit->fontUnderline(), format == "u");
    QCOMPARE(edit->toPlainText(), QStringLiteral("Hello world"));

    if (format == "b") { // and back
        QTest::keyClick(f.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(edit->fontWeight(), int(QFont::Normal));
    }
}

void TestTextBoxes::boxGoingWhileEditedWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("undo of its creation") << "undo";
    QTest::newRow("removed") << "remove";
    QTest::newRow("reset") << "reset";
}

void TestTextBoxes::boxGoingWhileEditedWritesNothing()
{
    QFETCH(QString, how);
    TextBoxFixture f;
    f.openEditor();
    f.type(QStringLiteral("Lost "));
    QPointer<GraphicsTextBoxEdit> editor = f.editor();
    QString expectedUndo;
    if (how == "undo") {
        undo(f.doc);
        QCOMPARE(f.doc.controller.redoText(), QStringLiteral("Text Box"));
    } else if (how == "remove") {
        removeElements(f.doc, {f.box});
        expectedUndo = f.doc.controller.undoText();
    } else {
        f.doc.controller.reset();
        settle();
        QCOMPARE(f.storedText(), boxText);
        QCOMPARE(f.item()->toHtml(), f.CanvasDocument::item<GraphicsTextBoxItem>(f.box)->toHtml());
        QVERIFY(!f.item()->toPlainText().contains(QStringLiteral("Lost")));
        expectedUndo = QStringLiteral("Text Box");
    }
    QVERIFY(!editor);
    QVERIFY(!f.scene.focusItem());
    if (!expectedUndo.isEmpty())
        QCOMPARE(f.doc.controller.undoText(), expectedUndo);
    emit f.window.openEditsWriteRequested();
    settle();
    if (!expectedUndo.isEmpty())
        QCOMPARE(f.doc.controller.undoText(), expectedUndo);
}

void TestTextBoxes::textTakesTheAnnotationColourUnlessItHasItsOwn_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QColor>("colour");
    const QString red = QStringLiteral("<html><body><span style=\"color:#ff0000\">Hello world</span></body></html>");
    // Dark's annotation colour is half transparent white; text is opaque.
    QTest::newRow("Dark") << "Dark" << boxText << QColor(Qt::white);
    QTest::newRow("Light") << "Light" << boxText << QColor(Qt::black);
    QTest::newRow("its own colour under Dark") << "Dark" << red << QColor(Qt::red);
    QTest::newRow("its own colour under Light") << "Light" << red << QColor(Qt::red);
}

void TestTextBoxes::textTakesTheAnnotationColourUnlessItHasItsOwn()
{
    QFETCH(QString, preset);
    QFETCH(QString, html);
    QFETCH(QColor, colour);
    FakeDialogsProvider dialogs;
    ApplicationServices::registerProvider(&dialogs);
    TextBoxFixture f;
    f.setElement(f.box, Keys::Text, html);
    // From "Light" to the row's preset, so the box follows a change.
    f.doc.controller.requestLoadStylePreset(QStringLiteral("Light"));
    f.doc.controller.requestLoadStylePreset(QStringLiteral("Dark"));
    f.doc.controller.requestLoadStylePreset(preset);
    settle();
    QVERIFY(pixelsIn(f.item(), colour) > 20);

    f.doc.controller.requestAddTextBox(TickPoint(0, 2000), html);
    settle();
    auto *added = f.CanvasDocument::item<GraphicsTextBoxItem>(lastElement(f.doc));
    added->closeEditor();
    QVERIFY(pixelsIn(added, colour) > 20);

    f.openEditor();
    QVERIFY(pixelsIn(f.editor(), colour) > 20);
    QCOMPARE(dialogs.colorUpdated, colour); // the shared colour dialog shows the text's colour
}

void TestTextBoxes::typedTextKeepsFollowingTheStyle()
{
    TextBoxFixture f;
    f.openEditor();
    f.type(QStringLiteral("Typed "));
    f.clickOnEmptyCanvas();
    QTRY_VERIFY(!f.editor());
    QVERIFY(f.storedText().contains(QStringLiteral("Typed ")));
    QVERIFY2(!f.storedText().contains(QStringLiteral("color:")), qPrintable(f.storedText()));

    f.doc.controller.requestLoadStylePreset(QStringLiteral("Light"));
    settle();
    QVERIFY(pixelsIn(f.item(), Qt::black) > 20);
    QCOMPARE(pixelsIn(f.item(), Qt::white), 0);
}

void TestTextBoxes::deepTextShowsItsMarkupAsPlainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("plain");
    const auto nested = [](const QString &open, const QString &close, int levels) {
        return open.repeated(levels) + QStringLiteral("deep") + close.repeated(levels);
    };
    const QString cell = QStringLiteral("<table><tr><td>");
    const QString cellEnd = QStringLiteral("</td></tr></table>");
    QTest::newRow("a paragraph") << QStringLiteral("<p>Hello <b>world</b></p>") << false;
    QTest::newRow("tables 4 deep") << nested(cell, cellEnd, 4) << false;
    QTest::newRow("17 nested divs") << nested("<div>", "</div>", 17) << true;
    // Qt takes 15 s to show it, and never finishes 40 deep.
    QTest::newRow("tables 20 deep") << nested(cell, cellEnd, 20) << true;
    // Qt overflows the stack.
    QTest::newRow("tables 10,000 deep") << nested(cell, cellEnd, 10000) << true;
    QTest::newRow("100,000 nested divs") << nested("<div>", "</div>", 100000) << true;
}

void TestTextBoxes::deepTextShowsItsMarkupAsPlainText()
{
    QFETCH(QString, html);
    QFETCH(bool, plain);
    TextBoxFixture f;
    f.setElement(f.box, Keys::Text, html);
    QCOMPARE(f.item()->isShownAsPlainText(), plain);
    QCOMPARE(f.item()->toPlainText().startsWith(html.left(100)), plain);
    QVERIFY(f.item()->toPlainText().size() <= 1001);
    const QString undoText = f.doc.controller.undoText();

    // Only rich text is edited; the markup shown is never written back.
    f.item()->setSelected(true);
    f.click(f.onText(5));
    QCOMPARE(f.editor() != nullptr, !plain);
    f.clickOnEmptyCanvas();
    QTRY_VERIFY(!f.editor());
    QCOMPARE(f.storedText(), html);
    QCOMPARE(f.doc.controller.undoText(), undoText);
}

void TestTextBoxes::namedFilesShowAtOnceAndOnlyIfTheyArePictures_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<bool>("shown");
    const auto path = [this](const char *name) { return m_dir.filePath(QString::fromLatin1(name)); };
    const auto image = [](const QString &source) { return QStringLiteral("<p><img src=\"%1\"> Hi</p>").arg(source); };
    QFile small(path("small.png"));
    QVERIFY(small.open(QIODevice::ReadOnly));
    const QString dataUrl = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(small.readAll().toBase64());
    const QString pipe = path("pipe.png");

    QTest::newRow("small picture") << image(path("small.png")) << false << true;
    QTest::newRow("small picture, file address") << image(QUrl::fromLocalFile(path("small.png")).toString())
                                                 << false << true;
    QTest::newRow("small picture, data address") << image(dataUrl) << false << true;
    QTest::newRow("small picture, pasted") << image(path("small.png")) << true << true;
    // Qt reads it until its memory runs out, and aborts.
    QTest::newRow("endless device") << image(QStringLiteral("/dev/zero")) << false << false;
    // Opening it blocks until a writer comes.
    QTest::newRow("named pipe") << image(pipe) << false << false;
    QTest::newRow("link to a named pipe") << image(path("link.png")) << false << false;
    QTest::newRow("named pipe, pasted") << image(pipe) << true << false;
    QTest::newRow("named pipe, background")
        << QStringLiteral("<table background=\"%1\"><tr><td>Hi</td></tr></table>").arg(pipe) << false << false;
    QTest::newRow("named pipe, style sheet")
        << QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head>"
                          "<body>Hi</body></html>")
               .arg(pipe)
        << false << false;
    QTest::newRow("folder") << image(path("folder.png")) << false << false;
    QTest::newRow("file over the size limit") << image(path("large.png")) << false << false;
    QTest::newRow("picture over the pixel limit") << image(path("huge.png")) << false << false;
    QTest::newRow("remote address")
        << image(QStringLiteral("http://127.0.0.1:%1/small.png").arg(m_remote.serverPort())) << false << false;
}

// A text box's HTML, from a file or the clipboard, may name any path as a
// picture or style sheet: only a picture in a regular file of sane size
// shows, the rest as Qt's missing picture, and the box shows at once.
void TestTextBoxes::namedFilesShowAtOnceAndOnlyIfTheyArePictures()
{
    QFETCH(QString, html);
    QFETCH(bool, pasted);
    QFETCH(bool, shown);
    TextBoxFixture f;
    const Watchdog watchdog(QTest::currentDataTag(), 10, 256 << 20);
    const qint64 resident = residentBytes();
    const qint64 cpu = processCpuMs();
    if (pasted) {
        f.paste(html);
        QVERIFY(f.storedText().contains(QLatin1String("Hi")));
    } else {
        f.setElement(f.box, Keys::Text, html);
    }
    const int redPixels = pixelsIn(f.item(), Qt::red);
    const qint64 spent = processCpuMs() - cpu;
    QVERIFY2(spent < 1000, qPrintable(QStringLiteral("%1 ms of CPU").arg(spent)));
    QCOMPARE(redPixels > 100, shown);
    QVERIFY(residentBytes() - resident < 100 << 20);
    QVERIFY(!m_remote.waitForNewConnection(0));
}

void TestTextBoxes::sizesBeyondTheLayoutShowAtOnce_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("pasted");
    // Shown as its markup, or pasted as its plain text.
    QTest::addColumn<bool>("plain");
    const auto times = [](const char *part, int n) { return QString::fromLatin1(part).repeated(n); };
    const QString cellSpacing = QStringLiteral("<table cellspacing=\"100000000\"><tr><td>x</td></tr></table>");
    const QString breaks = QStringLiteral("x") + times("<br>", 1000000);

    // Qt's layout never finishes these.
    QTest::newRow("cell spacing") << cellSpacing << false << false;
    QTest::newRow("cell spacing, pasted") << cellSpacing << true << false;
    QTest::newRow("cell padding") << "<table cellpadding=\"2147483647\"><tr><td>x</td></tr></table>" << false
                                  << false;
    QTest::newRow("cell padding from a style element")
        << "<style>td { padding: 100000000px }</style><table><tr><td>x</td></tr></table>" << false << false;
    QTest::newRow("cell padding from a style sheet file")
        << QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head>"
                          "<body><table><tr><td>x</td></tr></table></body></html>")
               .arg(m_dir.filePath(QStringLiteral("huge.css")))
        << false << false;
    QTest::newRow("line height") << "<p style=\"line-height:100000000%\">x</p><p>y</p>" << false << false;
    QTest::newRow("a thin picture given a width")
        << QStringLiteral("<p><img src=\"%1\" width=\"10000\"></p><p>after</p>").arg(m_dir.filePath("thin.png"))
        << false << false;
    QTest::newRow("margins, each within bounds") << times("<p style=\"margin-bottom:10000px\">x</p>", 1000) << false
                                                 << true;
    // Qt takes minutes, and a gigabyte.
    QTest::newRow("a million line breaks") << breaks << false << true;
    QTest::newRow("a million line breaks, pasted") << breaks << true << true;
    // Qt overflows the stack.
    QTest::newRow("tables 10,000 deep, pasted") << times("<table><tr><td>", 10000) << true << true;
    QTest::newRow("1,000 by 1,000 cells") << "<table><tr>" + times("<td>x", 1000) + times("<tr><td>y", 999) << false
                                          << true;
    QTest::newRow("10,000 list items") << "<ul>" + times("<li>x", 10000) << false << true;
    // Qt lays out a font of up to about 65,000 px.
    QTest::newRow("big fonts") << times("<p style=\"font-size:40000px\">x</p>", 300) << false << true;
    // Lengths Qt reads where a scanner of the text saw none.
    const QString inString = QStringLiteral("<table><tr><td style='padding:\"100000000px\"'>x</td></tr></table>");
    const QString inAddress = QStringLiteral("<p style=\"line-height:url(100000000)\">x</p><p>y</p>");
    const QString afterStrayClose =
        QStringLiteral("<style></x>td{padding:1e8px}</style><table><tr><td>x</td></tr></table>");
    QTest::newRow("padding in a string") << inString << false << false;
    QTest::newRow("padding in a string, pasted") << inString << true << false;
    QTest::newRow("line height in an address") << inAddress << false << false;
    QTest::newRow("line height in an address, pasted") << inAddress << true << false;
    QTest::newRow("style after a close tag that closes nothing") << afterStrayClose << false << false;
    QTest::newRow("style after a close tag that closes nothing, pasted") << afterStrayClose << true << false;
    // A scanner of the text took minutes over it.
    const QString comments = "<p style=\"" + times("/* ", 333333) + "\">x</p>";
    QTest::newRow("a style of 1 MB of comments") << comments << false << false;
    QTest::newRow("a style of 1 MB of comments, pasted") << comments << true << false;
}

// Whatever sizes a text box's HTML gives, from a file or pasted into the
// editor, the box shows within a second or two: with its lengths bounded,
// or, larger than text boxes get, as its markup in plain text.
void TestTextBoxes::sizesBeyondTheLayoutShowAtOnce()
{
    QFETCH(QString, html);
    QFETCH(bool, pasted);
    QFETCH(bool, plain);
    TextBoxFixture f;
    const Watchdog watchdog(QTest::currentDataTag(), 20, 512 << 20);
    const qint64 cpu = processCpuMs();
    if (pasted) {
        f.paste(html, QStringLiteral("its plain text"));
        QCOMPARE(f.storedText().contains(QLatin1String("its plain text")), plain);
        plain = false;
    } else {
        f.setElement(f.box, Keys::Text, html);
        QCOMPARE(f.storedText(), html);
    }
    // The whole layout, not only the part in view.
    const QSizeF size = f.item()->document()->size();
    pixelsIn(f.item(), Qt::red);
    const qint64 spent = processCpuMs() - cpu;
    QVERIFY2(spent < 2000, qPrintable(QStringLiteral("%1 ms of CPU").arg(spent)));
    QCOMPARE(f.item()->isShownAsPlainText(), plain);
    // Beyond its reach, Qt's layout ends with sizes wrapped round.
    const QRectF reach(0, 0, 4 * RichTextBounds::MaxLength, 4 * RichTextBounds::MaxLength);
    QVERIFY2(reach.contains(QRectF(QPointF(0, 0), size)),
             qPrintable(QStringLiteral("%1 by %2").arg(size.width()).arg(size.height())));
    if (pasted)
        QVERIFY(f.storedText().size() < 100000);
}

void TestTextBoxes::picturesDecodeOnceAtTheirSizeWithinABudget_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<qint64>("pixels");
    const auto image = [this](int file, const QString &rest) {
        return QStringLiteral("<img src=\"%1%2\">").arg(m_dir.filePath(QStringLiteral("big%1.png").arg(file)), rest);
    };
    const qint64 whole = 4096 * 4096;
    QString addresses;
    for (int i = 0; i < 20; ++i)
        addresses += image(0, QStringLiteral("?%1").arg(i));
    QString files;
    for (int i = 0; i < 6; ++i)
        files += image(i, QString());

    // Each took as much memory as a picture of its own: gigabytes.
    QTest::newRow("one file at twenty addresses") << addresses << 1 << whole;
    QTest::newRow("one file in twenty boxes") << image(0, QStringLiteral("?box")) << 20 << whole;
    // Scaled from the copy of the file, through its halvings, kept for the
    // sizes to come.
    QTest::newRow("shown smaller than it is")
        << image(0, QStringLiteral("\" width=\"64\" height=\"48")) << 1
        << qint64(1024 * 1024 + 512 * 512 + 256 * 256 + 128 * 128 + 64 * 64 + 64 * 48);
    // Beyond the document's budget, a picture shows as missing.
    QTest::newRow("more than the budget") << files << 1 << TextBoxPictures::MaxPixels;
    // Larger than the copy the file is scaled from, each size is decoded
    // from the file: eight times the whole file is all that may be read.
    QString sizes;
    qint64 withinReading = 0;
    for (int i = 0; i < 10; ++i) {
        const int side = 1100 + i;
        sizes += image(0, QStringLiteral("\" width=\"%1\" height=\"%1").arg(side));
        if (i < int(TextBoxPictures::MaxReadPixels / (4096 * 4096)))
            withinReading += qint64(side) * side;
    }
    QTest::newRow("more read than the budget") << sizes << 1 << withinReading;
}

void TestTextBoxes::picturesDecodeOnceAtTheirSizeWithinABudget()
{
    QFETCH(QString, html);
    QFETCH(int, boxes);
    QFETCH(qint64, pixels);
    TextBoxFixture f;
    const Watchdog watchdog(QTest::currentDataTag(), 20, 512 << 20);
    const QList<QmdItemId> ids = f.boxesWith(html, boxes);
    for (QmdItemId id : qAsConst(ids))
        pixelsIn(f.CanvasDocument::item<GraphicsTextBoxItem>(id), Qt::black);
    QCOMPARE(f.scene.textBoxPictures()->decodedPixels(), pixels);

    // Pictures no text shows any more count no more.
    for (QmdItemId id : qAsConst(ids))
        f.setElement(id, Keys::Text, boxText);
    QCOMPARE(f.scene.textBoxPictures()->decodedPixels(), qint64(0));
}

// One file shown at many sizes is decoded once: the sizes shown later come
// from that decoding while it is held, even once the file has changed.
void TestTextBoxes::aPictureShownAtManySizesIsDecodedOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("sizes.png"));
    const auto write = [&](const QColor &colour) {
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(colour);
        return picture.save(path, "PNG");
    };
    const auto shownAt = [&](int from, int to) {
        QString html;
        for (int width = from; width < to; ++width)
            html += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">").arg(path).arg(width).arg(width / 2);
        return html;
    };
    QVERIFY(write(Qt::black));
    TextBoxFixture f;
    const QList<QmdItemId> ids = f.boxesWith(shownAt(4, 40), 2);
    auto *first = f.CanvasDocument::item<GraphicsTextBoxItem>(ids.at(0));
    auto *second = f.CanvasDocument::item<GraphicsTextBoxItem>(ids.at(1));
    QVERIFY(pixelsIn(first, Qt::black) > 100);
    QVERIFY(write(Qt::red));
    f.setElement(ids.at(1), Keys::Text, shownAt(40, 64));
    QVERIFY(pixelsIn(second, Qt::black) > 100);
    QCOMPARE(pixelsIn(second, Qt::red), 0);
}

void TestTextBoxes::boxesBeyondTheDocumentsBudgetShowAsPlainText()
{
    TextBoxFixture f;
    // Each well within a box's bounds, and laying out nothing; four of them
    // take the document's whole budget.
    const QString heavy = "<!--" + QString(int(TextBoxBudget::MaxWork / 4) - 2007, QLatin1Char('x')) + "-->";
    const QList<QmdItemId> ids = f.boxesWith(heavy, 5);
    const auto shownPlain = [&f](QmdItemId id) {
        return f.CanvasDocument::item<GraphicsTextBoxItem>(id)->isShownAsPlainText();
    };
    QList<bool> plain;
    for (QmdItemId id : ids)
        plain << shownPlain(id);
    QCOMPARE(plain, (QList<bool>{false, false, false, false, true}));

    // A box going lets the next one in.
    removeElements(f.doc, {ids.first()});
    QVERIFY(!shownPlain(ids.last()));
    // Elements cost more than their characters.
    f.setElement(ids.at(1), Keys::Text, heavy + QStringLiteral("<br>").repeated(200));
    QVERIFY(shownPlain(ids.last()));
}

// A box whose editor is open stays as it is shown while the boxes before it
// grow past the document's budget, so that nothing typed is lost; closed,
// it takes its place in the budget, shown as plain text at the width a box
// shown so always has.
void TestTextBoxes::anOpenBoxKeepsItsPlaceInTheBudgetUntilItCloses()
{
    TextBoxFixture f;
    // Four fill the budget and lay out nothing; the last holds words.
    const QString heavy = "<!--" + QString(int(TextBoxBudget::MaxWork / 4) - 2007, QLatin1Char('x')) + "-->";
    const QList<QmdItemId> ids = f.boxesWith(heavy, 4);
    f.doc.controller.requestAddTextBox(TickPoint(0, 0), "<p>" + QStringLiteral("lorem ipsum ").repeated(10000) + "</p>",
                                       {}, QmdRequestOptions{0, QStringLiteral("Text Box"), 0});
    settle();
    const QmdItemId last = lastElement(f.doc);
    auto *box = f.CanvasDocument::item<GraphicsTextBoxItem>(last);
    box->closeEditor();
    QVERIFY(box->isShownAsPlainText());
    const qreal plainWidth = box->textWidth();

    f.setElement(ids.last(), Keys::Text, boxText);
    QVERIFY(!box->isShownAsPlainText());
    box->openEditor(QPointF());
    QVERIFY(box->editor());
    f.type(QStringLiteral("typed "));
    f.setElement(ids.last(), Keys::Text, heavy);
    QVERIFY(box->editor());
    QVERIFY(!box->isShownAsPlainText());
    QVERIFY(box->toPlainText().startsWith(QStringLiteral("typed ")));

    f.clickOnEmptyCanvas();
    QTRY_VERIFY(!box->editor());
    QVERIFY(f.doc.controller.elementData(last, Keys::Text).toString().contains(QStringLiteral("typed ")));
    QVERIFY(box->isShownAsPlainText());
    settle();
    QCOMPARE(box->textWidth(), plainWidth);
}

// A text that goes plain under an open editor closes it; the editor, gone
// later, no longer lays the box's text out at its own width meanwhile.
void TestTextBoxes::plainTextShowsAtItsWidthAfterAnEditor()
{
    TextBoxFixture f;
    const QString deep = QStringLiteral("<div>").repeated(17) + QStringLiteral("deep words ").repeated(200);
    f.setElement(f.box, Keys::Text, deep);
    const qreal plainWidth = f.item()->textWidth();
    QVERIFY(plainWidth > 0);
    f.setElement(f.box, Keys::Text, boxText);
    f.openEditor();
    f.type(QStringLiteral("x"));
    f.setElement(f.box, Keys::Text, deep);
    QVERIFY(!f.editor());
    QCOMPARE(f.item()->textWidth(), plainWidth);
    settle();
    QCOMPARE(f.item()->textWidth(), plainWidth);
}

// Qt gives the editor a hidden window, and a drawing buffer, of its size.
void TestTextBoxes::editorIsNoLargerThanTheBoxShows()
{
    TextBoxFixture f;
    f.setElement(f.box, Keys::Text, QStringLiteral("<p style=\"font-size:7000pt\">W<br>W</p>"));
    f.openEditor();
    QVERIFY(f.item()->document()->size().height() > 10000);
    const QSize field = f.editor()->textEdit()->size();
    const QRect view = f.view->viewport()->rect();
    QVERIFY2(field.width() <= view.width() && field.height() <= view.height(),
             qPrintable(QStringLiteral("%1 by %2").arg(field.width()).arg(field.height())));
    f.type(QStringLiteral("V"));
    QVERIFY(f.item()->toPlainText().contains(QLatin1Char('V')));
    QCOMPARE(f.editor()->textEdit()->verticalScrollBar()->value(), 0);
}

void TestTextBoxes::marksBeyondTheBoundAreNotShown_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("pasted");
    const QString marks(50000, QChar(0x0301));
    // Fewer: each reference counts towards the bounds of the markup.
    const QString references = QStringLiteral("&#769;").repeated(10000);
    QTest::newRow("from a file") << "<p>x" + marks + "</p>" << false;
    QTest::newRow("from a file, as references") << "<p>x" + references + "</p>" << false;
    QTest::newRow("pasted into the open editor") << "<p>x" + marks + "</p>" << true;
    QTest::newRow("pasted, as references") << "<p>x" + references + "</p>" << true;
}

// A letter with 50,000 marks shows with thirty, in the box and in its open
// editor; the stored text keeps them all until the text is edited, and then
// holds what the box showed.
void TestTextBoxes::marksBeyondTheBoundAreNotShown()
{
    QFETCH(QString, html);
    QFETCH(bool, pasted);
    TextBoxFixture f;
    const QString shown = "x" + QString(ShownText::MaxMarks, QChar(0x0301));
    const QString tooMany(ShownText::MaxMarks + 1, QChar(0x0301));
    if (pasted) {
        f.openEditor();
        f.editor()->textEdit()->selectAll();
        auto *mime = new QMimeData;
        mime->setHtml(html);
        QGuiApplication::clipboard()->setMimeData(mime);
        f.editor()->textEdit()->paste();
        const QString text = f.item()->document()->toPlainText();
        QVERIFY(text.contains(shown));
        QVERIFY(!text.contains(tooMany));
        // The paste and the marks it lost are one step.
        f.editor()->textEdit()->undo();
        QCOMPARE(f.item()->document()->toPlainText(), QStringLiteral("Hello world"));
        return;
    }
    f.setElement(f.box, Keys::Text, html);
    QCOMPARE(f.item()->document()->toPlainText(), shown);
    f.openEditor();
    QVERIFY(!f.editor()->textEdit()->document()->isUndoAvailable());
    f.clickOnEmptyCanvas();
    QTRY_VERIFY(!f.editor());
    QCOMPARE(f.storedText(), html);
    // Edited, the box stores what it shows.
    f.openEditor();
    f.type(QStringLiteral("y"));
    f.clickOnEmptyCanvas();
    QTRY_VERIFY(!f.editor());
    QVERIFY(f.storedText().contains(shown) && !f.storedText().contains(tooMany));
}

void TestTextBoxes::formattingTooLargeToShowSaysWhy_data()
{
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("why");
    QTest::newRow("a box's own text") << false << "formatting is too large to show";
    QTest::newRow("pasted into the editor, HTML only") << true << "formatting on the clipboard is too large to show";
}

// Formatting too large to show is said where it shows: at the box that
// shows its text as stored, and at the editor a paste of it leaves as it was
// (it did nothing and said nothing).
void TestTextBoxes::formattingTooLargeToShowSaysWhy()
{
    QFETCH(bool, pasted);
    QFETCH(QString, why);
    const QString deep = QStringLiteral("<div>").repeated(17) + QStringLiteral("deep");
    TextBoxFixture f;
    QToolTip::hideText();
    if (pasted) {
        f.openEditor();
        const QString before = f.editor()->textEdit()->toHtml();
        auto *mime = new QMimeData;
        mime->setHtml(deep);
        QGuiApplication::clipboard()->setMimeData(mime);
        f.editor()->textEdit()->paste();
        QCOMPARE(f.editor()->textEdit()->toHtml(), before);
    } else {
        QVERIFY(f.item()->toolTipText().isEmpty());
        f.setElement(f.box, Keys::Text, deep);
        QVERIFY(f.item()->isShownAsPlainText());
        const QPoint at = f.onText(5);
        QHelpEvent event(QEvent::ToolTip, at, f.view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(f.view->viewport(), &event);
    }
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(why), qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

VORMA_GUI_TEST_MAIN(TestTextBoxes)
#include "tst_textboxes.moc"
