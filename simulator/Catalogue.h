// SPDX-License-Identifier: MIT
// The games the simulator knows: each one's ROM set, solenoids, attract pattern and mechanism.
//
// Everything here is constant data. The emulation thread reads it without locks, the window
// shows it, and nothing changes it while the program runs.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One file of a game's ROM set. The simulator carries the images itself (generated from the
// file's name), so a set is checked by comparing each image's checksum with the one it should have.
struct RomFile
{
    QString name;
    quint16 checksum;  // the checksum a good image of this file has
};

// One step of the attract pattern: these flashers are lit, all others dark, for this long.
struct AttractStep
{
    QList<qint32> litFlashers;
    int ticks;
};

// A switch and the coil it fires: closing the switch pulses the coil.
struct CoilWiring
{
    qint32 switchNumber;
    qint32 coil;
    int pulseTicks;
};

// The game's moving toy. A rotating one turns through 0..359 degrees; a travelling one moves
// from 0 to range and back.
struct Mechanism
{
    enum Kind { Rotating, Travelling };
    Kind kind;
    QString name;
    int range;       // 360 for a rotating mechanism, the travel for a travelling one
    int stepPerTick;
    qint32 motorCoil;  // in coil-driven handling the mechanism moves only while this coil is on
};

struct Game
{
    QString name;
    QString maker;
    int year;
    QList<RomFile> romSet;
    QList<qint32> flashers;  // the solenoids the attract pattern drives, in ascending order
    QList<AttractStep> attract;
    QList<CoilWiring> wiring;
    Mechanism mechanism;
};

// Every game of the catalogue, in no particular order.
const QList<Game> &catalogue();

// The game of that name (names are compared exactly), or nullptr.
const Game *findGame(const QString &name);

// The names of all games, as GameList reports them.
QStringList catalogueNames();
