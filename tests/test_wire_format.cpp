// SPDX-License-Identifier: MIT
// The channel's framing: frames cut anywhere by the socket come out whole and in order, and a
// frame the bench cannot read (another protocol version, a payload of the wrong shape) is refused.
#include "WireFormat.h"

#include <QTest>

class WireFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void framesCutAnywhereComeOutWholeAndInOrder();
    void anotherProtocolVersionIsRefused();
    void aPayloadOfTheWrongShapeIsRefused();
};

void WireFormatTest::framesCutAnywhereComeOutWholeAndInOrder()
{
    const wire::Call call{7, Operation::SetSelectedGame, {QStringLiteral("Night Ferry")}};
    const wire::Events events{{{wire::Event::Solenoid, 12, 1, 40}, {wire::Event::StateChange, 3, 0, 41}}};
    wire::Reply reply{7, false, QVariant(QStringList{u"a"_qs, u"b"_qs}), 0, {}};
    reply.eventsSent = 42;
    const QByteArray stream = wire::encode(call) + wire::encode(events) + wire::encode(reply);

    // One byte at a time, the worst a socket can do: each frame appears exactly when its last byte does.
    wire::FrameReader reader;
    QList<wire::Frame> frames;
    for (const char byte : stream) {
        reader.append(QByteArray(1, byte));
        while (std::optional<wire::Frame> frame = reader.next())
            frames << *frame;
    }
    QVERIFY(!reader.failed());
    QCOMPARE(frames.size(), 3);

    QCOMPARE(frames[0].kind, wire::Kind::Call);
    const std::optional<wire::Call> gotCall = wire::decodeCall(frames[0].payload);
    QVERIFY(gotCall);
    QCOMPARE(gotCall->sequence, 7u);
    QCOMPARE(gotCall->operation, Operation::SetSelectedGame);
    QCOMPARE(gotCall->arguments, call.arguments);

    const std::optional<wire::Events> gotEvents = wire::decodeEvents(frames[1].payload);
    QVERIFY(gotEvents);
    QCOMPARE(gotEvents->events.size(), std::size_t(2));
    QCOMPARE(gotEvents->events[0].first, 12);
    QCOMPARE(gotEvents->events[1].type, wire::Event::StateChange);
    QCOMPARE(gotEvents->events[1].number, 41u);

    const std::optional<wire::Reply> gotReply = wire::decodeReply(frames[2].payload);
    QVERIFY(gotReply);
    QCOMPARE(gotReply->result.toStringList(), (QStringList{u"a"_qs, u"b"_qs}));
    QCOMPARE(gotReply->eventsSent, 42u);
}

void WireFormatTest::anotherProtocolVersionIsRefused()
{
    QByteArray frame = wire::encode(wire::Destroy{});
    frame[1] = char(frame[1] + 1);  // the version's low byte
    wire::FrameReader reader;
    reader.append(frame + wire::encode(wire::Destroy{}));
    QVERIFY(!reader.next());
    QVERIFY(reader.failed());
}

void WireFormatTest::aPayloadOfTheWrongShapeIsRefused()
{
    const QByteArray call = wire::encode(wire::Call{1, Operation::GetSwitch, {3}});
    wire::FrameReader reader;
    reader.append(call);
    const wire::Frame frame = *reader.next();
    QVERIFY(!wire::decodeCall(frame.payload.chopped(1)));          // cut short
    QVERIFY(!wire::decodeCall(frame.payload + QByteArray(1, 'x'))); // something after it
    QVERIFY(!wire::decodeEvents(frame.payload));                    // another kind's payload
    QByteArray unknownOperation = frame.payload;
    unknownOperation[5] = char(0x7f);  // the operation's low byte, after the 4-byte sequence
    QVERIFY(!wire::decodeCall(unknownOperation));
}

QTEST_GUILESS_MAIN(WireFormatTest)
#include "test_wire_format.moc"
