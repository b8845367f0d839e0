// SPDX-License-Identifier: MIT
// steady-stream: a controller thread raises solenoid events at a fixed rate into the real window
// (the bench's window on a recording controller), and the run prints what a steady stream
// costs: the process's processor time over wall time, how often the log's viewport paints, how
// long an event takes to be painted as a line, and how many events never became a line.
//
//   steady-stream [seconds]     default: 10 seconds at each rate, 20000 and 1000000 events/s
#include "FakeController.h"
#include "CountArgument.h"
#include "ProcessCpu.h"
#include "WindowFixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

qint64 nanosecondsSince(Clock::time_point origin, Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at - origin).count();
}

// The emulation thread's side: raises events at a fixed rate, in ticks of a millisecond as an
// emulator's frame slices do. Event i is solenoid i, so a line on screen tells which event it
// shows; raisedAt[i] is when it was raised, in nanoseconds from the stream's start.
class Stream
{
public:
    Stream(double rate, double seconds) : rate_(rate), raisedAt_(std::size_t(rate * seconds)) {}

    qint64 events() const { return qint64(raisedAt_.size()); }
    qint64 raisedAt(qint64 event) const { return raisedAt_[std::size_t(event)]; }

    // Raises every event, then records when it ended and the processor time used by then: the
    // process's, the window thread's and its own.
    void run(FakeController &controller, Clock::time_point start, pid_t windowThread)
    {
        const qint64 total = events();
        qint64 raised = 0;
        for (Clock::time_point tick = start; raised < total;) {
            tick += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(tick);
            const Clock::time_point now = Clock::now();
            const qint64 stamp = nanosecondsSince(start, now);
            const qint64 due = std::min(total, qint64(rate_ * double(stamp) / 1e9));
            for (; raised < due; ++raised) {
                raisedAt_[std::size_t(raised)] = stamp;
                controller.emitSolenoid(qint32(raised), 1);
            }
        }
        endedAt_ = Clock::now();
        const pid_t bench = ::getpid();
        cpuAtEnd_ = {processCpuSeconds(bench).value_or(0.0), threadCpuSeconds(bench, windowThread).value_or(0.0),
                     threadCpuSeconds(bench, currentThreadId()).value_or(0.0)};
    }

    struct Cpu
    {
        double process = 0.0;
        double windowThread = 0.0;
        double emulationThread = 0.0;
    };
    // Read only after the emulation thread has been joined.
    Clock::time_point endedAt() const { return endedAt_; }
    const Cpu &cpuAtEnd() const { return cpuAtEnd_; }

private:
    double rate_;
    std::vector<qint64> raisedAt_;  // written before each event is raised, read once it is shown
    Clock::time_point endedAt_;
    Cpu cpuAtEnd_;
};

// Watches the log's viewport paint: counts the paints, and at each one takes the last line in
// view as painted, with every event before it, each at its latency from being raised.
class PaintWatch : public QObject
{
public:
    PaintWatch(const QListView &list, const Stream &stream, Clock::time_point start)
        : list_(list), stream_(stream), start_(start), latencies_(std::size_t(stream.events()))
    {
        list_.viewport()->installEventFilter(this);
    }

    // Runs once every event has been painted.
    void onAllPainted(std::function<void()> done) { allPainted_ = std::move(done); }

