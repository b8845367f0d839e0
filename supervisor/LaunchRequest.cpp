// SPDX-License-Identifier: MIT
#include "LaunchRequest.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// Packs a launch request and the descriptors that go with it into one socket message and unpacks
// it at the other end, and does the same for the reply, an error number with an optional process
// descriptor. The bytes run header, places, folder, arguments, environment; the receiver walks
// them in that order, so both sides have to change together. Descriptors travel beside the bytes
// as SCM_RIGHTS control data. Each message is read by a single receive, so the socket has to keep
// message boundaries.
constexpr std::uint32_t requestMark = 0x4b4c5231;  // "KLR1"

// Copied to the wire as raw memory, so both ends need the same layout and byte order. The string
// fields hold counts, not lengths: a string's end is found by its zero byte.
struct Header
{
    std::uint32_t mark = requestMark;
    std::uint32_t arguments = 0, environment = 0, places = 0, flags = 0;
};
constexpr std::uint32_t dumpCoreFlag = 1, ownProcessGroupFlag = 2;

void appendStrings(std::string &bytes, const std::vector<std::string> &strings)
{
    // The extra byte is the terminator readStrings() looks for. A zero inside a string would make
    // it read as two and shift all that follow.
    for (const std::string &text : strings)
        bytes.append(text.c_str(), text.size() + 1);
}

// Sends bytes with descriptors on socket as one message; 0 or an errno.
int sendWithDescriptors(int socket, const void *bytes, std::size_t size, const int *descriptors, std::size_t count)
{
    iovec part{const_cast<void *>(bytes), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * mostLaunchDescriptors)] = {};
    if (count > 0) {
        message.msg_control = control;
        // CMSG_SPACE counts the padding after the data, CMSG_LEN below does not. The buffer holds
        // mostLaunchDescriptors, so count must not exceed that.
        message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * count);
        std::memcpy(CMSG_DATA(header), descriptors, sizeof(int) * count);
    }
    ssize_t sent = 0;
    do {
        // With MSG_NOSIGNAL a closed peer gives EPIPE here instead of a SIGPIPE that could end the
        // process.
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(size) ? 0 : sent < 0 ? errno : EMSGSIZE;
}

// Receives one message into buffer; its length (0: the socket closed, -1: an error), the
// descriptors that came with it appended to descriptors.
ssize_t receiveWithDescriptors(int socket, char *buffer, std::size_t size, std::vector<int> &descriptors, bool *cut)
{
    iovec part{buffer, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * mostLaunchDescriptors)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do {
        // Descriptors arrive already close-on-exec, so a child started by another thread at this
        // moment cannot inherit them across its exec.
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); got >= 0 && header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // With 4-byte ints, two descriptors give a cmsg_len of CMSG_LEN(8); taking off CMSG_LEN(0)
        // leaves 8 bytes, so count is 2.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int descriptor = -1;
            std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof descriptor);
            descriptors.push_back(descriptor);
        }
    }
    *cut = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    return got;
}

// The strings that follow at, count of them, each ending in a zero byte before end.
bool readStrings(const char *&at, const char *end, std::uint32_t count, std::vector<std::string> &strings)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        // The search stops at end, so a count larger than the strings present fails at the first
        // one missing instead of reading past the message.
        const void *zero = std::memchr(at, 0, std::size_t(end - at));
        if (!zero)
            return false;
        strings.emplace_back(at);
        at = static_cast<const char *>(zero) + 1;
    }
    return true;
}

}  // namespace

