// SPDX-License-Identifier: MIT
// The channel's framing: frames cut anywhere by the socket come out whole and in order, and a
// frame the bench cannot read (another protocol version, a payload of the wrong shape) is refused,
// and so is a value the channel does not carry, however its bytes are crafted, before it is read.
#include "WireFormat.h"
#include "WireValue.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QTest>

namespace {

// A reply's payload, its result's bytes written by hand as a hostile host would write them: the
// payload of a reply with no result (a header's 7 bytes before it, the invalid value's 5 after it
// cut off), and the crafted result.
QByteArray replyPayload(const std::function<void(QDataStream &)> &writeResult)
{
    QByteArray result;
    QDataStream out(&result, QIODevice::WriteOnly);
    // The ids and layouts written by hand here belong to this stream version; left unset, the
    // stream would follow whichever Qt the test is built with.
    out.setVersion(QDataStream::Qt_6_4);
    writeResult(out);
    // The splice holds only while encode() writes the result as the payload's last field. An
    // invalid QVariant is a 4-byte type id and a 1-byte null flag; with a field after it,
    // chopped(5) would cut the wrong bytes.
    return wire::encode(wire::Reply{1, false, QVariant(), 0, {}}).mid(7).chopped(5) + result;
}

// count lists, each holding the next, the innermost holding the number 7.
QByteArray nestedLists(int count)
{
    // Each level takes 9 bytes: a 4-byte type id, a null flag of 0 and a 4-byte count of 1. The
    // closing number takes 9 more, so even 30,000 levels make only 270,009 bytes.
    return replyPayload([count](QDataStream &out) {
        for (int i = 0; i < count; ++i)
            out << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
        out << quint32(QMetaType::Int) << qint8(0) << qint32(7);
    });
}

// Builds from the inside out what nestedLists() writes from the outside in: a count of 2 gives
// [[7]] in both. The two must agree, because the readable crafted row is compared with this value.
QVariant nestedValue(int count)
{
    QVariant value(7);
    for (int i = 0; i < count; ++i)
        value = QVariantList{value};
    return value;
}

// A QVariant can hold this type, but it has neither stream operators nor a conversion to text, so
// the channel has no form to carry it in.
struct Unstreamable
{
    int x = 0;
};

}  // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Unstreamable)

class WireFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void framesCutAnywhereComeOutWholeAndInOrder();
    void anotherProtocolVersionIsRefused();
    void aPayloadOfTheWrongShapeIsRefused();
    // Qt Test finds a test's rows by the _data suffix, so the two names must change together.
    void aCraftedResultIsRefusedBeforeItIsRead_data();
    void aCraftedResultIsRefusedBeforeItIsRead();
    void everyCarriedTypeReadsBack();
    void aResultTakesTheFormTheChannelCarries_data();
    void aResultTakesTheFormTheChannelCarries();
    void aFrameLargerThanTheLimitIsRefusedFromItsHeader();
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
        // next() hands out one frame a call and is empty when no whole frame is waiting, so it is
        // called until it is empty.
        while (std::optional<wire::Frame> frame = reader.next())
            frames << *frame;
    }
    // next() is empty after a refusal too; failed() is what tells a refused stream from an
    // unfinished one.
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
    // A well-formed frame follows the altered one, and next() must still give nothing: the reader
    // may not skip ahead to it.
    reader.append(frame + wire::encode(wire::Destroy{}));
    QVERIFY(!reader.next());
    QVERIFY(reader.failed());
}

void WireFormatTest::aPayloadOfTheWrongShapeIsRefused()
{
    const QByteArray call = wire::encode(wire::Call{1, Operation::GetSwitch, {3}});
    wire::FrameReader reader;
    reader.append(call);
    // The whole frame has been appended, so next() has a value to dereference. The checks below
    // alter copies of its payload, each starting from the same good bytes.
    const wire::Frame frame = *reader.next();
    QVERIFY(!wire::decodeCall(frame.payload.chopped(1)));          // cut short
    QVERIFY(!wire::decodeCall(frame.payload + QByteArray(1, 'x'))); // something after it
    // A decoder is given the payload without its kind, so it has to recognise a foreign shape from
    // the bytes alone.
    QVERIFY(!wire::decodeEvents(frame.payload));                    // another kind's payload
    // The operation fills bytes 4 and 5, high byte first. The sequence and arguments stay well
    // formed, which leaves the operation's number as the one reason to refuse.
    QByteArray unknownOperation = frame.payload;
    unknownOperation[5] = char(0x7f);  // the operation's low byte, after the 4-byte sequence
    QVERIFY(!wire::decodeCall(unknownOperation));
}

