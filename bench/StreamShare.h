// SPDX-License-Identifier: MIT
// What the steady-stream benchmark and its stream plugin share, in a file both map: the
// plugin's emitting thread says who it is and when it started, and stamps each event as it
// raises it, so that the benchmark can leave that thread's time out and time each event to its
// paint in either mode, the plugin in the bench or in its host. Stamps are CLOCK_MONOTONIC
// nanoseconds (std::chrono::steady_clock), the same clock in every process of the machine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

struct StreamShare
{
    std::atomic<std::int32_t> started{0};  // 1 once the thread has set its id and start
    std::atomic<std::int32_t> threadId{0}; // the emitting thread, as /proc names it
    std::atomic<std::int64_t> startNs{0};  // when the stream started
    std::int64_t raisedNs[1];              // event i was raised at raisedNs[i] (one per event)

    static std::size_t bytesFor(std::int64_t events)
    {
        return offsetof(StreamShare, raisedNs) + std::size_t(events) * sizeof(std::int64_t);
    }

    // Maps the file for events; nullptr when it cannot. create: sizes the file first.
    static StreamShare *map(const char *file, std::int64_t events, bool create)
    {
        const int fd = ::open(file, create ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
        if (create && ::ftruncate(fd, off_t(bytesFor(events))) != 0) {
            ::close(fd);
            return nullptr;
        }
        void *mapped = ::mmap(nullptr, bytesFor(events), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        return mapped == MAP_FAILED ? nullptr : static_cast<StreamShare *>(mapped);
    }
    static void unmap(StreamShare *share, std::int64_t events) { ::munmap(share, bytesFor(events)); }
};
