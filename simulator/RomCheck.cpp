// SPDX-License-Identifier: MIT
#include "RomCheck.h"

#include "RomImage.h"

namespace {

// Compares each file of a game's ROM set with its catalogue checksum by generating the file's
// image from its name and hashing it. One function gathers the mismatches, and the other turns the
// first into a message.
QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

}  // namespace

QList<RomFile> damagedRomFiles(const Game &game)
{
    QList<RomFile> damaged;
    for (const RomFile &file : game.romSet) {
        if (romChecksum(romImage(file.name)) != file.checksum)
            damaged << file;
    }
    return damaged;
}

QString romSetFailure(const Game &game)
{
    const QList<RomFile> damaged = damagedRomFiles(game);
    if (damaged.isEmpty())
        return {};
    const RomFile &file = damaged.first();
    // The four-argument arg() fills all places in one pass, so a "%1" inside a name is not
    // replaced. hex4 pads with zeros: 0xa3 shows as 00a3.
    return QStringLiteral("The ROM file %1 of %2 is damaged: its checksum is %3, it should be %4.")
        .arg(file.name, game.name, hex4(romChecksum(romImage(file.name))), hex4(file.checksum));
}