void WireFormatTest::aCraftedResultIsRefusedBeforeItIsRead_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("readable");
    // This row and the next pin the limit from both sides: the deepest nesting allowed is read,
    // and one more level is not.
    QTest::newRow("lists nested as deep as allowed") << nestedLists(wire::deepestNesting) << true;
    QTest::newRow("one list deeper") << nestedLists(wire::deepestNesting + 1) << false;
    // Read as it is, this overflows the stack.
    QTest::newRow("lists nested 30,000 deep") << nestedLists(30000) << false;
    // Read as it is, the list's count is reserved first: 4 billion values, 128 GB.
    QTest::newRow("a list that says it holds 4 billion values")
        << replyPayload([](QDataStream &out) { out << quint32(QMetaType::QVariantList) << qint8(0) << quint32(0xfffffff0); })
        << false;
    QTest::newRow("a string list that says it holds 4 billion texts")
        << replyPayload([](QDataStream &out) { out << quint32(QMetaType::QStringList) << qint8(0) << quint32(0xfffffff0); })
        << false;
    QTest::newRow("a map nested too deep")
        << replyPayload([](QDataStream &out) {
               // The <= makes one map more than the limit allows, each holding the next under the
               // key "k".
               for (int i = 0; i <= wire::deepestNesting; ++i)
                   out << quint32(QMetaType::QVariantMap) << qint8(0) << quint32(1) << QStringLiteral("k");
               out << quint32(QMetaType::Int) << qint8(0) << qint32(7);
           })
        << false;
    // A text is streamed as its length in bytes, then its UTF-16 units. This one promises 1000
    // bytes and brings 4.
    QTest::newRow("a text cut short")
        << replyPayload([](QDataStream &out) { out << quint32(QMetaType::QString) << qint8(0) << quint32(1000) << quint32(0); })
        << false;
    // All three promised bytes are there (1 + 2), so the length itself is at fault: UTF-16 units
    // take two bytes each.
    QTest::newRow("a text of an odd number of bytes")
        << replyPayload([](QDataStream &out) { out << quint32(QMetaType::QString) << qint8(0) << quint32(3) << qint8(1) << qint16(2); })
        << false;
    // QVariant streams a custom type as the User id followed by the type's name, by which a reader
    // would look it up.
    QTest::newRow("a type of the controller's own")
        << replyPayload([](QDataStream &out) { out << quint32(QMetaType::User) << qint8(0) << QByteArray("Mine"); })
        << false;
    QTest::newRow("a type id no type has")
        << replyPayload([](QDataStream &out) { out << quint32(0x7fffffff) << qint8(0); }) << false;
}

void WireFormatTest::aCraftedResultIsRefusedBeforeItIsRead()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, readable);
    const std::optional<wire::Reply> reply = wire::decodeReply(payload);
    QCOMPARE(reply.has_value(), readable);
    // A readable row is compared with this one value, so a new readable row must hold the same
    // lists or bring its own expected value.
    if (readable)
        QCOMPARE(reply->result, nestedValue(wire::deepestNesting));
}