int sendLaunchRequest(int socket, const LaunchRequest &request, const std::vector<int> &descriptors)
{
    // Two descriptors go along beyond those that have a place: three places need five.
    if (descriptors.size() != request.places.size() + 2 || descriptors.size() > mostLaunchDescriptors)
        return EINVAL;
    Header header;
    header.arguments = std::uint32_t(request.arguments.size());
    header.environment = std::uint32_t(request.environment.size());
    header.places = std::uint32_t(request.places.size());
    header.flags = (request.dumpCore ? dumpCoreFlag : 0) | (request.ownProcessGroup ? ownProcessGroupFlag : 0);
    std::string bytes(reinterpret_cast<const char *>(&header), sizeof header);
    for (const int place : request.places) {
        const std::int32_t value = place;
        bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
    // An empty folder still sends its zero byte, so the receiver finds exactly one string before
    // the arguments.
    bytes.append(request.folder.c_str(), request.folder.size() + 1);
    appendStrings(bytes, request.arguments);
    appendStrings(bytes, request.environment);
    return sendWithDescriptors(socket, bytes.data(), bytes.size(), descriptors.data(), descriptors.size());
}

// False means the socket is finished. True with descriptors empty means nothing usable came,
// though request may be partly filled; a whole request brings at least two descriptors, which the
// caller then owns.
bool receiveLaunchRequest(int socket, std::vector<char> &buffer, LaunchRequest &request, std::vector<int> &descriptors)
{
    request = LaunchRequest();
    descriptors.clear();
    bool cut = false;
    const ssize_t got = receiveWithDescriptors(socket, buffer.data(), buffer.size(), descriptors, &cut);
    if (got <= 0)
        return got < 0 && errno != ECONNRESET && errno != EBADF && errno != ENOTSOCK;
    Header header;
    const char *at = buffer.data();
    const char *end = at + got;
    bool whole = !cut && std::size_t(got) >= sizeof header;
    if (whole) {
        std::memcpy(&header, at, sizeof header);
        at += sizeof header;
        // places is bounded first, so the sums after it cannot wrap.
        whole = header.mark == requestMark && header.places <= mostLaunchDescriptors - 2
                && std::size_t(end - at) >= header.places * sizeof(std::int32_t)
                && descriptors.size() == header.places + 2u;
    }
    for (std::uint32_t i = 0; whole && i < header.places; ++i) {
        std::int32_t place = 0;
        std::memcpy(&place, at, sizeof place);
        at += sizeof place;
        request.places.push_back(place);
    }
    std::vector<std::string> folder;
    whole = whole && readStrings(at, end, 1, folder) && readStrings(at, end, header.arguments, request.arguments)
            && readStrings(at, end, header.environment, request.environment) && !request.arguments.empty();
    if (!whole) {
        // The kernel has already installed these in this process; unclosed, each malformed message
        // would leak them.
        for (const int descriptor : descriptors)
            ::close(descriptor);
        descriptors.clear();
        return true;
    }
    request.folder = folder.front();
    request.dumpCore = (header.flags & dumpCoreFlag) != 0;
    request.ownProcessGroup = (header.flags & ownProcessGroupFlag) != 0;
    return true;
}

// A negative pidfd sends the error number alone. The receiver gets a duplicate, so the caller
// still has its own descriptor to close.
bool sendLaunchReply(int socket, int error, int pidfd)
{
    const std::int32_t value = error;
    return sendWithDescriptors(socket, &value, sizeof value, &pidfd, pidfd >= 0 ? 1 : 0) == 0;
}

bool receiveLaunchReply(int socket, int *error, int *pidfd)
{
    std::int32_t value = 0;
    std::vector<int> descriptors;
    bool cut = false;
    const ssize_t got = receiveWithDescriptors(socket, reinterpret_cast<char *>(&value), sizeof value, descriptors, &cut);
    *pidfd = descriptors.empty() ? -1 : descriptors.front();
    for (std::size_t i = 1; i < descriptors.size(); ++i)
        ::close(descriptors[i]);
    // On failure error is left untouched and pidfd ends as -1, so the caller has nothing to close.
    if (got != ssize_t(sizeof value)) {
        if (*pidfd >= 0)
            ::close(std::exchange(*pidfd, -1));
        return false;
    }
    *error = value;
    return true;
}
