// SPDX-License-Identifier: MIT
// Writes the fuzzer's seeds into the folder given: valid frames of every kind, one stream a file,
// made by the encoder itself so that they follow the format as it is.
#include "WireFormat.h"

#include <QDir>
#include <QFile>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QVariant games(QVariantList{QStringLiteral("Tin Lagoon"), 7, QVariantList{QStringLiteral("nested")},
                                      QVariantMap{{QStringLiteral("k"), 1.5}}, QByteArray("rom")});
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
        wire::encode(wire::Destroyed{1200, 2, {QStringLiteral("sleep 1000")}}),
        wire::encode(wire::Ready{true, 0, {}}) + wire::encode(wire::Reply{1, false, games, 0, {}})
            + wire::encode(wire::Events{{{wire::Event::Solenoid, 3, 0, 2}}}),
    };
    for (qsizetype i = 0; i < seeds.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("seed-%1").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(seeds[i]) != seeds[i].size())
            return 1;
    }
    return 0;
}
