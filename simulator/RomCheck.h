// SPDX-License-Identifier: MIT
// Checking a game's ROM set against the checksums its files should have.
#pragma once

#include "Catalogue.h"

#include <QList>

// The files of the game's set whose image does not have its checksum; empty for a good set.
QList<RomFile> damagedRomFiles(const Game &game);

// Why the set cannot run, naming its first bad file; empty for a good set.
QString romSetFailure(const Game &game);
