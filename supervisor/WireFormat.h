// SPDX-License-Identifier: MIT
// What the bench and the controller host say to each other on their private channel: one ordered
// stream of frames, each a small header (protocol version, kind, payload length) and a payload.
// One encode/decode pair per message; nothing else reads or writes the channel's bytes.
#pragma once

#include "Operation.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QVariantList>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

namespace wire {

// Raised whenever a message changes shape; both ends come from one build, so a mismatch means a
// stray host and is refused.
inline constexpr quint16 protocolVersion = 6;
// The largest payload a frame may carry. A larger one is not a frame this protocol writes: the
// stream is refused as corrupt before any of it is kept.
inline constexpr quint32 largestPayload = 256u * 1024u * 1024u;
// The texts a controller returns are bounded far below that (TextBounds.h), and the host refuses
// one past its bound before encoding it: a path at most 64 Ki characters, a game name 4 Ki, a game
// list 4 Mi (its names' characters, one more for each name), an error text 64 Ki.

enum class Kind : quint8 {
    Ready = 1,     // host -> bench: the controller was created, or why not
    Call,          // bench -> host: one operation of the contract
    Reply,         // host -> bench: what the call returned or threw
    Events,        // host -> bench: events the controller raised, in order
    ParentWindow,  // bench -> host: the bench window, for the controller's dialogs to stay above
    Destroy,       // bench -> host: destroy the controller and end
    Destroyed,     // host -> bench: the controller is gone
    Recreate,      // bench -> host: destroy the controller and create a fresh one in the same process (Ready follows)
    Proceed,       // bench -> host: a host waiting for a debugger goes on without one; otherwise nothing
    FrameInterval, // bench -> host: the window's frame, which the host paces the events by from now on
};

struct Ready
{
    bool created = false;
    qint32 code = 0;  // when not created: the facility's or the factory's failure
    QString description;
};

struct Call
{
    quint32 sequence = 0;
    Operation operation = Operation::StartEmulation;
    QVariantList arguments;
};

struct Reply
{
    quint32 sequence = 0;
    bool failed = false;
    QVariant result;  // when not failed
    qint32 code = 0;  // when failed: the ControllerError the host passes on
    QString description;
    // When failed: the host's own failure (a stray throw, no controller), not the controller's
    // ControllerError, whatever its code.
    bool benchFailure = false;
    // How many events the host had numbered and sent before this reply: every one of them has
    // arrived ahead of it, so a receiver that counts fewer has lost some on the way.
    quint32 eventsSent = 0;
};

struct Event
{
    enum Type : qint32 { Solenoid, StateChange };
    Type type;
    qint32 first;   // the solenoid's number, or the state
    qint32 second;  // the solenoid's active value
    // The host numbers every event the controller raises, from 0 at its creation, so that the
    // receiver can tell a lost, repeated or reordered event.
    quint32 number = 0;
};

struct Events
{
    std::vector<Event> events;
};

struct ParentWindow
{
    quint64 windowId = 0;
};

struct FrameInterval
{
    quint32 milliseconds = 17;
};

struct Destroy
{
};

struct Recreate
{
};

struct Proceed
{
};

struct Destroyed
{
    qint64 destroyMicroseconds = 0;  // how long the controller's destructor ran
    quint32 eventsSent = 0;          // as in Reply: the events numbered and sent before this mark
    QStringList leftRunning;         // the command lines of the processes the controller left running
};

QByteArray encode(const Ready &message);
QByteArray encode(const Call &message);
QByteArray encode(const Reply &message);
QByteArray encode(const Events &message);
// The same frame as encode(Events), from a run of events held elsewhere.
QByteArray encode(std::span<const Event> events);
QByteArray encode(const ParentWindow &message);
QByteArray encode(const Destroy &message);
QByteArray encode(const Recreate &message);
QByteArray encode(const Proceed &message);
QByteArray encode(const FrameInterval &message);
QByteArray encode(const Destroyed &message);

// The payload of one frame, as a decoder below reads it. Decoders return nothing for a payload
// that is not a well-formed message of their kind, and read a call's arguments and a reply's
// result only as far as they are values the channel carries (WireValue.h): nothing a payload
// says makes them recurse or allocate past the payload's own size.
struct Frame
{
    Kind kind;
    QByteArray payload;
};

std::optional<Ready> decodeReady(const QByteArray &payload);
std::optional<Call> decodeCall(const QByteArray &payload);
std::optional<Reply> decodeReply(const QByteArray &payload);
std::optional<Events> decodeEvents(const QByteArray &payload);
std::optional<ParentWindow> decodeParentWindow(const QByteArray &payload);
std::optional<FrameInterval> decodeFrameInterval(const QByteArray &payload);
std::optional<Destroyed> decodeDestroyed(const QByteArray &payload);

// Cuts the channel's bytes into frames as they arrive, in any pieces.
class FrameReader
{
public:
    void append(const QByteArray &bytes);
    // The next whole frame, if one has arrived. A frame of another protocol version or of an unknown
    // kind makes the stream unreadable from there on (failed() is then true).
    std::optional<Frame> next();
    bool failed() const { return failed_; }

private:
    QByteArray buffer_;
    qsizetype consumed_ = 0;
    bool failed_ = false;
};

}  // namespace wire
