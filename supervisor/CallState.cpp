// SPDX-License-Identifier: MIT
#include "CallState.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

// Shares two atomic words between two processes through an anonymous memory file. One side creates
// the file and passes on its descriptor, and the other maps the same page and notes there when a
// call begins and ends.
static_assert(std::atomic<quint32>::is_always_lock_free, "the words are shared between processes");

namespace {

constexpr std::size_t mappedSize = 4096;

void *mapShared(int descriptor)
{
    void *address = ::mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    return address == MAP_FAILED ? nullptr : address;
}

}  // namespace

CallState CallState::create()
{
    CallState state;
    const int descriptor = ::memfd_create("kaleidon-call-state", MFD_CLOEXEC);
    if (descriptor < 0)
        return state;
    // A new memory file is empty, so it is given its size before mapping; touching a page past its
    // end would raise SIGBUS.
    void *address = ::ftruncate(descriptor, mappedSize) == 0 ? mapShared(descriptor) : nullptr;
    if (!address) {
        ::close(descriptor);
        return state;
    }
    state.words_ = new (address) Words;
    state.descriptor_ = descriptor;
    return state;
}

CallState CallState::adopt(int descriptor)
{
    CallState state;
    // The words are used as they stand, since create() has already constructed them. The mapping
    // outlives the descriptor, which is closed even when mapping fails.
    if (void *address = mapShared(descriptor))
        state.words_ = static_cast<Words *>(address);
    ::close(descriptor);
    return state;
}

CallState::CallState(CallState &&other) noexcept
    : words_(std::exchange(other.words_, nullptr)), descriptor_(std::exchange(other.descriptor_, -1))
{
}

CallState &CallState::operator=(CallState &&other) noexcept
{
    // Swapping hands the old mapping and descriptor to other, whose destructor releases them.
    std::swap(words_, other.words_);
    std::swap(descriptor_, other.descriptor_);
    return *this;
}

CallState::~CallState()
{
    closeDescriptor();
    if (words_)
        ::munmap(words_, mappedSize);
}

void CallState::closeDescriptor()
{
    if (descriptor_ >= 0)
        ::close(std::exchange(descriptor_, -1));
}

void CallState::begin(quint32 sequence)
{
    if (!words_)
        return;
    // begun is stored first. After begin(7) both words read 7; end() clears only running, so begun
    // still names call 7.
    words_->begun.store(sequence);
    words_->running.store(sequence);
}

void CallState::end()
{
    if (words_)
        words_->running.store(0);
}

quint32 CallState::begun() const
{
    return words_ ? words_->begun.load() : 0;
}

quint32 CallState::running() const
{
    return words_ ? words_->running.load() : 0;
}
