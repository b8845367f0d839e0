// SPDX-License-Identifier: MIT
#include "WireFormat.h"

#include "WireValue.h"

#include <QDataStream>
#include <QIODevice>

#include <cstring>

namespace wire {

namespace {

// version (2 bytes), kind (1), payload length (4), in the stream's byte order.
constexpr qsizetype headerSize = 7;
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;

// Builds a whole frame in one buffer: the header with a length of 0, then the payload, then the
// true length over the 0. A FrameInterval payload is 4 bytes, so the buffer ends at 11 bytes and
// the length becomes 11 - 7 = 4.
template <typename Write>
QByteArray frame(Kind kind, Write writePayload)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << protocolVersion << quint8(kind) << quint32(0);
    writePayload(out);
    const quint32 length = quint32(bytes.size() - headerSize);
    QDataStream patch(&bytes, QIODevice::ReadWrite);
    // The length field starts after the version (2 bytes) and the kind (1).
    patch.device()->seek(3);
    patch << length;
    return bytes;
}

template <typename Message, typename Read>
std::optional<Message> decodeWith(const QByteArray &payload, Read readPayload)
{
    QDataStream in(payload);
    in.setVersion(streamVersion);
    Message message;
    readPayload(in, message);
    // Too few bytes set the status, and bytes left over fail atEnd(), so a payload must match its
    // message exactly: 5 bytes are no FrameInterval.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return message;
}

}  // namespace

QByteArray encode(const Ready &message)
{
    return frame(Kind::Ready, [&](QDataStream &out) { out << message.created << message.code << message.description; });
}

QByteArray encode(const Call &message)
{
    return frame(Kind::Call, [&](QDataStream &out) {
        out << message.sequence << quint16(message.operation) << message.arguments;
    });
}

QByteArray encode(const Reply &message)
{
    return frame(Kind::Reply, [&](QDataStream &out) {
        // The failed flag goes ahead of the part that depends on it, because decodeReply() reads
        // it to choose which fields follow.
        out << message.sequence << message.eventsSent << message.failed;
        if (message.failed)
            out << message.code << message.description << message.benchFailure;
        else
            out << message.result;
    });
}

QByteArray encode(const Events &message)
{
    return encode(std::span<const Event>(message.events));
}

QByteArray encode(std::span<const Event> events)
{
    // Floods are the channel's bulk: the events travel as one block of fixed-size records, in the
    // machine's own byte order (both ends run on the same machine).
    return frame(Kind::Events, [&](QDataStream &out) {
        // writeBytes() puts a 4-byte length before the block. An Event is four 32-bit fields, 16
        // bytes, so three events make a payload of 4 + 48 = 52 bytes.
        out.writeBytes(reinterpret_cast<const char *>(events.data()), uint(events.size_bytes()));
    });
}

QByteArray encode(const ParentWindow &message)
{
    return frame(Kind::ParentWindow, [&](QDataStream &out) { out << message.windowId; });
}

QByteArray encode(const Destroy &)
{
    // With no payload the frame is the 7-byte header alone, its length 0; the kind says it all.
    return frame(Kind::Destroy, [](QDataStream &) {});
}

QByteArray encode(const Recreate &)
{
    return frame(Kind::Recreate, [](QDataStream &) {});
}

QByteArray encode(const Proceed &)
{
    return frame(Kind::Proceed, [](QDataStream &) {});
}

QByteArray encode(const FrameInterval &message)
{
    return frame(Kind::FrameInterval, [&](QDataStream &out) { out << message.milliseconds; });
}

QByteArray encode(const Destroyed &message)
{
    return frame(Kind::Destroyed, [&](QDataStream &out) { out << message.destroyMicroseconds << message.eventsSent << message.leftRunning; });
}

std::optional<Ready> decodeReady(const QByteArray &payload)
{
    return decodeWith<Ready>(payload, [](QDataStream &in, Ready &message) {
        in >> message.created >> message.code >> message.description;
    });
}

