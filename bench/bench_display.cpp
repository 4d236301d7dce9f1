// What the display costs a document window, on the platform the environment
// gives (not offscreen): run it on a virtual display of the size to measure,
// with and without the shared-memory backing store, for example
//
//   xvfb-run -a -s "-screen 0 3840x2160x24" build/bench/bench_display
//   QT_XCB_NO_MITSHM=1 xvfb-run -a -s "-screen 0 3840x2160x24" build/bench/bench_display
//
// The window covers the screen and shows a busy network (nodes 48 pixels
// apart, each joined to the next, the grid shown). Each figure ends with a
// round trip to the display server, so it holds the server's work on the
// pixels as well:
// - Display/repaintWindow: the whole window painted and sent;
// - Display/repaintCanvas: the canvas alone, as after a scroll or a zoom;
// - Display/showWindow: the window hidden, shown and painted again.
// The counters give the screen's size and whether shared memory was asked
// for (the program's start-up decides, see main.cpp).
#include "app/VormaWindow.h"
#include "canvas/NetworkScene.h"
#include "canvas/NetworkView.h"

#include "CanvasNetworks.h"
#include "RunBenchmarks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmapCache>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <memory>

namespace {

struct ShownWindow
{
    ShownWindow()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int columns = screen.width() / 48;
        const int nodes = columns * (screen.height() / 43);
        QmdVormaController *c = window.controller();
        fillNetwork(*c->model(), nodes, columns, 48, 43);
        // Set-up, not the figures: the scene watches once the document is
        // complete.
        window.scene()->setController(nullptr);
        c->reset();
        QCoreApplication::sendPostedEvents();
        window.scene()->setController(c);
        window.setGeometry(screen);
        window.show();
        waitUntilShown();
        window.view()->centerOn(window.scene()->itemsBoundingRect().center());
        QCoreApplication::processEvents();
    }

    void waitUntilShown()
    {
        QElapsedTimer timer;
        timer.start();
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QGuiApplication::sync();
    }

    void count(benchmark::State &state) const
    {
        state.counters["width"] = window.width();
        state.counters["height"] = window.height();
        state.counters["sharedMemory"] = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM") ? 0 : 1;
    }

    VormaWindow window;
};

std::unique_ptr<ShownWindow> shown;

ShownWindow &shownWindow()
{
    if (!shown)
        shown = std::make_unique<ShownWindow>();
    return *shown;
}

// Every widget of the window painted again, in one pass, as the window's
// own update does it.
void repaintWindow(benchmark::State &state)
{
    ShownWindow &w = shownWindow();
    const QList<QWidget *> widgets = w.window.findChildren<QWidget *>();
    for (auto _ : state) {
        for (QWidget *widget : widgets)
            widget->update();
        w.window.update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QGuiApplication::sync();
    }
    w.count(state);
}

void repaintCanvas(benchmark::State &state)
{
    ShownWindow &w = shownWindow();
    QWidget *viewport = w.window.view()->viewport();
    for (auto _ : state) {
        viewport->repaint();
        QGuiApplication::sync();
    }
    w.count(state);
}

void showWindow(benchmark::State &state)
{
    ShownWindow &w = shownWindow();
    for (auto _ : state) {
        state.PauseTiming();
        w.window.hide();
        QGuiApplication::sync();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.window.show();
        w.waitUntilShown();
    }
    w.count(state);
}

} // namespace

BENCHMARK(repaintWindow)->Name("Display/repaintWindow")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(repaintCanvas)->Name("Display/repaintCanvas")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(showWindow)->Name("Display/showWindow")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    // The window reads its template setting: not the user's.
    QStandardPaths::setTestModeEnabled(true);
    QPixmapCache::setCacheLimit(65536);
    initScreenScaleFactors();
    const int status = runBenchmarks(argc, argv);
    shown.reset();
    return status;
}
