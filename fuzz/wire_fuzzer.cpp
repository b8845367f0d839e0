// SPDX-License-Identifier: MIT
// Feeds the fuzzer's bytes to the channel's reader as a host's stream, and every frame it cuts to
// the decoder of that frame's kind, as the bench and the host read them.
#include "GameListShape.h"
#include "WireFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // As in the bench and the host: a game list's item the channel does not carry is read as this.
    qRegisterMetaType<ForeignValue>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    wire::FrameReader reader;
    reader.append(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    while (std::optional<wire::Frame> frame = reader.next()) {
        switch (frame->kind) {
        case wire::Kind::Ready:
            (void)wire::decodeReady(frame->payload);
            break;
        case wire::Kind::Call:
            (void)wire::decodeCall(frame->payload);
            break;
        case wire::Kind::Reply:
            (void)wire::decodeReply(frame->payload);
            break;
        case wire::Kind::Events:
            (void)wire::decodeEvents(frame->payload);
            break;
        case wire::Kind::ParentWindow:
            (void)wire::decodeParentWindow(frame->payload);
            break;
        case wire::Kind::FrameInterval:
            (void)wire::decodeFrameInterval(frame->payload);
            break;
        case wire::Kind::Destroyed:
            (void)wire::decodeDestroyed(frame->payload);
            break;
        default:
            break;
        }
    }
    return 0;
}
