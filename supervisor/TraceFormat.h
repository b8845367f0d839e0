// SPDX-License-Identifier: MIT
// The trace file: one JSON object a line, the first a header with the format's version. One
// encoder and one reader for every kind of line, used by the bench and the tools alike; the
// controller guide documents the format, which is kept stable as the SDK is.
#pragma once

#include <QDateTime>
#include <QIODevice>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <optional>

namespace kaleidon {
class ControllerError;
}

// Raised when a reader of the version before could no longer read a trace. Lines and fields
// added within a version are ignored by the readers that do not know them.
inline constexpr int traceFormatVersion = 1;
inline constexpr char traceFormatName[] = "kaleidon-trace";

enum class TraceKind {
    Header,     // the first line: which tool, which plugin, which mode
    Call,       // written before the call runs
    Outcome,    // written once it returned or failed
    Events,     // a batch of events: how many, the first and the last
    Event,      // one event (with --trace-events all)
    Lifecycle,  // the controller or its host was created, destroyed, started, ended, restarted
    Breach,     // the controller broke its contract in a way no call's outcome shows
};

struct TracedEvent
{
    QString name;  // "OnSolenoid" or "OnStateChange"
    QVariantList arguments;

    bool operator==(const TracedEvent &) const = default;
};

// How a call failed: the controller's own ControllerError, or a failure the bench gave the call.
enum class FailureKind { Controller, Stray, Crashed, Hung, NoController, HostFailed };

struct TracedFailure
{
    FailureKind kind = FailureKind::Controller;
    qint32 code = 0;
    QString description;

    // The failure as a trace records it, told apart by its type, not its code.
    static TracedFailure of(const kaleidon::ControllerError &error);
};

struct TraceHeader
{
    int version = traceFormatVersion;
    QString tool;          // "kaleidon-test", "kaleidon-check"
    QString toolVersion;
    QString sdkVersion;    // the controller SDK the tool was built with
    QString programId;
    QString pluginFile;    // absolute; empty when no plugin file serves the identifier
    QString pluginSha256;  // of pluginFile, hex
    bool isolated = true;  // the controller ran in its host, else in the tool's own process
    bool everyEvent = false;  // every event has a line of its own, else batches
    QDateTime started;     // UTC
};

struct TraceRecord
{
    TraceKind kind = TraceKind::Call;
    quint64 sequence = 0;
    std::chrono::microseconds at{0};  // monotonic, since the trace began
    QString thread;                   // "main", or the raising thread's id

    TraceHeader header;               // Header

    QString operation;                // Call and Outcome
    QVariantList arguments;           // Call
    quint64 call = 0;                 // Outcome: the sequence of its Call line
    bool returned = false;            // Outcome (and a Call whose outcome the ring has): it returned
    QJsonValue result;                // Outcome that returned: null for a member without a result
    std::optional<TracedFailure> failure;  // Outcome that failed
    std::chrono::microseconds duration{0};  // Outcome

    qint64 count = 0;                 // Events, Breach: how many
    TracedEvent first;                // Events; Event: the event
    TracedEvent last;                 // Events

    QString what;                     // Lifecycle, Breach: e.g. "host-ended", "event-after-stop"
    QJsonObject details;              // Lifecycle, Breach: the line's other fields

    bool isCall() const { return kind == TraceKind::Call; }
    // One line for people: "StartEmulation(0, 99) failed: ...", "12 events: OnSolenoid(1, 1) ... OnSolenoid(3, 0)".
    QString readable() const;
};

// A failure as a line holds it: {"kind": "crashed", "code": ..., "description": ...}.
QJsonObject tracedFailureJson(const TracedFailure &failure);

// One line of the trace, as JSON without its line end.
QByteArray traceLine(const TraceRecord &record);
// The record of one line; nothing for a line that is not JSON or of no kind this reader knows,
// with error set to why.
std::optional<TraceRecord> parseTraceLine(const QByteArray &line, QString *error);

struct Trace
{
    TraceHeader header;
    QList<TraceRecord> records;  // every line after the header, in order
};

// Reads a whole trace. Fails, with error naming the line, when the first line is no header, its
// version is newer than this reader's, or a line is not JSON; lines of kinds added later are skipped.
std::optional<Trace> readTrace(QIODevice &device, QString *error);
std::optional<Trace> readTraceFile(const QString &path, QString *error);

// The SHA-256 of a file, in hex; empty when it cannot be read.
QString fileSha256(const QString &path);
// "OnSolenoid(1, 1)"
QString readableEvent(const TracedEvent &event);
