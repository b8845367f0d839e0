// SPDX-License-Identifier: MIT
// The trace format's reader: what it refuses and why, what it passes over, and that every kind of
// line reads back as it was written.
#include "TraceFormat.h"

#include <QBuffer>
#include <QTest>

namespace {

const QByteArray header = R"({"kind":"header","format":"kaleidon-trace","version":1,"tool":"kaleidon-test",)"
                          R"("program_id":"Kaleidon.Controller","mode":"in-process","events":"all"})";

std::optional<Trace> read(const QByteArray &text, QString *error)
{
    QBuffer buffer;
    // The data has to be set before opening: QBuffer ignores setData() while it is open.
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return readTrace(buffer, error);
}

// A line that fails to parse comes back as a default record and its error is dropped, so the
// failure shows only where a caller compares a field it had set to something else.
TraceRecord roundTrip(const TraceRecord &record)
{
    QString error;
    const std::optional<TraceRecord> read = parseTraceLine(traceLine(record), &error);
    return read ? *read : TraceRecord{};
}

}  // namespace

class TraceFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
    void passesOverLinesOfKindsAddedLater();
    void everyKindReadsBackAsWritten();
};

void TraceFormatTest::refusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("text");
    // Compared as a prefix, so a row may stop where the reader's own wording ends.
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << "the trace is empty";
    // Well-formed, but a call cannot come first: it gets the same refusal as text that is not
    // JSON.
    QTest::newRow("no header") << QByteArray(R"({"kind":"call","seq":1,"op":"RomPath","args":[]})")
                               << "line 1: a trace begins with its header line";
    QTest::newRow("not JSON") << QByteArray("trace of Tuesday\n") << "line 1: a trace begins with its header line";
    // Replaces in a copy, since replace() changes the array it is called on and the header is
    // shared.
    QTest::newRow("newer version") << QByteArray(header).replace(R"("version":1)", R"("version":2)")
                                   << "line 1: trace format version 2; this reader knows versions 1 to 1";
    QTest::newRow("a broken line") << header + "\n{\"kind\":\"call\",\n" << "line 2: ";
}

void TraceFormatTest::refusesWhatItCannotRead()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QString why;
    QVERIFY(!read(text, &why));
    QVERIFY2(why.startsWith(error), qPrintable(why));
}

void TraceFormatTest::passesOverLinesOfKindsAddedLater()
{
    QString error;
    const std::optional<Trace> trace = read(header + "\n\n" + R"({"kind":"weather","seq":1})" + "\n"
                                                + R"({"kind":"call","seq":2,"op":"GetSwitch","args":[5],"new":1})",
                                            &error);
    QVERIFY2(trace, qPrintable(error));
    // From "mode":"in-process" in the header, as everyEvent is from "events":"all".
    QCOMPARE(trace->header.isolated, false);
    QCOMPARE(trace->header.everyEvent, true);
    QCOMPARE(trace->records.size(), 1);
    QCOMPARE(trace->records.first().operation, u"GetSwitch"_qs);
    QCOMPARE(trace->records.first().arguments, QVariantList{5});
}

void TraceFormatTest::everyKindReadsBackAsWritten()
{
    TraceRecord call;
    call.sequence = 7;
    call.at = std::chrono::microseconds(1234);
    call.thread = u"main"_qs;
    call.operation = u"SetSelectedGame"_qs;
    call.arguments = {u"Comet Run"_qs};
    const TraceRecord readCall = roundTrip(call);
    QCOMPARE(readCall.kind, TraceKind::Call);
    QCOMPARE(readCall.sequence, 7u);
    QCOMPARE(readCall.at, call.at);
    QCOMPARE(readCall.arguments, call.arguments);

    TraceRecord outcome;
    outcome.kind = TraceKind::Outcome;
    outcome.call = 7;
    outcome.operation = u"StartEmulation"_qs;
    outcome.failure = TracedFailure{FailureKind::Crashed, 0x4B540002, u"stopped"_qs};
    outcome.duration = std::chrono::microseconds(99);
    const TraceRecord readOutcome = roundTrip(outcome);
    QCOMPARE(readOutcome.call, 7u);
    QVERIFY(!readOutcome.returned);
    QCOMPARE(readOutcome.failure->kind, FailureKind::Crashed);
    QCOMPARE(readOutcome.failure->code, 0x4B540002);
    QCOMPARE(readOutcome.duration, outcome.duration);

    // The same record now stands for a call that succeeded, so the failure is cleared before a
    // result is set; its call number and duration stay.
    outcome.failure.reset();
    outcome.returned = true;
    outcome.result = QJsonArray{u"a"_qs, 3};
    QCOMPARE(roundTrip(outcome).result, outcome.result);

    TraceRecord events;
    events.kind = TraceKind::Events;
    events.count = 12;
    events.first = {u"OnSolenoid"_qs, {1, 1}};
    // A negative argument, so that the sign has to survive as well.
    events.last = {u"OnStateChange"_qs, {-3}};
    const TraceRecord readEvents = roundTrip(events);
    QCOMPARE(readEvents.count, 12);
    QCOMPARE(readEvents.first, events.first);
    QCOMPARE(readEvents.last, events.last);

    TraceRecord lifecycle;
    lifecycle.kind = TraceKind::Lifecycle;
    lifecycle.what = u"host-ended"_qs;
    lifecycle.details = {{u"pid"_qs, 4321}, {u"signal"_qs, 11}};
    const TraceRecord readLifecycle = roundTrip(lifecycle);
    QCOMPARE(readLifecycle.what, lifecycle.what);
    QCOMPARE(readLifecycle.details, lifecycle.details);
}

QTEST_GUILESS_MAIN(TraceFormatTest)
#include "test_trace_format.moc"
