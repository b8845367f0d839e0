// SPDX-License-Identifier: MIT
// Takes the controller's events from whichever thread raises them and hands them, in order and
// none dropped, to the window's thread in slices short enough that input and painting go on.
//
// Nothing the events change can be seen before the screen's next frame, so the window's thread
// takes them once per frame: a steady stream wakes it once a frame, not once per batch of events.
// The controller's host sends its events a batch a frame already, each held up to a frame there:
// the window takes each such batch at once rather than hold it for a frame of its own as well.
// A flood that outlasts a frame's slice goes on in further slices between frames.
#pragma once

#include "ControllerEvent.h"
#include "FramePacer.h"

#include <QObject>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace kaleidon {
class Controller;
}
class QWidget;

struct ControllerEventHandlers
{
    std::function<void(qint32 number, qint32 active)> solenoid;
    std::function<void(qint32 state)> stateChange;
    // Runs after a frame's slice of events when events were handed on since it last ran: at
    // most once per frame, so that the work of showing them is paid once, not per event.
    std::function<void()> afterSlice;
};

class ControllerEvents : public QObject
{
    Q_OBJECT

public:
    // How long one slice may run before the window's thread goes back to its event loop.
    static constexpr std::chrono::milliseconds sliceBudget{8};

    // Paced by the frames of the screen shownOn is on (the primary screen without one).
    explicit ControllerEvents(const QWidget *shownOn = nullptr);
    ~ControllerEvents() override;

    // Collects controller's events from now on and hands them to handlers on this object's
    // thread: in batches where the controller has them, else one signal at a time. The collector
    // must outlive the controller: the controller's thread may still raise events while the
    // controller is being destroyed.
    void listenTo(kaleidon::Controller &controller, ControllerEventHandlers handlers);

private:
    using Event = ControllerEvent;

    // Any thread: queues the events and wakes the window's thread once per batch.
    void collect(ControllerEventBatch events);
    // The window's thread: the next frame will take the queued events.
    void askForFrame();
    // The window's thread: the frame's slice of events, then afterSlice.
    void deliverFrame();
    // The window's thread: a flood's next slice, between frames.
    void continueFlood();
    // Hands queued events on until none is left or the slice's time is up; whether time ran out.
    bool deliverSlice();
    void continueFloodSoon();
    bool takePending();
    void deliver(const Event &event) const;
    void releaseSpareCapacity();

    ControllerEventHandlers handlers_;

    std::mutex mutex_;
    std::vector<Event> pending_;  // guarded by mutex_
    bool wakeScheduled_ = false;  // guarded by mutex_: the window's thread will look at pending_

    // The window's thread only:
    std::vector<Event> taken_;
    std::size_t next_ = 0;          // the first event of taken_ not yet delivered
    bool unshown_ = false;          // events delivered since afterSlice last ran
    bool sourcePaced_ = false;      // the events come in batches a frame apart: each is shown at once
    bool floodContinues_ = false;   // a further slice is queued
    FramePacer frame_;
};
