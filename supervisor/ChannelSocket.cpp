// SPDX-License-Identifier: MIT
#include "ChannelSocket.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype readChunk = 64 * 1024;

}  // namespace

bool readArrived(int descriptor, QByteArray &bytes)
{
    // What has arrived by the time of the call, and no more: a writer that fills the socket as fast
    // as it is read (a flooding host on another core) would otherwise keep the reader here for as
    // long as it writes, and the window's thread with it.
    int waiting = 0;
    if (::ioctl(descriptor, FIONREAD, &waiting) != 0)
        waiting = 0;
    qsizetype left = waiting;
    for (;;) {
        // Nothing said to be waiting: one read still tells the end, or a failure, from "not yet".
        const qsizetype wanted = left > 0 ? std::min(left, readChunk) : readChunk;
        // Straight into the array: a flood arrives in large reads, copied once.
        const qsizetype at = bytes.size();
        bytes.resize(at + wanted);
        const ssize_t got = ::recv(descriptor, bytes.data() + at, std::size_t(wanted), MSG_DONTWAIT);
        bytes.resize(at + std::max<qsizetype>(got, 0));
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0) {
            left -= got;
            if (left > 0)
                continue;
            return true;
        }
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

ChannelSocket::ChannelSocket(QObject *parent) : QObject(parent)
{
    connect(&readable_, &QSocketNotifier::activated, this, &ChannelSocket::becomeReadable);
    connect(&writable_, &QSocketNotifier::activated, this, &ChannelSocket::sendPending);
}

ChannelSocket::~ChannelSocket()
{
    close();
}

void ChannelSocket::close()
{
    // The notifiers let go of the descriptor before it is closed.
    readable_.setEnabled(false);
    writable_.setEnabled(false);
    if (descriptor_ >= 0)
        ::close(std::exchange(descriptor_, -1));
    open_ = false;
    pending_.clear();
}

void ChannelSocket::adopt(int descriptor)
{
    descriptor_ = descriptor;
    open_ = descriptor >= 0;
    if (!open_)
        return;
    readable_.setSocket(descriptor);
    readable_.setEnabled(true);
    writable_.setSocket(descriptor);
}

QByteArray ChannelSocket::readAll()
{
    QByteArray bytes;
    if (descriptor_ >= 0 && !readArrived(descriptor_, bytes))
        open_ = false;
    return bytes;
}

qint64 ChannelSocket::bytesAvailable() const
{
    int waiting = 0;
    return descriptor_ >= 0 && ::ioctl(descriptor_, FIONREAD, &waiting) == 0 ? waiting : 0;
}

void ChannelSocket::write(const QByteArray &bytes)
{
    if (!open_)
        return;
    pending_ += bytes;
    sendPending();
}

void ChannelSocket::sendPending()
{
    while (open_ && !pending_.isEmpty()) {
        const ssize_t sent = ::send(descriptor_, pending_.constData(), std::size_t(pending_.size()),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            pending_.remove(0, sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            open_ = false;  // the other end has gone: what it did not take is lost with it
            pending_.clear();
        }
    }
    writable_.setEnabled(open_ && !pending_.isEmpty());
}

bool ChannelSocket::waitForReadable(std::chrono::milliseconds longest)
{
    if (descriptor_ < 0)
        return false;
    const Clock::time_point until = Clock::now() + longest;
    for (;;) {
        pollfd socket{descriptor_, short(POLLIN | (pending_.isEmpty() ? 0 : POLLOUT)), 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        const int ready = ::poll(&socket, 1, int(std::max<qint64>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (socket.revents & POLLOUT)
            sendPending();
        if (socket.revents & (POLLIN | POLLHUP | POLLERR))
            return true;
        if (ready == 0 || Clock::now() >= until)
            return false;
    }
}

void ChannelSocket::becomeReadable()
{
    emit readyRead();
    // Readable for good once the other end has closed: heard once, then no longer watched.
    if (!atEnd())
        return;
    open_ = false;
    readable_.setEnabled(false);
    writable_.setEnabled(false);
    emit closed();
}

bool ChannelSocket::atEnd()
{
    if (!open_)
        return true;
    char next = 0;
    ssize_t peeked = 0;
    do {
        peeked = ::recv(descriptor_, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (peeked < 0 && errno == EINTR);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}
