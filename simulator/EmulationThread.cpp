// SPDX-License-Identifier: MIT
#include "EmulationThread.h"

EmulationThread::EmulationThread(const Clock &clock, SwitchTable &switches, Events events)
    : clock_(clock), switches_(switches), events_(std::move(events))
{
}

EmulationThread::~EmulationThread()
{
    stop();
}

void EmulationThread::start(const Game &game, quint32 seed, qint32 mechanicsMode)
{
    std::unique_lock lock(mutex_);
    if (thread_.joinable()) {
        if (!stopping_)
            return;
        // A run asked to end from its own thread: let it finish before the new one begins.
        std::thread ending = std::move(thread_);
        lock.unlock();
        ending.join();
        lock.lock();
    }
    stopping_ = false;
    paused_ = false;
    mechanicsMode_ = mechanicsMode;
    lastClockMs_ = clock_.nowMs();
    machineMs_ = 0;
    nextTickMs_ = 0;
    reportedUpTo_ = lastClockMs_ - 1;
    view_ = {};
    switches_.clearClosings();
    thread_ = std::thread([this, &game, seed] { run(game, seed); });
    // The first thing the thread does is report the running state; wait for it, so that a
    // caller sees the state before any solenoid and a test needs no waiting of its own.
    caughtUp_.wait(lock, [this] { return looping_; });
}

void EmulationThread::stop()
{
    std::thread ending;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            return;
        stopping_ = true;
        // A receiver connected directly to an event may call stop on the emulation thread
        // itself, which cannot join itself: the run then ends when that event returns, and the
        // next start or stop from another thread joins it.
        if (thread_.get_id() != std::this_thread::get_id())
            ending = std::move(thread_);
    }
    wake_.notify_all();
    if (ending.joinable())
        ending.join();
}

void EmulationThread::setPaused(bool paused)
{
    {
        std::lock_guard lock(mutex_);
        // The time up to now still counts as it was: running, or paused.
        accountTime(clock_.nowMs());
        paused_ = paused;
    }
    wake_.notify_all();
}

void EmulationThread::setMechanicsMode(qint32 mode)
{
    std::lock_guard lock(mutex_);
    mechanicsMode_ = mode;
}

void EmulationThread::catchUp()
{
    std::unique_lock lock(mutex_);
    // The thread itself, reporting an event: it is as up to date as it can be.
    if (thread_.get_id() == std::this_thread::get_id())
        return;
    const qint64 target = clock_.nowMs();
    wakeAsked_ = true;
    wake_.notify_all();
    caughtUp_.wait(lock, [this, target] { return !looping_ || reportedUpTo_ >= target; });
}

void EmulationThread::switchClosed()
{
    {
        std::lock_guard lock(mutex_);
        wakeAsked_ = true;
    }
    wake_.notify_all();
}

MachineView EmulationThread::view()
{
    catchUp();
    std::lock_guard lock(mutex_);
    return view_;
}

void EmulationThread::run(const Game &game, quint32 seed)
{
    events_.stateChanged(1);
    Machine machine(game, seed);
    QList<SolenoidChange> changes;

    std::unique_lock lock(mutex_);
    looping_ = true;
    caughtUp_.notify_all();
    while (!stopping_) {
        const qint64 now = clock_.nowMs();
        accountTime(now);
        changes.clear();
        const bool ticked = nextTickMs_ <= machineMs_;
        while (nextTickMs_ <= machineMs_) {
            machine.tick(switches_.takeClosings(), mechanicsMode_, changes);
            nextTickMs_ += tickMs;
        }
        if (ticked) {
            const qint64 scoreBefore = view_.score;
            view_ = machine.view();
            const bool news = !changes.isEmpty() || view_.score != scoreBefore;
            lock.unlock();
            report(changes);
            if (news)
                events_.viewChanged();
            lock.lock();
        }
        reportedUpTo_ = now;
        caughtUp_.notify_all();
        sleepUntilDue(lock, now, switches_.hasClosings() ? 1 : machine.ticksUntilChange());
    }

    changes.clear();
    machine.powerDown(changes);
    view_ = machine.view();
    lock.unlock();
    report(changes);
    events_.viewChanged();
    events_.stateChanged(0);
    lock.lock();
    looping_ = false;
    caughtUp_.notify_all();
}

void EmulationThread::accountTime(qint64 now)
{
    if (!paused_)
        machineMs_ += now - lastClockMs_;
    lastClockMs_ = now;
}

void EmulationThread::sleepUntilDue(std::unique_lock<std::mutex> &lock, qint64 now, int ticksUntilChange)
{
    const auto woken = [this] { return stopping_ || std::exchange(wakeAsked_, false); };
    if (clock_.isManual()) {
        // Nothing happens until the test moves the clock or the run stops.
        wake_.wait(lock, [this, now, &woken] { return woken() || clock_.nowMs() != now; });
    } else if (paused_) {
        wake_.wait(lock, [this, &woken] { return woken() || !paused_; });
    } else if (ticksUntilChange == 0) {
        wake_.wait(lock, [this, &woken] { return woken() || paused_; });
    } else {
        const qint64 dueMs = nextTickMs_ + qint64(ticksUntilChange - 1) * tickMs;
        wake_.wait_for(lock, std::chrono::milliseconds(dueMs - machineMs_), [this, &woken] { return woken() || paused_; });
    }
}

void EmulationThread::report(const QList<SolenoidChange> &changes)
{
    for (const SolenoidChange &change : changes)
        events_.solenoidChanged(change.number, change.active ? 1 : 0);
}
