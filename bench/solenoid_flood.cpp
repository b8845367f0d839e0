// SPDX-License-Identifier: MIT
// solenoid-flood: a controller thread raises solenoid events as fast as it can, into the real
// window (in-process, and isolated: through the controller host) and into two textbook designs of a log on a QListWidget with uniform item sizes: one
// queued signal per event, and events batched per turn of the event loop. Every variant runs at
// the same number of events, unless a textbook design would take longer than a minute for it;
// then it runs at the largest number it takes within a minute, and its line says so. Memory is
// measured the same way for every variant: the growth of resident memory per line.
//
//   solenoid-flood [events]     default: 10000000
#include "CountArgument.h"
#include "FakeController.h"
#include "GrowthFit.h"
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
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct FloodResult
{
    const char *variant;
    qint64 events;
    double seconds;
    double worstStallMs;
    double bytesPerLine;
    std::string note;  // why the variant ran at fewer events than asked, if it did

    double rate() const { return double(events) / seconds; }
    void print() const
    {
        std::printf("solenoid-flood variant=%s events=%lld seconds=%.3f events_per_s=%.0f worst_stall_ms=%.1f "
                    "bytes_per_line=%.2f%s%s\n",
                    variant, static_cast<long long>(events), seconds, rate(), worstStallMs, bytesPerLine,
                    note.empty() ? "" : " note=", note.c_str());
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

// When the log had taken each of its insertions: lines shown against time. One insertion holds
// a frame's lines, hundreds of thousands in a flood, so rates are taken between insertions.
struct Progress
{
    std::vector<std::pair<qint64, Clock::time_point>> samples;  // from (0, the start) on

    // The lines and seconds between the last insertion that had shown no more than from and
    // the first that had shown to or more: the span [from, to] widened to whole insertions.
    struct Span
    {
        qint64 first;
        qint64 last;
        double seconds;

        double rate() const { return double(last - first) / seconds; }
    };
    Span around(qint64 from, qint64 to) const
    {
        std::size_t begin = 0;
        while (begin + 1 < samples.size() && samples[begin + 1].first <= from)
            ++begin;
        std::size_t end = begin + 1;
        while (end + 1 < samples.size() && samples[end].first < to)
            ++end;
        const auto &[first, firstAt] = samples[begin];
        const auto &[last, lastAt] = samples[std::min(end, samples.size() - 1)];
        return {first, last, std::chrono::duration<double>(lastAt - firstAt).count()};
    }
};

struct WindowRun
{
    FloodResult result;
    Progress::Span early;  // the first tenth of the lines, in whole insertions
    Progress::Span late;   // and the last tenth
    double modelBytesPerLine;
};

WindowRun floodTheWindow(qint64 events)
{
    WindowFixture fixture;
    if (!fixture.open())
        qFatal("the window did not open");
    const auto *list = fixture.control<QListView>("SolenoidList");
    const auto *log = qobject_cast<const SolenoidLogModel *>(list->model());
    if (!log)
        qFatal("the solenoid list has no log model");

    const std::size_t residentBefore = residentBaseline();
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
    progress.samples.emplace_back(0, start);
    std::thread emulation = floodFrom(fixture.fake(), events);
    loop.exec();
    const double seconds = secondsSince(start);
    stalls.stop();
    emulation.join();

    const FloodResult result{"bench", events, seconds, stalls.worstMilliseconds(),
                             double(residentBytes() - residentBefore) / double(events), {}};
    const qint64 tenth = std::max<qint64>(1, events / 10);
    return {result, progress.around(0, tenth), progress.around(events - tenth, events),
            double(log->storageBytes()) / double(events)};
}

FloodResult floodTheBench(qint64 events)
{
    const WindowRun run = floodTheWindow(events);
    run.result.print();
    // Over a tenth of the log at either end, each in whole insertions: the line says which lines
    // each rate spans. A small flood may fit in one insertion, and then both spans are the same.
    std::printf("solenoid-flood scaling early_lines=%lld-%lld early_events_per_s=%.0f late_lines=%lld-%lld "
                "late_events_per_s=%.0f slowdown=%.2f\n",
                static_cast<long long>(run.early.first), static_cast<long long>(run.early.last), run.early.rate(),
                static_cast<long long>(run.late.first), static_cast<long long>(run.late.last), run.late.rate(),
                run.early.rate() / run.late.rate());
    std::printf("solenoid-flood memory variant=bench model_bytes_per_line=%.2f resident_growth_bytes_per_line=%.2f\n",
                run.modelBytesPerLine, run.result.bytesPerLine);
    std::fflush(stdout);
    return run.result;
}

// The textbook designs' common part: a shown QListWidget with uniform item sizes, the last line
// selected and the selection cleared after each addition, as the window does after each slice.
class TextbookList
{
public:
    TextbookList()
    {
        list_.setUniformItemSizes(true);
        list_.resize(361, 95);
        list_.show();
        // On screen before the clock starts, as the window is.
        if (!QTest::qWaitForWindowExposed(&list_))
            qFatal("the textbook list was not shown");
    }

    QObject *context() { return &list_; }
    qint64 lines() const { return list_.count(); }

    // Adds the lines until the run is over; what is still queued then is passed by unread.
    // True when the lines were added.
    bool add(const QString &line)
    {
        if (!open_)
            return false;
        list_.addItem(line);
        showNewest();
        return true;
    }
    bool add(const QStringList &lines)
    {
        if (!open_)
            return false;
        list_.addItems(lines);
        showNewest();
        return true;
    }
    void close() { open_ = false; }

private:
    void showNewest()
    {
        list_.setCurrentRow(list_.count() - 1);
        list_.clearSelection();
    }

    QListWidget list_;
    bool open_ = true;
};

// Joins the controller to the list; added runs on the list's thread after each addition.
using TextbookWiring = std::function<void(FakeController &, TextbookList &, std::function<void()> added)>;

void wireOneSignalPerEvent(FakeController &controller, TextbookList &textbook, std::function<void()> added)
{
    QObject::connect(&controller, &kaleidon::Controller::OnSolenoid, textbook.context(),
                     [&textbook, added](qint32 number, qint32 active) {
                         if (textbook.add(SolenoidLogModel::lineText(number, active != 0)))
                             added();
                     }, Qt::QueuedConnection);
}

// The events that came since the list last took them; the first of a batch wakes the list.
struct EventBatch
{
    std::mutex mutex;
    std::vector<std::pair<qint32, qint32>> events;  // guarded by mutex
};

void wireOneBatchPerTurn(FakeController &controller, TextbookList &textbook, std::function<void()> added)
{
    auto batch = std::make_shared<EventBatch>();
    auto take = [batch, &textbook, added] {
        std::vector<std::pair<qint32, qint32>> events;
        {
            const std::lock_guard lock(batch->mutex);
            events.swap(batch->events);
        }
        QStringList lines;
        lines.reserve(qsizetype(events.size()));
        for (const auto &[number, active] : events)
            lines << SolenoidLogModel::lineText(number, active != 0);
        if (textbook.add(lines))
            added();
    };
    QObject::connect(&controller, &kaleidon::Controller::OnSolenoid, textbook.context(),
                     [batch, &textbook, take](qint32 number, qint32 active) {
                         bool first = false;
                         {
                             const std::lock_guard lock(batch->mutex);
                             first = batch->events.empty();
                             batch->events.emplace_back(number, active);
                         }
                         if (first)
                             QMetaObject::invokeMethod(textbook.context(), take, Qt::QueuedConnection);
                     }, Qt::DirectConnection);
}

struct TextbookRun
{
    qint64 lines;  // lines shown when the run ended
    double seconds;
    double worstStallMs;
    double bytesPerLine;
    bool finished;  // every event shown within the time limit
    GrowthFit growth;
};

// Floods a textbook design until it shows every event or the limit passes, measured as the
// window is measured.
TextbookRun floodTextbook(const TextbookWiring &wire, qint64 events, std::chrono::milliseconds limit)
{
    FakeController controller;
    TextbookList textbook;
    const std::size_t residentBefore = residentBaseline();
    std::vector<std::pair<double, double>> progress;
    QEventLoop loop;
    const Clock::time_point start = Clock::now();
    // Checked per addition, not by a timer: one queued call per event starves the timers.
    wire(controller, textbook, [&] {
        progress.emplace_back(double(textbook.lines()), secondsSince(start));
        if (textbook.lines() >= events || Clock::now() - start >= limit) {
            textbook.close();
            loop.quit();
        }
    });
    StallMeter stalls;
    stalls.start();
    std::thread emulation = floodFrom(controller, events);
    loop.exec();
    const double seconds = secondsSince(start);
    stalls.stop();
    emulation.join();
    const qint64 lines = textbook.lines();
    return {lines, seconds, stalls.worstMilliseconds(),
            double(residentBytes() - residentBefore) / double(std::max<qint64>(1, lines)), lines >= events,
            GrowthFit::of(progress)};
}

constexpr std::chrono::seconds textbookLimit{60};
// What a textbook run is sized for, well short of its limit: its growth is only estimated, and
// a run that still reaches the limit is stopped there and says so.
constexpr double textbookTargetSeconds = 45.0;

// Two significant digits, rounded down: a size that reads as chosen, not measured.
qint64 roundedDown(double events)
{
    double scale = 1.0;
    while (events >= 100.0 * scale)
        scale *= 10.0;
    return qint64(std::floor(events / scale) * scale);
}

// The largest number of events, up to wanted, that the design should take within the target
// time, extrapolated from the growth of short runs that double in size until one is long
// enough to tell.
qint64 affordableEvents(const TextbookWiring &wire, qint64 wanted)
{
    for (qint64 events = std::min<qint64>(1000, wanted);; events = std::min(wanted, events * 2)) {
        const TextbookRun probe = floodTextbook(wire, events, std::chrono::seconds(5));
        if (!probe.finished)
            return std::max<qint64>(1, probe.lines);
        if (events == wanted)
            return wanted;
        const double affordable = probe.growth.linesWithin(textbookTargetSeconds);
        if (probe.seconds >= 0.2 && affordable >= double(wanted))
            return wanted;
        if (probe.seconds >= 2.0)
            return std::max(events, roundedDown(affordable));
    }
}

// Runs a textbook design at wanted events, or at fewer if it cannot take them in time.
FloodResult floodTheTextbook(const char *variant, const TextbookWiring &wire, qint64 wanted)
{
    const qint64 events = affordableEvents(wire, wanted);
    const TextbookRun run = floodTextbook(wire, events, textbookLimit);
    std::string note;
    if (!run.finished)
        note = "stopped_after_60s_having_shown_" + std::to_string(run.lines) + "_of_" + std::to_string(events);
    else if (events < wanted)
        note = "reduced_from_" + std::to_string(wanted) + "_to_finish_within_60s";
    FloodResult result{variant, run.lines, run.seconds, run.worstStallMs, run.bytesPerLine, note};
    result.print();
    return result;
}

// The same window, isolated: the events are raised by a controller thread in the controller host.
FloodResult floodThroughTheHost(qint64 events)
{
    const IsolatedFlood flood = floodTheIsolatedWindow(events);
    const FloodResult result{"isolated", events, flood.seconds, flood.worstStallMs, flood.bytesPerLine, {}};
    result.print();
    std::printf("solenoid-flood check variant=isolated lost=%lld out_of_order=%lld host_bytes_per_line=%.2f "
                "host_growth_mb_once_sent=%.1f\n",
                static_cast<long long>(flood.lost), static_cast<long long>(flood.outOfOrder), flood.hostBytesPerLine,
                flood.hostGrowthMb);
    std::fflush(stdout);
    return result;
}

// The bench against a textbook design at the textbook's size: rates at different sizes would
// compare the sizes as much as the designs.
void compare(const FloodResult &bench, const FloodResult &textbook)
{
    const double benchRate =
        textbook.events == bench.events ? bench.rate() : floodTheWindow(textbook.events).result.rate();
    std::printf("solenoid-flood ratio variant=%s events=%lld bench_events_per_s=%.0f "
                "bench_over_textbook_events_per_s=%.1f\n",
                textbook.variant, static_cast<long long>(textbook.events), benchRate, benchRate / textbook.rate());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qint64 events = countArgument<qint64>(argc, argv, 10000000);

    const FloodResult bench = floodTheBench(events);
    const FloodResult isolated = floodThroughTheHost(events);
    std::printf("solenoid-flood ratio isolated_over_bench_events_per_s=%.2f\n", isolated.rate() / bench.rate());
    const FloodResult uniform = floodTheTextbook("textbook-uniform", wireOneSignalPerEvent, events);
    const FloodResult batched = floodTheTextbook("textbook-batched", wireOneBatchPerTurn, events);
    compare(bench, uniform);
    compare(bench, batched);
    return 0;
}
