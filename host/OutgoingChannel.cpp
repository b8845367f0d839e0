// SPDX-License-Identifier: MIT
#include "OutgoingChannel.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace {

// A frame of events holds at most this many, so that the bench reads a flood in pieces it can
// take a few at a turn, not as one frame of the whole buffer.
constexpr std::size_t eventsPerFrame = std::size_t(1) << 16;

}  // namespace

OutgoingChannel::OutgoingChannel(int fd, Pacing pacing)
    : fd_(fd), pacing_{pacing.frameInterval, std::max<std::size_t>(pacing.eventBound, 2)}, writer_([this] { run(); })
{
}

OutgoingChannel::~OutgoingChannel()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        broken_ = true;
    }
    wake_.notify_all();
    room_.notify_all();
    writer_.join();
}

quint32 OutgoingChannel::eventsNumbered() const
{
    const std::lock_guard lock(mutex_);
    return nextNumber_;
}

void OutgoingChannel::addEvent(wire::Event event)
{
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return buffered_ < pacing_.eventBound || broken_; });
        if (broken_)
            return;
        if (queue_.empty() || !queue_.back().frame.isEmpty())
            queue_.push_back({});
        event.number = nextNumber_++;
#ifdef KALEIDON_HOST_LOSES_EVENT
        // A build for the tests only: it loses one event on the way, so that they can show that
        // the receivers notice.
        if (event.number == KALEIDON_HOST_LOSES_EVENT)
            return;
#endif
        queue_.back().events.push_back(event);
        ++buffered_;
        // The writer is woken only when it sleeps with nothing to do, or when the buffer is half
        // full and a flood should not wait for the frame: once per frame in a steady stream.
        wake = std::exchange(writerIdle_, false) || buffered_ == pacing_.eventBound / 2;
    }
    if (wake)
        wake_.notify_one();
}

void OutgoingChannel::addFrame(QByteArray frame)
{
    std::unique_lock lock(mutex_);
    if (broken_)
        return;
    if (queue_.empty() && !writing_) {
        // Nothing waits before it: written here and now, which spares a reply the writer's wake.
        writing_ = true;
        lock.unlock();
        writeAll(frame.constData(), std::size_t(frame.size()));
        lock.lock();
        writing_ = false;
        const bool writerWaits = std::exchange(writerWaitsForFrame_, false);
        lock.unlock();
        if (writerWaits)
            wake_.notify_one();
        written_.notify_all();
        return;
    }
    queue_.push_back({std::move(frame), {}});
    writerIdle_ = false;
    lock.unlock();
    wake_.notify_one();
}

bool OutgoingChannel::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    written_.wait_for(lock, timeout, [this] { return (queue_.empty() && !writing_) || broken_; });
    return queue_.empty() && !writing_ && !broken_;
}

void OutgoingChannel::setFrameInterval(std::chrono::milliseconds interval)
{
    {
        const std::lock_guard lock(mutex_);
        pacing_.frameInterval = interval;
    }
    // A writer waiting for the end of a longer frame looks again.
    wake_.notify_one();
}

std::size_t OutgoingChannel::bufferedEvents() const
{
    const std::lock_guard lock(mutex_);
    return buffered_;
}

bool OutgoingChannel::writeDue(Clock::time_point now) const
{
    // Messages never wait; events wait for the window's next frame, unless they pile up.
    for (const Item &item : queue_) {
        if (!item.frame.isEmpty())
            return true;
    }
    return buffered_ >= pacing_.eventBound / 2 || now >= lastEventsWritten_ + pacing_.frameInterval;
}

void OutgoingChannel::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            written_.notify_all();
            // Events raised before the frame is over wait for its end anyway: a steady stream
            // finds the writer asleep until then, and raising them wakes nothing.
            if (Clock::now() < lastEventsWritten_ + pacing_.frameInterval) {
                wake_.wait_until(lock, lastEventsWritten_ + pacing_.frameInterval,
                                 [this] { return stopping_ || (!queue_.empty() && writeDue(Clock::now())); });
                continue;
            }
            writerIdle_ = true;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            writerIdle_ = false;
            continue;
        }
        if (writing_) {
            // A message is being written by the thread that queued it.
            writerWaitsForFrame_ = true;
            wake_.wait(lock, [this] { return stopping_ || !writing_; });
            writerWaitsForFrame_ = false;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (!writeDue(now)) {
            wake_.wait_until(lock, lastEventsWritten_ + pacing_.frameInterval,
                             [this] { return stopping_ || writeDue(Clock::now()); });
            continue;
        }
        std::deque<Item> items;
        items.swap(queue_);
        buffered_ = 0;
        writing_ = true;
        lock.unlock();
        // Room again for the raising threads: what was taken is the writer's to send.
        room_.notify_all();
        writeItems(items);
        lock.lock();
        writing_ = false;
        if (broken_) {
            queue_.clear();
            buffered_ = 0;
            room_.notify_all();
            written_.notify_all();
        }
    }
}

void OutgoingChannel::writeItems(std::deque<Item> &items)
{
    bool wroteEvents = false;
    for (Item &item : items) {
        if (!item.frame.isEmpty()) {
            if (!writeAll(item.frame.constData(), std::size_t(item.frame.size())))
                return;
            continue;
        }
        const std::span<const wire::Event> events(item.events);
        for (std::size_t at = 0; at < events.size(); at += eventsPerFrame) {
            const QByteArray frame = wire::encode(events.subspan(at, std::min(eventsPerFrame, events.size() - at)));
            if (!writeAll(frame.constData(), std::size_t(frame.size())))
                return;
        }
        // The block's memory goes back now: a flood's buffer is not kept once it has drained.
        std::vector<wire::Event>().swap(item.events);
        wroteEvents = true;
    }
    if (wroteEvents)
        lastEventsWritten_ = Clock::now();
}

bool OutgoingChannel::writeAll(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= std::size_t(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The bench has not read what went before: wait for it, which is what holds a flood
            // back. Looked at again now and then, so that a stop is not kept waiting.
            pollfd channel{fd_, POLLOUT, 0};
            ::poll(&channel, 1, 100);
            const std::lock_guard lock(mutex_);
            if (stopping_)
                return false;
            continue;
        }
        const std::lock_guard lock(mutex_);
        broken_ = true;
        return false;
    }
    return true;
}
