// Start-up as the user feels it: from starting the program to its first
// window shown, offscreen, with a template document and a fresh settings
// store. Each iteration starts this program again as a child that runs the
// application exactly as vorma's main() does; the child reports the
// monotonic time at which its first window was shown, and the iteration
// lasts from just before the child was started until then. The whole run
// has a private session bus, so each child also registers its bus name.
//
// And opening large documents (LargeDocuments.h) from the command line: the
// time to the first window, the peak resident memory, each per element, and
// the processor time the program spends in the seconds after the window
// shows, which should be next to none. Every 100,000-element shape should
// open within 8 s and 700 MB, and 300,000 nodes with 300,000 edges within
// 30 s and 2 GB.
//
// `bench_startup --write SHAPE N FILE` writes one such document, for
// opening it by hand or under a profiler.
#include "app/VormaApplication.h"
#include "app/VormaWindow.h"
#include "midi/Platform.h"

#include "app/PrivateSessionBus.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "LargeDocuments.h"
#include "RunBenchmarks.h"

namespace {

const char ChildFlag[] = "--startup-child";
const char WriteFlag[] = "--write";
// How long an opening child goes on after its window showed, to tell an
// idle program from a busy one.
const int SettleMs = 5000;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The process's peak resident memory in bytes.
double peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024;
    }
    return 0;
}

// With a document named, also runs the window on for a while and reports
// the processor time of that stretch and the peak memory.
int runChild(int argc, char *argv[])
{
    VormaApplication app(argc, argv);
    while (app.windows().isEmpty() || !app.windows().first()->isVisible())
        app.processEvents(QEventLoop::AllEvents, 5);
    const quint64 shownNs = currentTimeNs();
    if (argc > 1) {
        const double cpuBefore = processCpuSeconds();
        // An event loop of its own: processEvents with a time limit never
        // waits for events, and its polling was counted as the window's.
        QEventLoop settle;
        QTimer::singleShot(SettleMs, &settle, &QEventLoop::quit);
        settle.exec();
        std::printf("%llu %f %f\n", static_cast<unsigned long long>(shownNs), processCpuSeconds() - cpuBefore,
                    peakResidentBytes());
    } else {
        std::printf("%llu\n", static_cast<unsigned long long>(shownNs));
    }
    std::fflush(stdout);
    // The parent measured what it wanted; teardown is not part of it.
    _exit(0);
}

QString g_program;

// Starts this program as an offscreen child with its settings in
// configDir, then the time it was started at.
quint64 startChild(QProcess &child, const QString &configDir, const QStringList &documents)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VORMA_MIDI_API"), QStringLiteral("none"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    child.setProcessEnvironment(env);
    const quint64 startNs = currentTimeNs();
    child.start(g_program, QStringList{QString::fromLatin1(ChildFlag)} + documents);
    return startNs;
}

void BM_StartToFirstWindow(benchmark::State &state)
{
    QTemporaryDir config;
    for (auto _ : state) {
        QProcess child;
        const quint64 startNs = startChild(child, config.path(), {});
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            state.SkipWithError("the child did not show a window");
            return;
        }
        const quint64 shownNs = child.readAllStandardOutput().trimmed().toULongLong();
        state.SetIterationTime(double(shownNs - startNs) / 1e9);
    }
}
BENCHMARK(BM_StartToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Arguments: the shape and its size.
void BM_OpenLargeDocument(benchmark::State &state)
{
    const auto shape = LargeDocuments::Shape(state.range(0));
    const int n = int(state.range(1));
    state.SetLabel(LargeDocuments::shapeName(shape));
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("large.vrm"));
    if (!LargeDocuments::writeDocument(shape, n, document)) {
        state.SkipWithError("the document could not be written");
        return;
    }
    double peak = 0;
    double cpuAfter = 0;
    double window = 0;
    for (auto _ : state) {
        QProcess child;
        const quint64 startNs = startChild(child, dir.path(), {document});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished();
            state.SkipWithError("the child did not show a window");
            return;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 3) {
            state.SkipWithError("the child reported nothing");
            return;
        }
        const double seconds = double(figures.at(0).toULongLong() - startNs) / 1e9;
        state.SetIterationTime(seconds);
        window = std::max(window, seconds);
        cpuAfter = std::max(cpuAfter, figures.at(1).toDouble());
        peak = std::max(peak, figures.at(2).toDouble());
    }
    const double elements = LargeDocuments::elementCount(shape, n);
    state.counters["elements"] = elements;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_B_per_element"] = peak / elements;
    state.counters["window_us_per_element"] = window * 1e6 / elements;
    state.counters["cpu_s_after_window"] = cpuAfter;
}
BENCHMARK(BM_OpenLargeDocument)
    ->ArgNames({"shape", "n"})
    ->Args({LargeDocuments::Nodes, 100000})
    ->Args({LargeDocuments::SelfEdges, 100000})
    ->Args({LargeDocuments::FanOut, 100000})
    ->Args({LargeDocuments::DanglingEdges, 100000})
    ->Args({LargeDocuments::VoiceGroups, 100000})
    ->Args({LargeDocuments::NodesAndEdges, 300000})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], ChildFlag) == 0) {
        int childArgc = 1;
        if (argc > 2) {
            argv[1] = argv[0];
            return runChild(argc - 1, argv + 1);
        }
        return runChild(childArgc, argv);
    }
    if (argc == 5 && std::strcmp(argv[1], WriteFlag) == 0) {
        LargeDocuments::Shape shape;
        if (!LargeDocuments::shapeFromName(argv[2], &shape)) {
            std::fprintf(stderr, "shapes: nodes selfedges fanout danglingedges voicegroups nodesandedges\n");
            return 2;
        }
        return LargeDocuments::writeDocument(shape, std::atoi(argv[3]), QString::fromLocal8Bit(argv[4])) ? 0 : 1;
    }
    runOnPrivateSessionBus(argc, argv);
    QCoreApplication app(argc, argv);
    g_program = QCoreApplication::applicationFilePath();
    return runBenchmarks(argc, argv);
}
