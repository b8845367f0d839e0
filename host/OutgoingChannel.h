// SPDX-License-Identifier: MIT
// Everything the host says to the bench, in the order it was said, written by a thread of its own.
//
// The controller's events are gathered into one batch a frame of the bench's window, so that a
// steady stream wakes the host and the bench once a frame; the frames of replies and marks go at
// once, after every event raised before them. Events wait in a bounded buffer: when it is full,
// the thread raising them waits until the bench has taken some (nothing is dropped), so that a
// controller faster than the bench costs neither process more than the bound.
//
// The writer does not need the host's main thread: a call that waits for the controller's own
// thread (a stop joining the emulation) cannot stall that thread for want of room.
#pragma once

#include "WireFormat.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class OutgoingChannel
{
public:
    struct Pacing
    {
        std::chrono::milliseconds frameInterval{17};  // a 60 Hz screen's frame, rounded up
        std::size_t eventBound = std::size_t(1) << 18; // events buffered at most: 4 MiB
    };

    // Writes to fd, a connected stream socket, which it does not own.
    OutgoingChannel(int fd, Pacing pacing);
    // Stops the writer; what was not written yet is dropped.
    ~OutgoingChannel();
    OutgoingChannel(const OutgoingChannel &) = delete;
    OutgoingChannel &operator=(const OutgoingChannel &) = delete;

    // Any thread: numbers the event and queues it, waiting first while the buffer is full.
    void addEvent(wire::Event event);
    // How many events have been numbered so far: each is queued ahead of any frame added after.
    quint32 eventsNumbered() const;
    // Any thread: queues a frame, written after every event queued before it, without waiting for
    // the next frame of the window.
    void addFrame(QByteArray frame);
    // Waits until all that was queued has been written or the channel broke, at most timeout.
    // True when all was written.
    bool flush(std::chrono::milliseconds timeout);

    // The window's frame from now on: events wait at most this long for their write.
    void setFrameInterval(std::chrono::milliseconds interval);

    // Events queued and not yet written (for tests and benchmarks).
    std::size_t bufferedEvents() const;

private:
    struct Item
    {
        QByteArray frame;                 // a message, or empty for a block of events
        std::vector<wire::Event> events;  // the block's events
    };
    using Clock = std::chrono::steady_clock;

    void run();
    // With the lock held: whether the writer should write now rather than wait for the frame.
    bool writeDue(Clock::time_point now) const;
    void writeItems(std::deque<Item> &items);
    bool writeAll(const char *data, std::size_t size);

    const int fd_;
    Pacing pacing_;  // its frame interval guarded by mutex_
    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the writer: something to write, or to stop
    std::condition_variable room_;      // raising threads: the buffer has room again
    std::condition_variable written_;   // flush(): the queue has been written
    std::deque<Item> queue_;            // guarded by mutex_
    std::size_t buffered_ = 0;          // guarded by mutex_: events in queue_
    quint32 nextNumber_ = 0;            // guarded by mutex_: the number the next event gets
    bool writing_ = false;              // guarded by mutex_: the writer holds items taken from queue_
    bool writerIdle_ = false;           // guarded by mutex_: the writer waits for anything at all
    bool writerWaitsForFrame_ = false;  // guarded by mutex_: the writer waits for addFrame's write
    bool broken_ = false;               // guarded by mutex_: the bench is gone; nothing is kept
    bool stopping_ = false;             // guarded by mutex_
    Clock::time_point lastEventsWritten_{};  // the writer's only
    std::thread writer_;
};
