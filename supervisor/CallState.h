// SPDX-License-Identifier: MIT
// Which call the host is carrying out, noted by the host in memory it shares with the bench. A
// host can end at any moment, by a crash on any of its threads; what it last noted tells the bench
// whether the call in flight had begun, was running, or had returned when it ended.
#pragma once

#include <QtGlobal>

#include <atomic>

class CallState
{
public:
    // The bench's side: fresh shared memory, with a descriptor for the host (close-on-exec).
    // Without shared memory (it could not be made) every question below answers 0.
    static CallState create();
    // The host's side: the memory behind the descriptor the bench handed down, which is closed.
    static CallState adopt(int descriptor);

    // None: nothing is noted, and every question below answers 0.
    CallState() = default;
    CallState(CallState &&other) noexcept;
    CallState &operator=(CallState &&other) noexcept;
    CallState(const CallState &) = delete;
    CallState &operator=(const CallState &) = delete;
    ~CallState();

    // The descriptor to hand to the host; -1 when there is none.
    int descriptor() const { return descriptor_; }
    // Closes the bench's copy of the descriptor, once the host has its own.
    void closeDescriptor();

    // The host: the call with this sequence number begins, and ends.
    void begin(quint32 sequence);
    void end();

    // Whether the memory is there: without it nothing is noted.
    bool shared() const { return words_ != nullptr; }
    // The bench: the sequence of the last call the host began, and of the one it is running (0: none).
    quint32 begun() const;
    quint32 running() const;

private:
    struct Words
    {
        std::atomic<quint32> begun{0};
        std::atomic<quint32> running{0};
    };
    Words *words_ = nullptr;
    int descriptor_ = -1;
};
