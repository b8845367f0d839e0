// SPDX-License-Identifier: MIT
// steady-stream: a controller's thread raises solenoid events at a fixed rate into the real
// window, in both modes (the controller in its host, the default, then in-process), and the run
// prints what a steady stream costs: processor time over wall time of the bench and of its host,
// read from outside, summed and each apart, the controller's emitting thread left out (its cost is
// the controller's, printed apart) and the X server's beside them; how often the log's viewport
// paints; how long an event takes from being raised to the paint that first shows its line; and
// how many events never became a line. The controller is the stream plugin (StreamPlugin.cpp).
//
//   steady-stream [seconds]     default: 10 seconds at each rate, 20000 and 1000000 events/s
#include "BenchWindow.h"
#include "ControllerFacility.h"
#include "CountArgument.h"
#include "ProcessCpu.h"
#include "StreamShare.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

qint64 nanoseconds(Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// Watches the log's viewport paint: counts the paints, and at each one takes the last line in
// view as painted, with every event before it, each at its latency from being raised.
class PaintWatch : public QObject
{
public:
    PaintWatch(const QListView &list, const StreamShare &share, qint64 events)
        : list_(list), share_(share), events_(events), latencies_(std::size_t(events))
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
        for (; painted_ <= shown; ++painted_)
            latencies_[std::size_t(painted_)] = float(double(nanoseconds(now) - share_.raisedNs[painted_]) / 1e6);
        if (painted_ == events_ && allPainted_)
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
        return std::min(events_ - 1, bottom.data().toString().section(QLatin1Char(' '), 1, 1).toLongLong());
    }

    const QListView &list_;
    const StreamShare &share_;
    qint64 events_;
    std::function<void()> allPainted_;
    std::vector<Clock::time_point> paintTimes_;
    qint64 painted_ = 0;
    std::vector<float> latencies_;  // of the events before painted_
};

struct StreamResult
{
    const char *mode = "";
    double rate = 0;
    double seconds = 0;
    double benchPercent = 0;
    double hostPercent = 0;
    std::optional<double> xPercent;
    double windowThreadPercent = 0;
    double emittingThreadPercent = 0;
    double paintsPerSecond = 0;
    double latencyP50Ms = 0;
    double latencyP99Ms = 0;
    qint64 lost = 0;

    void print() const
    {
        std::printf("steady-stream mode=%s rate=%.0f seconds=%.3f cpu_percent=%.1f paints_per_s=%.1f latency_p50_ms=%.2f "
                    "latency_p99_ms=%.2f lost=%lld\n",
                    mode, rate, seconds, benchPercent + hostPercent, paintsPerSecond, latencyP50Ms, latencyP99Ms,
                    static_cast<long long>(lost));
        std::printf("steady-stream processes mode=%s rate=%.0f bench_cpu_percent=%.1f host_cpu_percent=%.1f "
                    "x_cpu_percent=%s window_thread_cpu_percent=%.1f emitting_thread_cpu_percent=%.1f (left out)\n",
                    mode, rate, benchPercent, hostPercent,
                    xPercent ? qPrintable(QString::number(*xPercent, 'f', 1)) : "unknown", windowThreadPercent,
                    emittingThreadPercent);
        std::fflush(stdout);
    }
};

// After the stream ends, how long the log may take to show and paint its last lines.
constexpr std::chrono::seconds drainLimit{2};