std::optional<Call> decodeCall(const QByteArray &payload)
{
    // Read as a plain number first, so that it becomes an Operation only once isOperation() has
    // accepted it.
    quint16 operation = 0;
    auto call = decodeWith<Call>(payload, [&](QDataStream &in, Call &message) {
        in >> message.sequence >> operation;
        readValues(in, message.arguments);
    });
    if (!call || !isOperation(operation))
        return std::nullopt;
    call->operation = Operation(operation);
    return call;
}

std::optional<Reply> decodeReply(const QByteArray &payload)
{
    return decodeWith<Reply>(payload, [](QDataStream &in, Reply &message) {
        in >> message.sequence >> message.eventsSent >> message.failed;
        if (message.failed)
            in >> message.code >> message.description >> message.benchFailure;
        else
            readValue(in, message.result);
    });
}

std::optional<Events> decodeEvents(const QByteArray &payload)
{
    // The block is copied out whole instead of going through decodeWith(), so its size is checked
    // by hand below.
    QDataStream in(payload);
    in.setVersion(streamVersion);
    quint32 length = 0;
    in >> length;
    // The length must be a whole number of records and exactly what follows the 4-byte prefix,
    // which is settled before anything is allocated. A payload of 52 bytes with length 48 gives
    // three events; the same length in a payload of 20 bytes is refused.
    if (in.status() != QDataStream::Ok || length % sizeof(Event) != 0 || payload.size() - 4 != qsizetype(length))
        return std::nullopt;
    Events message;
    message.events.resize(length / sizeof(Event));
    std::memcpy(message.events.data(), payload.constData() + 4, length);
    return message;
}

std::optional<ParentWindow> decodeParentWindow(const QByteArray &payload)
{
    return decodeWith<ParentWindow>(payload, [](QDataStream &in, ParentWindow &message) { in >> message.windowId; });
}

std::optional<FrameInterval> decodeFrameInterval(const QByteArray &payload)
{
    return decodeWith<FrameInterval>(payload, [](QDataStream &in, FrameInterval &message) { in >> message.milliseconds; });
}

std::optional<Destroyed> decodeDestroyed(const QByteArray &payload)
{
    return decodeWith<Destroyed>(payload,
                                 [](QDataStream &in, Destroyed &message) { in >> message.destroyMicroseconds >> message.eventsSent;
                                     // Checks the list's bytes before QDataStream reads them,
                                     // since a plain >> would believe the list's count.
                                     readTexts(in, message.leftRunning);
                                 });
}

void FrameReader::append(const QByteArray &bytes)
{
    // Frames already handed out stay at the front of the buffer until it is cheap to drop them: at
    // once when nothing else is left, otherwise only past 1 MiB, so that small frames do not each
    // move the remaining bytes.
    if (consumed_ > 0 && consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    } else if (consumed_ > (1 << 20)) {
        buffer_.remove(0, consumed_);
        consumed_ = 0;
    }
    buffer_.append(bytes);
}

// Call it until it returns nothing after each append(), as one append can complete several frames.
// Nothing means either that more bytes are needed or that the stream has failed; failed() tells
// which.
std::optional<Frame> FrameReader::next()
{
    if (failed_ || buffer_.size() - consumed_ < headerSize)
        return std::nullopt;
    QDataStream in(QByteArrayView(buffer_).sliced(consumed_, headerSize).toByteArray());
    in.setVersion(streamVersion);
    quint16 version = 0;
    quint8 kind = 0;
    quint32 length = 0;
    in >> version >> kind >> length;
    // The kind is checked against the first and last enumerators, so a kind added after
    // FrameInterval has to replace it here. The length is checked before waiting for the payload,
    // so an oversized frame fails the stream on its header alone.
    if (version != protocolVersion || kind < quint8(Kind::Ready) || kind > quint8(Kind::FrameInterval)
        || length > largestPayload) {
        failed_ = true;
        return std::nullopt;
    }
    // consumed_ has not moved, so the same header is read again once more bytes have come.
    if (buffer_.size() - consumed_ - headerSize < qsizetype(length))
        return std::nullopt;
    // mid() copies the payload, so the frame stays valid when append() later clears or shifts the
    // buffer.
    Frame frame{Kind(kind), buffer_.mid(consumed_ + headerSize, length)};
    consumed_ += headerSize + length;
    return frame;
}

}  // namespace wire
