// SPDX-License-Identifier: MIT
// The steady-stream benchmark's controller: a recording fake whose StartEmulation starts a
// thread that raises solenoid events at a fixed rate, in ticks of a millisecond as an emulator's
// frame slices do, event i being solenoid i turning on. It stamps each event in the file the
// benchmark shares with it (StreamShare.h). Set by the benchmark:
//   KALEIDON_STREAM_FILE    the shared file          KALEIDON_STREAM_EVENTS  how many events
//   KALEIDON_STREAM_RATE    events a second
// After the last event the thread waits for StopEmulation, so that its time can still be read.
#include "FakeController.h"
#include "StreamShare.h"

#include <kaleidon/ControllerFactory.h>

#include <QObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/syscall.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

qint64 nanoseconds(Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

class StreamController : public FakeController
{
public:
    ~StreamController() override { stopStream(); }

    void StartEmulation(qint32 first, qint32 second) override
    {
        FakeController::StartEmulation(first, second);
        stopStream();
        const qint64 events = qEnvironmentVariableIntValue("KALEIDON_STREAM_EVENTS");
        const double rate = qEnvironmentVariable("KALEIDON_STREAM_RATE").toDouble();
        StreamShare *share = StreamShare::map(qgetenv("KALEIDON_STREAM_FILE").constData(), events, false);
        if (!share || events <= 0 || rate <= 0)
            throw kaleidon::ControllerError(-1, QStringLiteral("the stream's file, events or rate is not set"));
        stopping_ = false;
        worker_ = std::thread([this, share, events, rate] {
            stream(*share, events, rate);
            StreamShare::unmap(share, events);
        });
        // Returns once the stream has started, so that the benchmark's count starts with it.
        while (share->started.load() == 0)
            std::this_thread::yield();
    }
    void StopEmulation() override
    {
        stopStream();
        FakeController::StopEmulation();
    }

private:
    void stream(StreamShare &share, qint64 events, double rate)
    {
        const Clock::time_point start = Clock::now();
        share.threadId = std::int32_t(::syscall(SYS_gettid));
        share.startNs = nanoseconds(start);
        share.started = 1;
        qint64 raised = 0;
        for (Clock::time_point tick = start; raised < events && !stopRequested();) {
            tick += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(tick);
            const Clock::time_point now = Clock::now();
            const qint64 due = std::min(events, qint64(rate * double(nanoseconds(now) - nanoseconds(start)) / 1e9));
            for (; raised < due; ++raised) {
                share.raisedNs[raised] = nanoseconds(now);
                emitSolenoid(qint32(raised), 1);
            }
        }
        std::unique_lock lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_; });
    }
    bool stopRequested()
    {
        std::lock_guard lock(mutex_);
        return stopping_;
    }
    void stopStream()
    {
        if (!worker_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        worker_.join();
    }

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;  // guarded by mutex_
};

class StreamPlugin : public QObject, public kaleidon::ControllerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "stream.json")
    Q_INTERFACES(kaleidon::ControllerFactory)

public:
    std::unique_ptr<kaleidon::Controller> createController(const QString &) override
    {
        return std::make_unique<StreamController>();
    }
};

#include "StreamPlugin.moc"
