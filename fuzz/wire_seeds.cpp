// SPDX-License-Identifier: MIT
// Writes the fuzzer's seeds into the folder given: valid frames of every kind and values of every
// type the channel carries, one stream a file, made by the encoder itself so that they follow the
// format as it is; and the refusals at the bounds (a list one too deep, another version, no kind).
#include "GameListShape.h"
#include "WireFormat.h"
#include "WireValue.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineF>
#include <QRectF>
#include <QTime>

#include <climits>

namespace {

// A list holding a list ... depth deep, an int at the bottom.
QVariant nested(int depth)
{
    QVariant value(7);
    for (int i = 0; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

// A frame as encode() writes it, with another protocol version or kind in its header.
QByteArray withHeader(QByteArray frame, quint16 version, quint8 kind)
{
    frame[0] = char(version >> 8);
    frame[1] = char(version & 0xff);
    frame[2] = char(kind);
    return frame;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QVariant games(QVariantList{QStringLiteral("Tin Lagoon"), 7, QVariantList{QStringLiteral("nested")},
                                      QVariantMap{{QStringLiteral("k"), 1.5}}, QByteArray("rom")});
    // Every kind of value the channel carries, the type the bench's own game list marks its
    // uncarried items with included.
    const QVariant everyType(QVariantList{
        QString(), QByteArray(), QStringList{QStringLiteral("a"), QString()},
        QVariant::fromValue(QByteArrayList{"b", QByteArray()}),
        QVariantHash{{QStringLiteral("h"), QVariant()}},
        QVariant::fromValue(ForeignValue{QStringLiteral("QCursor")}), true, QChar(0x05e9),
        QVariant::fromValue(char('c')), QVariant::fromValue(qint8(-1)), QVariant::fromValue(quint8(255)),
        QVariant::fromValue(qint16(-2)), QVariant::fromValue(quint16(2)), INT_MIN, 0xffffffffu,
        qlonglong(LLONG_MIN), qulonglong(ULLONG_MAX), QVariant::fromValue(long(-3)), QVariant::fromValue(3ul),
        1.0 / 3.0, QVariant::fromValue(2.5f), QDate(2026, 12, 20), QTime(23, 59, 59, 999), QSize(-1, 2),
        QPoint(3, -4), QRect(1, 2, 3, 4), QLine(1, 2, 3, 4), QSizeF(0.5, 1.5), QPointF(-0.5, 2.5),
        QRectF(0, 0, 1e300, -1e-300), QLineF(1, 2, 3, 4)});
    const QList<QByteArray> seeds{
        wire::encode(wire::Ready{true, 0, {}}),
        wire::encode(wire::Ready{false, 3, QStringLiteral("No ROM folder is set.")}),
        wire::encode(wire::Call{1, Operation::SetSelectedGame, {QStringLiteral("Salt Kite")}}),
        wire::encode(wire::Call{2, Operation::CheckRomSet, {0, 0}}),
        wire::encode(wire::Reply{1, false, QVariant(42), 0, {}}),
        wire::encode(wire::Reply{2, false, games, 0, {}}),
        wire::encode(wire::Reply{3, true, {}, -7, QStringLiteral("refused"), true}),
        wire::encode(wire::Events{{{wire::Event::Solenoid, 12, 1, 0}, {wire::Event::StateChange, 1, 0, 1}}}),
        wire::encode(wire::ParentWindow{0x4400007}),
        wire::encode(wire::FrameInterval{7}),
        wire::encode(wire::Destroyed{1200, 2, {QStringLiteral("sleep 1000")}}),
        wire::encode(wire::Ready{true, 0, {}}) + wire::encode(wire::Reply{1, false, games, 0, {}})
            + wire::encode(wire::Events{{{wire::Event::Solenoid, 3, 0, 2}}}),
        wire::encode(wire::Reply{4, false, everyType, 0, {}}),
        wire::encode(wire::Reply{5, false, nested(wire::deepestNesting), 0, {}}),
        wire::encode(wire::Reply{6, false, QVariant(), 0, {}}),
        wire::encode(wire::Reply{7, true, {}, INT_MIN, QString(), false}),
        wire::encode(wire::Call{3, Operation::SetInfoLine, {QString::fromUtf8("\u202eJust a text")}}),
        wire::encode(wire::Call{4, Operation::SetSwitch, {-2, 1}}),
        wire::encode(wire::Call{5, Operation::GameList, {QString()}}),
        wire::encode(wire::Call{6, Operation::StopEmulation, {}}),
        wire::encode(wire::Destroy{}) + wire::encode(wire::Recreate{}) + wire::encode(wire::Proceed{}),
        wire::encode(wire::Destroyed{0, 0, {}}),
        wire::encode(wire::Events{std::vector<wire::Event>(1000, {wire::Event::Solenoid, INT_MIN, INT_MAX, 7})}),
        // Refused: one list too deep, another protocol's version, a kind no one sends.
        wire::encode(wire::Reply{8, false, nested(wire::deepestNesting + 1), 0, {}}),
        withHeader(wire::encode(wire::Destroy{}), wire::protocolVersion - 1, quint8(wire::Kind::Destroy)),
        withHeader(wire::encode(wire::Destroy{}), wire::protocolVersion, 0),
    };
    for (qsizetype i = 0; i < seeds.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("seed-%1").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(seeds[i]) != seeds[i].size())
            return 1;
    }
    return 0;
}