StreamResult streamIntoTheWindow(const char *mode, bool isolated, double rate, double seconds, const QString &shareFile)
{
    const qint64 events = qint64(rate * seconds);
    StreamShare *share = StreamShare::map(qPrintable(shareFile), events, true);
    if (!share)
        qFatal("steady-stream: cannot map %s", qPrintable(shareFile));
    // Set before the window is built: the window starts its controller's host as it is built.
    qputenv("KALEIDON_STREAM_FILE", shareFile.toLocal8Bit());
    qputenv("KALEIDON_STREAM_EVENTS", QByteArray::number(events));
    qputenv("KALEIDON_STREAM_RATE", QByteArray::number(rate, 'f', 0));
    ControllerFacility facility;
    SupervisorOptions options;
    options.isolated = isolated;
    options.isolation.pluginFile = QStringLiteral(KALEIDON_STREAM_PLUGIN_FILE);
    std::optional<StreamResult> result;
    {
        BenchWindow window(facility, options);
        if (!window.load())
            qFatal("steady-stream: the window did not load the stream plugin");
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("steady-stream: the window did not open");
        auto *games = window.findChild<QComboBox *>(QStringLiteral("GameNames"));
        games->setCurrentIndex(games->findText(QStringLiteral("Alpha")));
        emit games->activated(games->currentIndex());
        const auto *list = window.findChild<QListView *>(QStringLiteral("SolenoidList"));
        const int linesBefore = list->model()->rowCount();

        const pid_t bench = ::getpid();
        const pid_t windowThread = currentThreadId();
        const std::vector<pid_t> hosts = hostProcesses(bench);
        const pid_t emitter = isolated ? hosts.front() : bench;
        CpuSpan cpu;
        cpu.watch("bench", bench);
        if (isolated)
            cpu.watch("host", emitter);
        if (const std::optional<pid_t> server = displayServer())
            cpu.watch("x", *server);
        cpu.watch("window-thread", bench);
        QEventLoop loop;
        PaintWatch watch(*list, *share, events);
        watch.onAllPainted([&loop] { loop.quit(); });
        std::optional<double> emitterAtStart;
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("StartButton")), Qt::LeftButton);
        if (share->started.load() == 0)
            qFatal("steady-stream: the stream did not start");
        // The thread names itself as its own namespace does: a contained host's is not this one.
        const pid_t emittingThread = threadIdHere(emitter, share->threadId);
        cpu.leaveOut(isolated ? "host" : "bench", emitter, emittingThread);
        emitterAtStart = threadCpuSeconds(emitter, emittingThread);
        cpu.start();
        const double windowAtStart = threadCpuSeconds(bench, windowThread).value_or(0.0);
        const Clock::time_point start{std::chrono::nanoseconds(share->startNs.load())};
        const Clock::time_point end = start + std::chrono::nanoseconds(qint64(seconds * 1e9));
        std::vector<CpuSpan::Share> shares;
        double windowAtEnd = 0;
        double emitterAtEnd = 0;
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()), Qt::PreciseTimer,
                           &loop, [&] {
                               shares = cpu.end();
                               windowAtEnd = threadCpuSeconds(bench, windowThread).value_or(0.0);
                               emitterAtEnd = threadCpuSeconds(emitter, emittingThread).value_or(0.0);
                               QTimer::singleShot(drainLimit, &loop, &QEventLoop::quit);
                           });
        loop.exec();
        if (shares.empty())
            qFatal("steady-stream: the stream was painted before it ended");

        StreamResult run;
        run.mode = mode;
        run.rate = rate;
        run.seconds = seconds;
        for (const CpuSpan::Share &part : shares) {
            if (part.name == "bench")
                run.benchPercent = part.percent;
            else if (part.name == "host")
                run.hostPercent = part.percent;
            else if (part.name == "x")
                run.xPercent = part.percent;
        }
        run.windowThreadPercent = 100.0 * (windowAtEnd - windowAtStart) / seconds;
        run.emittingThreadPercent = 100.0 * (emitterAtEnd - emitterAtStart.value_or(0.0)) / seconds;
        run.paintsPerSecond = double(watch.paintsUntil(end)) / seconds;
        run.latencyP50Ms = watch.latencyMs(0.50);
        run.latencyP99Ms = watch.latencyMs(0.99);
        run.lost = events - std::min<qint64>(events, list->model()->rowCount() - linesBefore);
        result = run;
    }
    StreamShare::unmap(share, events);
    return *result;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double seconds = countArgument(argc, argv, 10.0);
    // The stamps of every event: in memory, not on a disk, where the system has a place for it.
    const QString memory = QStringLiteral("/dev/shm");
    QTemporaryDir scratch((QFileInfo(memory).isDir() ? memory : QDir::tempPath()) + QStringLiteral("/steady-stream-XXXXXX"));
    const QString shareFile = scratch.filePath(QStringLiteral("stamps"));
    std::printf("steady-stream: %.0f s at each rate; cpu_percent is the bench's and its host's together, the "
                "controller's emitting thread left out, the X server's beside it\n",
                seconds);
    for (const auto &[mode, isolated] : {std::pair{"isolated", true}, std::pair{"in-process", false}}) {
        for (const double rate : {20000.0, 1000000.0})
            streamIntoTheWindow(mode, isolated, rate, seconds, shareFile).print();
    }
    return 0;
}
