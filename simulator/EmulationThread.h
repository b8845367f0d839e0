// SPDX-License-Identifier: MIT
// The thread that runs the machine while a game is on.
//
// The thread owns the Machine and ticks it up to the present whenever it wakes. It sleeps until
// the first tick that may change a solenoid or the score, or until a switch closes: between
// those only the mechanism moves, and it is brought up to date when someone looks (view()), so
// an idle game does not wake the thread a hundred times a second.
// Machine time is the clock's time less every moment spent paused. Everything the thread
// reports (solenoid changes, the state, a new view) it reports through Events, from the
// thread itself, never holding its lock. It never touches a widget.
//
// Only std::mutex and std::condition_variable guard the shared state: they are what the
// thread sanitizer sees through, so the tests of this class run under it without noise.
#pragma once

#include "Clock.h"
#include "Machine.h"
#include "SwitchTable.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class EmulationThread
{
public:
    struct Events
    {
        std::function<void(qint32 state)> stateChanged;  // 1 when the game runs, 0 when it stopped
        std::function<void(qint32 number, qint32 active)> solenoidChanged;
        // The score or a solenoid changed. The mechanism moves on every tick, so its moves are
        // left for view() to tell: a display woken a hundred times a second would cost a share
        // of a core while nothing that it shows changes.
        std::function<void()> viewChanged;
    };

    EmulationThread(const Clock &clock, SwitchTable &switches, Events events);
    // Stops a game that still runs and joins the thread.
    ~EmulationThread();

    EmulationThread(const EmulationThread &) = delete;
    EmulationThread &operator=(const EmulationThread &) = delete;

    // Starts the thread on a game and returns once it has reported the running state.
    // The game must outlive the run. Does nothing when a game already runs.
    void start(const Game &game, quint32 seed, qint32 mechanicsMode);
    // Ends the run and joins the thread: when it returns, no event of the run is still to
    // come. Safe to call when nothing runs, and while paused. Called from the emulation thread
    // (by a receiver of an event) it only asks the run to end.
    void stop();

    // Stops (true) or restarts (false) machine time.
    void setPaused(bool paused);
    void setMechanicsMode(qint32 mode);

    // Wakes the thread and returns when it has run the machine up to the clock's present time
    // and reported what happened. Returns at once when nothing runs.
    void catchUp();
    // A switch closed: wakes the thread, so that its coils fire at the next tick.
    void switchClosed();

    // The machine as of the clock's present time (a new machine's view before the first run).
    MachineView view();

private:
    void run(const Game &game, quint32 seed);
    // Adds the clock time since the last call to machine time, unless paused. Lock held.
    void accountTime(qint64 now);
    // Sleeps until the tick that may change what the machine shows, or until woken.
    void sleepUntilDue(std::unique_lock<std::mutex> &lock, qint64 now, int ticksUntilChange);
    void report(const QList<SolenoidChange> &changes);

    const Clock &clock_;
    SwitchTable &switches_;
    const Events events_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // tells the thread to look again: time, pause or stop
    std::condition_variable caughtUp_;  // tells callers the thread has reported up to a time
    // Guarded by mutex_:
    bool stopping_ = false;
    bool looping_ = false;      // the thread has started and not yet ended its run
    bool paused_ = false;
    bool wakeAsked_ = false;    // someone wants the thread to look again now
    qint32 mechanicsMode_ = MechanismFreeRunning;
    qint64 lastClockMs_ = 0;
    qint64 machineMs_ = 0;      // machine time since the run started
    qint64 nextTickMs_ = 0;     // machine time of the next tick
    qint64 reportedUpTo_ = 0;   // clock time up to which every event has been reported
    MachineView view_;
};