void WireFormatTest::everyCarriedTypeReadsBack()
{
    // fromValue() keeps the exact type where QVariant has no constructor for it; a plain short,
    // for one, would become an int.
    const QVariantList values{
        QVariant(), true, qint32(-5), quint32(5), qint64(-5), quint64(5), 1.5, 2.5f, QChar(u'k'),
        QStringLiteral("Tin Lagoon"), QString(), QByteArray("rom"), QByteArray(), QStringList{u"a"_qs, QString()},
        QVariant::fromValue(QByteArrayList{"a", "b"}), QVariantMap{{u"k"_qs, 1}}, QVariantHash{{u"h"_qs, u"v"_qs}},
        QVariant::fromValue<short>(-2), QVariant::fromValue<ushort>(2), QVariant::fromValue<char>('c'),
        QVariant::fromValue<signed char>(-1), QVariant::fromValue<uchar>(1), QVariant::fromValue<long>(-9),
        QVariant::fromValue<ulong>(9), QDate(2020, 2, 29), QTime(23, 59, 58), QRect(1, 2, 3, 4), QRectF(1, 2, 3, 4.5),
        QSize(3, 4), QSizeF(3.5, 4), QPoint(-1, 1), QPointF(0.5, 1), QLine(1, 2, 3, 4), QLineF(1, 2, 3, 4.5),
    };
    for (const QVariant &value : values) {
        // The value is sent twice in a list: if reading the first took too many or too few bytes,
        // the second would come out wrong.
        const QByteArray frame = wire::encode(wire::Reply{3, false, QVariantList{value, value}, 0, {}});
        wire::FrameReader reader;
        reader.append(frame);
        const std::optional<wire::Reply> reply = wire::decodeReply(reader.next()->payload);
        QVERIFY2(reply, value.typeName());
        QCOMPARE(reply->result, QVariant(QVariantList{value, value}));
    }
    const wire::Call call{9, Operation::SetInfoLine, {QStringLiteral("line"), 4}};
    wire::FrameReader reader;
    reader.append(wire::encode(call));
    QCOMPARE(wire::decodeCall(reader.next()->payload)->arguments, call.arguments);
}

void WireFormatTest::aResultTakesTheFormTheChannelCarries_data()
{
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QVariant>("carried");  // invalid: it has none
    const QDateTime midnight(QDate(2021, 3, 4), QTime(0, 0), Qt::UTC);
    QTest::newRow("a text") << QVariant(u"Salt Kite"_qs) << QVariant(u"Salt Kite"_qs);
    // The conversion reaches inside the list and leaves the number 3 alone. The expected text
    // comes from QVariant's own conversion, so the row does not depend on how a date is spelt.
    QTest::newRow("a type with a text becomes the text")
        << QVariant(QVariantList{midnight, 3}) << QVariant(QVariantList{QVariant(midnight).toString(), 3});
    QTest::newRow("lists nested as deep as allowed") << nestedValue(wire::deepestNesting) << nestedValue(wire::deepestNesting);
    QTest::newRow("one list deeper") << nestedValue(wire::deepestNesting + 1) << QVariant();
    // One element that cannot be carried is enough to refuse the whole list.
    QTest::newRow("a type with no text") << QVariant(QVariantList{QVariant::fromValue(Unstreamable{})}) << QVariant();
}

void WireFormatTest::aResultTakesTheFormTheChannelCarries()
{
    QFETCH(QVariant, result);
    QFETCH(QVariant, carried);
    const std::optional<QVariant> form = wire::carriedForm(result);
    // An invalid expected value stands for no form at all, so a row cannot ask for an invalid
    // QVariant as its carried form.
    QCOMPARE(form.has_value(), carried.isValid());
    if (form)
        QCOMPARE(*form, carried);
}

void WireFormatTest::aFrameLargerThanTheLimitIsRefusedFromItsHeader()
{
    QByteArray header = wire::encode(wire::Destroy{});
    QDataStream patch(&header, QIODevice::ReadWrite);
    // The payload's length fills bytes 3 to 6, the last of the 7-byte header; the version and the
    // byte after it stay as encoded.
    patch.device()->seek(3);
    patch << quint32(wire::largestPayload + 1);
    wire::FrameReader reader;
    reader.append(header);  // the header alone: none of the payload has come
    QVERIFY(!reader.next());
    // An empty next() alone could mean that the reader is waiting for the payload; failed() shows
    // that it refused the length at once.
    QVERIFY(reader.failed());
}

// Values and byte arrays need no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(WireFormatTest)
#include "test_wire_format.moc"
