// solenoid-flood: a controller thread raises solenoid events as fast as it can, into the real
// window (in-process, and isolated: through the controller host) and into the textbook design
// (one queued signal per event into a QListWidget, the last line selected and the selection
// cleared per line), and prints what each took.
//
//   solenoid-flood [bench-events [textbook-events]]     defaults: 10000000 2000
#include "FakeController.h"
#include "IsolatedFlood.h"
#include "ResidentMemory.h"
#include "SolenoidLogModel.h"
#include "StallMeter.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QListWidget>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct FloodResult
{
    const char *variant;
    qint64 events;
    double seconds;
    double worstStallMs;
    double bytesPerLine;

    double rate() const { return double(events) / seconds; }
    void print() const
    {
        std::printf("solenoid-flood variant=%s events=%lld seconds=%.3f events_per_s=%.0f worst_stall_ms=%.1f "
                    "bytes_per_line=%.2f\n",
                    variant, static_cast<long long>(events), seconds, rate(), worstStallMs, bytesPerLine);
        std::fflush(stdout);
    }
};

// The emulation thread: every event as fast as the controller can raise it.
std::thread floodFrom(FakeController &controller, qint64 events)
{
    return std::thread([&controller, events] {
        for (qint64 i = 0; i < events; ++i)
            controller.emitSolenoid(qint32(i & 63), qint32(i & 1));
    });
}

// When the log had taken each of its slices: lines shown against time.
struct Progress
{
    std::vector<std::pair<qint64, Clock::time_point>> samples;

    Clock::time_point reached(qint64 lines) const
    {
        for (const auto &[shown, at] : samples) {
            if (shown >= lines)
                return at;
        }
        return samples.back().second;
    }
    // Lines per second over the 100,000 lines that end at lines.
    double rateAt(qint64 lines, Clock::time_point start) const
    {
        constexpr qint64 span = 100000;
        const Clock::time_point from = lines > span ? reached(lines - span) : start;
        return double(std::min(span, lines)) / std::chrono::duration<double>(reached(lines) - from).count();
    }
};

FloodResult floodTheWindow(qint64 events)
{
    WindowFixture fixture;
    if (!fixture.open())
        qFatal("the window did not open");
    const auto *list = fixture.control<QListView>("SolenoidList");
    const auto *log = qobject_cast<const SolenoidLogModel *>(list->model());
    if (!log)
        qFatal("the solenoid list has no log model");

    const std::size_t residentBefore = residentBytes();
    Progress progress;
    QEventLoop loop;
    QObject::connect(log, &QAbstractItemModel::rowsInserted, &loop, [&] {
        progress.samples.emplace_back(log->rowCount(), Clock::now());
        if (log->rowCount() >= events)
            loop.quit();
    });
    StallMeter stalls;
    stalls.start();
    const Clock::time_point start = Clock::now();
    std::thread emulation = floodFrom(fixture.fake(), events);
    loop.exec();
    const Clock::time_point end = Clock::now();
    stalls.stop();
    emulation.join();

    const FloodResult result{"bench", events, std::chrono::duration<double>(end - start).count(),
                             stalls.worstMilliseconds(), double(log->storageBytes()) / double(events)};
    result.print();
    const double early = progress.rateAt(std::min<qint64>(100000, events), start);
    const double late = progress.rateAt(events, start);
    std::printf("solenoid-flood scaling rate_at_100000=%.0f rate_at_%lld=%.0f slowdown=%.2f\n", early,
                static_cast<long long>(events), late, early / late);
    std::printf("solenoid-flood memory variant=bench model_bytes_per_line=%.2f resident_growth_bytes_per_line=%.2f\n",
                result.bytesPerLine, double(residentBytes() - residentBefore) / double(events));
    std::fflush(stdout);
    return result;
}

FloodResult floodTheTextbookList(qint64 events)
{
    FakeController controller;
    QListWidget list;
    list.resize(361, 95);
    list.show();
    const std::size_t residentBefore = residentBytes();
    QEventLoop loop;
    QObject::connect(&controller, &kaleidon::Controller::OnSolenoid, &list, [&](qint32 number, qint32 active) {
        list.addItem(SolenoidLogModel::lineText(number, active != 0));
        list.setCurrentRow(list.count() - 1);
        list.clearSelection();
        if (list.count() >= events)
            loop.quit();
    }, Qt::QueuedConnection);
    StallMeter stalls;
    stalls.start();
    const Clock::time_point start = Clock::now();
    std::thread emulation = floodFrom(controller, events);
    loop.exec();
    const Clock::time_point end = Clock::now();
    stalls.stop();
    emulation.join();

    const FloodResult result{"textbook", events, std::chrono::duration<double>(end - start).count(),
                             stalls.worstMilliseconds(),
                             double(residentBytes() - residentBefore) / double(events)};
    result.print();
    return result;
}

// The same window, isolated: the events are raised by a controller thread in the controller host.
FloodResult floodThroughTheHost(qint64 events)
{
    const IsolatedFlood flood = floodTheIsolatedWindow(events);
    const FloodResult result{"isolated", events, flood.seconds, flood.worstStallMs, flood.bytesPerLine};
    result.print();
    std::printf("solenoid-flood check variant=isolated lost=%lld out_of_order=%lld\n",
                static_cast<long long>(flood.lost), static_cast<long long>(flood.outOfOrder));
    std::fflush(stdout);
    return result;
}

qint64 eventsArgument(int argc, char **argv, int position, qint64 fallback)
{
    if (argc <= position)
        return fallback;
    const qint64 events = QByteArray(argv[position]).toLongLong();
    if (events <= 0)
        qFatal("the event counts must be whole numbers above zero");
    return events;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qint64 benchEvents = eventsArgument(argc, argv, 1, 10000000);
    const qint64 textbookEvents = eventsArgument(argc, argv, 2, 2000);

    const FloodResult bench = floodTheWindow(benchEvents);
    const FloodResult isolated = floodThroughTheHost(benchEvents);
    std::printf("solenoid-flood ratio isolated_over_bench_events_per_s=%.2f\n", isolated.rate() / bench.rate());
    const FloodResult textbook = floodTheTextbookList(textbookEvents);
    std::printf("solenoid-flood ratio bench_over_textbook_events_per_s=%.0f\n", bench.rate() / textbook.rate());
    return 0;
}
