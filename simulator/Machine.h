// SPDX-License-Identifier: MIT
// The emulated machine itself: one game's solenoids, attract pattern, coils, mechanism and
// score, moved on one tick at a time. It knows nothing of threads or time: EmulationThread
// decides when a tick happens.
#pragma once

#include "Catalogue.h"

#include <QList>
#include <QMap>
#include <QtGlobal>

#include <random>

// The length of one tick of machine time.
inline constexpr int tickMs = 10;

// How the mechanism runs, as MechanicsHandling picks it.
enum MechanicsMode : qint32 {
    MechanismFreeRunning = 0,  // it moves steadily while the game runs
    MechanismCoilDriven = 1,   // it moves only while its motor coil is on
    // any other value: it stays where it is
};

struct SolenoidChange
{
    qint32 number;
    bool active;
    bool operator==(const SolenoidChange &) const = default;
};

// What the machine shows the outside after a tick: the display and MechValue read this.
struct MachineView
{
    qint64 score = 0;
    int mechanismPosition = 0;  // degrees, or travel from home
    int mechanismCycles = 0;    // full turns, or trips out and back
    QList<qint32> activeSolenoids;  // ascending
};

class Machine
{
public:
    Machine(const Game &game, quint32 seed);

    // One tick: ends coil pulses that are over, fires the coils of the switches closed since
    // the last tick, moves the attract pattern and the mechanism. Appends every solenoid that
    // changed, in the order it changed.
    void tick(const QList<qint32> &closedSwitches, qint32 mechanicsMode, QList<SolenoidChange> &changes);
    // Switches every solenoid off, as the machine's power does when the game stops.
    void powerDown(QList<SolenoidChange> &changes);

    MachineView view() const;
    // How many ticks from now the first that may change a solenoid or the score comes, when no
    // switch closes meanwhile: the ticks before it only move the mechanism. 0 when no tick ever
    // will (no attract pattern and no coil on).
    int ticksUntilChange() const;

private:
    void endPulses(QList<SolenoidChange> &changes);
    void fireCoils(qint32 switchNumber, QList<SolenoidChange> &changes);
    void stepAttract(QList<SolenoidChange> &changes);
    void moveMechanism(qint32 mechanicsMode);
    void setSolenoid(qint32 number, bool active, QList<SolenoidChange> &changes);

    const Game &game_;
    std::mt19937 random_;
    QMap<qint32, bool> solenoids_;     // every solenoid that was ever driven, and whether it is on
    QMap<qint32, int> pulseTicksLeft_;  // coils that are on, and for how many more ticks
    int attractStep_ = 0;
    int attractTicksLeft_ = 0;
    int mechanismPosition_ = 0;
    int mechanismDirection_ = 1;
    int mechanismCycles_ = 0;
    qint64 score_ = 0;
};