    // The viewport's paints up to a moment.
    qint64 paintsUntil(Clock::time_point end) const
    {
        return std::count_if(paintTimes_.begin(), paintTimes_.end(), [end](Clock::time_point at) { return at <= end; });
    }
    // The latency, in milliseconds, that fraction of the painted events stayed within.
    double latencyMs(double fraction)
    {
        if (painted_ == 0)
            return 0.0;
        const auto end = latencies_.begin() + painted_;
        const auto at = latencies_.begin() + std::min<qint64>(painted_ - 1, qint64(fraction * double(painted_)));
        std::nth_element(latencies_.begin(), at, end);
        return *at;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const Clock::time_point now = Clock::now();
        paintTimes_.push_back(now);
        const qint64 shown = lastEventInView();
        const qint64 stamp = nanosecondsSince(start_, now);
        for (; painted_ <= shown; ++painted_)
            latencies_[std::size_t(painted_)] = float(double(stamp - stream_.raisedAt(painted_)) / 1e6);
        if (painted_ == stream_.events() && allPainted_)
            allPainted_();
        return false;
    }

private:
    // The event the bottom line in view shows (its solenoid number), -1 with no line.
    qint64 lastEventInView() const
    {
        const QAbstractItemModel *log = list_.model();
        QModelIndex bottom = list_.indexAt(QPoint(0, list_.viewport()->height() - 1));
        if (!bottom.isValid() && log->rowCount() > 0)
            bottom = log->index(log->rowCount() - 1, 0);
        if (!bottom.isValid())
            return -1;
        // "Solenoid 12 is on"
        return std::min(stream_.events() - 1, bottom.data().toString().section(QLatin1Char(' '), 1, 1).toLongLong());
    }

    const QListView &list_;
    const Stream &stream_;
    Clock::time_point start_;
    std::function<void()> allPainted_;
    std::vector<Clock::time_point> paintTimes_;
    qint64 painted_ = 0;
    std::vector<float> latencies_;  // of the events before painted_
};

struct StreamResult
{
    double rate;
    double seconds;
    double cpuPercent;
    double paintsPerSecond;
    double latencyP50Ms;
    double latencyP99Ms;
    qint64 lost;
    double windowThreadCpuPercent;
    double emulationThreadCpuPercent;

    void print() const
    {
        std::printf("steady-stream rate=%.0f seconds=%.3f cpu_percent=%.1f paints_per_s=%.1f latency_p50_ms=%.2f "
                    "latency_p99_ms=%.2f lost=%lld\n",
                    rate, seconds, cpuPercent, paintsPerSecond, latencyP50Ms, latencyP99Ms,
                    static_cast<long long>(lost));
        std::printf("steady-stream threads rate=%.0f window_thread_cpu_percent=%.1f "
                    "emulation_thread_cpu_percent=%.1f\n",
                    rate, windowThreadCpuPercent, emulationThreadCpuPercent);
        std::fflush(stdout);
    }
};

// After the stream ends, how long the log may take to show and paint its last lines.
constexpr std::chrono::seconds drainLimit{2};

StreamResult streamIntoTheWindow(double rate, double seconds)
{
    WindowFixture fixture;
    if (!fixture.open())
        qFatal("the window did not open");
    const auto *list = fixture.control<QListView>("SolenoidList");

    Stream stream(rate, seconds);
    QEventLoop loop;
    const Clock::time_point start = Clock::now();
    PaintWatch watch(*list, stream, start);
    watch.onAllPainted([&loop] { loop.quit(); });
    const double cpuAtStart = processCpuSeconds(::getpid()).value_or(0.0);
    const pid_t windowThread = currentThreadId();
    const double windowCpuAtStart = threadCpuSeconds(::getpid(), windowThread).value_or(0.0);
    std::thread emulation([&] {
        stream.run(fixture.fake(), start, windowThread);
        QMetaObject::invokeMethod(&loop, [&loop] { QTimer::singleShot(drainLimit, &loop, &QEventLoop::quit); },
                                  Qt::QueuedConnection);
    });
    loop.exec();
    emulation.join();

    const double wall = double(nanosecondsSince(start, stream.endedAt())) / 1e9;
    const qint64 lines = list->model()->rowCount();
    const Stream::Cpu &cpu = stream.cpuAtEnd();
    return {rate,
            wall,
            100.0 * (cpu.process - cpuAtStart) / wall,
            double(watch.paintsUntil(stream.endedAt())) / wall,
            watch.latencyMs(0.50),
            watch.latencyMs(0.99),
            stream.events() - std::min(lines, stream.events()),
            100.0 * (cpu.windowThread - windowCpuAtStart) / wall,
            100.0 * cpu.emulationThread / wall};
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double seconds = countArgument(argc, argv, 10.0);
    for (const double rate : {20000.0, 1000000.0})
        streamIntoTheWindow(rate, seconds).print();
    return 0;
}
