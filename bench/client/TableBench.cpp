// Cost figures of the main window: one Redraw, the wall time of a deal at
// the fast speed against its 22 x 50 ms of pauses, the processor time a
// movement uses while it pauses, and the resident memory of a window in play.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include "client/dialogs/StartDialogs.h"

#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "TableTestSupport.h"
#include "client/CardImages.h"
#include "client/Statistics.h"
#include "platform/qt/QtPlatform.h"

using namespace gin;

namespace {

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// One window on the real Qt platform with the real card pictures.
struct RealSide {
    QTemporaryDir dir;
    qt::QtPlatform platform;
    NetLink link{platform.platform};
    DeckTable deck;
    GameState game{GameFlavor::Client, deck};
    ClientSettings settings{dir.filePath("gin.conf")};
    CardImages images;
    TableWindow window{{link, game, deck, platform.timers, platform.loop, settings}};
    RealSide() {
        settings.SetAnim(50);
        window.Prompts().cardPicture = [this](int code, qreal dpr) {
            return code > 52 ? images.Back(code, dpr) : images.Face(static_cast<std::uint8_t>(code), dpr);
        };
        window.Renderer().LoadPictures();
        game.players[0].name = "Anna";
        game.players[1].name = "Boris";
        game.ResetHand();
        game.ShuffleWithSeed(1);
        game.DealHand();
        window.Session().Flow().SetPhase(PhaseDraw);
        // Let the start-up timer run first (it has no start dialog here, so
        // it only loads the settings and pictures).
        platform.loop.PumpWait(150);
    }
};

void BM_Redraw(benchmark::State& state) {
    RealSide side;
    for (auto _ : state) side.window.Redraw();
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMicrosecond);

// A deal at the fast speed, shown by the real event loop: wall time against
// the 22 x 50 ms of its pauses (plus the 100 ms before it).
void BM_DealFast(benchmark::State& state) {
    RealSide side;
    side.window.Options().animDelay = 50;
    side.game.nextMatchFirst = 1;  // the opponent plays first: no pause after the deal
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuMs();
        side.window.Session().Flow().StartHandAsServer();
        cpu += ProcessCpuMs() - before;
    }
    state.counters["pauses_ms"] = 100 + 22 * 50;
    state.counters["cpu_ms"] = benchmark::Counter(cpu / double(state.iterations()));
    state.counters["rss_MB"] = double(ResidentKb()) / 1024.0;
}
BENCHMARK(BM_DealFast)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A take at the normal speed: three steps of 200 ms; the processor time used
// during it, as a share of its wall time.
void BM_MovementCpuShare(benchmark::State& state) {
    RealSide side;
    side.window.Options().animDelay = 200;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        side.game.ResetHand();
        side.game.ShuffleWithSeed(2);
        side.game.DealHand();
        side.window.Session().Flow().SetPhase(PhaseDraw);
        const auto start = std::chrono::steady_clock::now();
        const double before = ProcessCpuMs();
        test::Click(side.window, test::PilePoint(PILE_STOCK));
        cpu += ProcessCpuMs() - before;
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_share_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_MovementCpuShare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// From building the run's objects and the window (with the real dialogs and
// card pictures) to the start dialog on the screen; the window's first timer
// alone accounts for 100 ms of it.
void BM_StartupToStartDialog(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        QElapsedTimer clock;
        clock.start();
        qt::QtPlatform platform;
        NetLink link(platform.platform);
        DeckTable deck;
        GameState game(GameFlavor::Client, deck);
        ClientSettings settings(dir.filePath("gin.conf"));
        TableWindow window({link, game, deck, platform.timers, platform.loop, settings});
        InstallStandardPrompts(window);
        window.show();
        double shownMs = 0;
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<StartDialog*>(QApplication::activeModalWidget())) {
                shownMs = double(clock.nsecsElapsed()) / 1e6;
                dialog->reject();
                wait.quit();
            }
        });
        poll.start(1);
        wait.exec();
        state.SetIterationTime(shownMs / 1000.0);
    }
}
BENCHMARK(BM_StartupToStartDialog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// One pause of the platform's wait on its own.
void BM_PumpWait50(benchmark::State& state) {
    qt::QtEventLoop loop;
    for (auto _ : state) loop.PumpWait(50);
}
BENCHMARK(BM_PumpWait50)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The same deal without pauses: what drawing and the event loop add.
void BM_DealNoPauses(benchmark::State& state) {
    RealSide side;
    side.window.Options().animDelay = 0;
    side.game.nextHandFirst = 1;
    for (auto _ : state) side.window.Session().Flow().StartHandAsServer();
}
BENCHMARK(BM_DealNoPauses)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Twenty-two drawing steps with their pauses, without the game.
void BM_RedrawAndPause(benchmark::State& state) {
    RealSide side;
    for (auto _ : state)
        for (int i = 0; i < 22; ++i) {
            side.window.Redraw();
            side.platform.loop.PumpWait(50);
        }
}
BENCHMARK(BM_RedrawAndPause)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same redraw with the table at twice its size: four times the pixels,
// cards and text rendered at that size.
void BM_Redraw200(benchmark::State& state) {
    RealSide side;
    side.window.RunCommand(CMD_ZOOM_200);
    side.window.Redraw();
    for (auto _ : state) side.window.Redraw();
}
BENCHMARK(BM_Redraw200)->Unit(benchmark::kMicrosecond);

// Redraw and the window's paint, at 100 % and at 200 %.
void BM_RedrawAndPaint(benchmark::State& state) {
    RealSide side;
    if (state.range(0) == 200) side.window.RunCommand(CMD_ZOOM_200);
    side.window.show();
    side.platform.loop.PumpWait(50);
    for (auto _ : state) {
        side.window.Redraw();
        side.window.View()->repaint();
    }
}
BENCHMARK(BM_RedrawAndPaint)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// One move of the pointer: with a card carried (the view repainted with the
// card above the table) and, for comparison, without (the pointer's shape
// only), at 100 % and 200 %.
void PointerMoves(benchmark::State& state, bool dragging) {
    RealSide side;
    if (state.range(0) == 200) side.window.RunCommand(CMD_ZOOM_200);
    side.window.show();
    side.platform.loop.PumpWait(50);
    QWidget* view = side.window.View();
    const QPoint start =
        side.window.Zoom().Viewport().FromTable(QPoint(test::SlotPoint(3).x, test::SlotPoint(3).y));
    if (dragging) {
        QMouseEvent press(QEvent::MouseButtonPress, start, view->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
    }
    int step = 0;
    for (auto _ : state) {
        const QPoint at = start + QPoint(20 + (step++ % 40), -60);
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton,
                         dragging ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        view->repaint();
    }
    if (dragging && !side.window.Input().Dragging()) state.SkipWithError("no drag started");
}
void BM_DragMoveRepaint(benchmark::State& state) {
    PointerMoves(state, true);
}
void BM_PointerMoveRepaint(benchmark::State& state) {
    PointerMoves(state, false);
}
BENCHMARK(BM_DragMoveRepaint)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMoveRepaint)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// A change of the table's size: the window resized, the card pictures
// rendered at the new size (the four sizes in turn, one more than the
// pictures are kept for) and the table redrawn.
void BM_TableSizeChange(benchmark::State& state) {
    RealSide side;
    side.window.show();
    side.platform.loop.PumpWait(50);
    const int commands[] = {CMD_ZOOM_125, CMD_ZOOM_150, CMD_ZOOM_200, CMD_ZOOM_100};
    int i = 0;
    for (auto _ : state) side.window.RunCommand(commands[i++ % 4]);
}
BENCHMARK(BM_TableSizeChange)->Unit(benchmark::kMillisecond)->Iterations(8);

// The resident memory with the window made very large (wider than any
// screen), and again after it is set back to the 100 % table size.
void BM_LargeWindowMemory(benchmark::State& state) {
    RealSide side;
    side.window.show();
    side.platform.loop.PumpWait(50);
    const long before = ResidentKb();
    long large = 0;
    long after = 0;
    qreal largeScale = 0;
    for (auto _ : state) {
        side.window.resize(int(state.range(0)), int(state.range(1)));
        for (int i = 0; i < 100 && side.window.View()->width() < state.range(0) / 2; ++i)
            side.platform.loop.PumpWait(10);
        side.window.Redraw();
        side.window.View()->repaint();
        large = ResidentKb();
        largeScale = side.window.Zoom().Scale();
        side.window.RunCommand(CMD_ZOOM_100);
        side.platform.loop.PumpWait(50);
        side.window.View()->repaint();
        after = ResidentKb();
    }
    state.counters["rss_before_MB"] = double(before) / 1024.0;
    state.counters["rss_large_MB"] = double(large) / 1024.0;
    state.counters["rss_after_MB"] = double(after) / 1024.0;
    state.counters["large_scale_percent"] = 100.0 * largeScale;
}
// Of the large figure, width x height x 4 bytes are the window's own backing
// store, which Qt keeps whatever the table does.
BENCHMARK(BM_LargeWindowMemory)->Args({8000, 5000})->Unit(benchmark::kMillisecond)->Iterations(1);

// The statistics of one finished hand written to a real file: one hand
// record, or a hand and its match, in one transaction.
void BM_StatisticsWrite(benchmark::State& state) {
    QTemporaryDir dir;
    Statistics stats(dir.path());
    HandRecord hand;
    hand.opponent = QStringLiteral("Tavrik");
    hand.opponentComputer = 1;
    MatchRecord match;
    match.opponent = hand.opponent;
    stats.RecordHand(hand);
    stats.Flush();  // the file made and migrated
    for (auto _ : state) {
        stats.RecordHand(hand);
        if (state.range(0) == 1) stats.RecordMatch(match);
        if (!stats.Flush()) state.SkipWithError("not written");
    }
}
BENCHMARK(BM_StatisticsWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
