// Takes the controller's events from whichever thread raises them and hands them, in order and
// none dropped, to the window's thread in slices short enough that input and painting go on.
#pragma once

#include <QObject>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace kaleidon {
class Controller;
}

struct ControllerEventHandlers
{
    std::function<void(qint32 number, qint32 active)> solenoid;
    std::function<void(qint32 state)> stateChange;
    // Runs once after each slice of events, so that work per slice is paid once, not per event.
    std::function<void()> afterSlice;
};

class ControllerEvents : public QObject
{
    Q_OBJECT

public:
    // How long one slice may run before the window's thread goes back to its event loop.
    static constexpr std::chrono::milliseconds sliceBudget{8};

    explicit ControllerEvents(QObject *parent = nullptr);
    ~ControllerEvents() override;

    // Collects controller's events from now on and hands them to handlers on this object's
    // thread. The collector must outlive the controller: the controller's thread may still
    // raise events while the controller is being destroyed.
    void listenTo(const kaleidon::Controller &controller, ControllerEventHandlers handlers);

private:
    struct Event
    {
        enum Kind : qint32 { Solenoid, StateChange };
        Kind kind;
        qint32 first;
        qint32 second;
    };

    // Any thread: queues the event and wakes the window's thread once per batch.
    void collect(Event event);
    // The window's thread: hands queued events on until the slice's time is up.
    void drain();
    bool takePending();
    void deliver(const Event &event) const;
    void releaseSpareCapacity();

    ControllerEventHandlers handlers_;

    std::mutex mutex_;
    std::vector<Event> pending_;  // guarded by mutex_
    bool wakeScheduled_ = false;  // guarded by mutex_: a drain is queued or running

    std::vector<Event> taken_;  // the window's thread only
    std::size_t next_ = 0;      // the first event of taken_ not yet delivered
};
