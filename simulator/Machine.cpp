// SPDX-License-Identifier: MIT
#include "Machine.h"

#include <algorithm>

Machine::Machine(const Game &game, quint32 seed) : game_(game), random_(seed) {}

void Machine::tick(const QList<qint32> &closedSwitches, qint32 mechanicsMode, QList<SolenoidChange> &changes)
{
    endPulses(changes);
    for (const qint32 switchNumber : closedSwitches)
        fireCoils(switchNumber, changes);
    stepAttract(changes);
    moveMechanism(mechanicsMode);
}

void Machine::powerDown(QList<SolenoidChange> &changes)
{
    for (auto it = solenoids_.cbegin(); it != solenoids_.cend(); ++it) {
        if (it.value())
            changes << SolenoidChange{it.key(), false};
    }
    solenoids_.clear();
    pulseTicksLeft_.clear();
}

MachineView Machine::view() const
{
    MachineView view;
    view.score = score_;
    view.mechanismPosition = mechanismPosition_;
    view.mechanismCycles = mechanismCycles_;
    for (auto it = solenoids_.cbegin(); it != solenoids_.cend(); ++it) {
        if (it.value())
            view.activeSolenoids << it.key();
    }
    return view;
}

int Machine::ticksUntilChange() const
{
    int ticks = 0;
    const auto sooner = [&ticks](int candidate) { ticks = ticks == 0 ? candidate : std::min(ticks, candidate); };
    // A step is taken at the tick that finds no ticks left of the step before.
    if (!game_.attract.isEmpty())
        sooner(attractTicksLeft_ + 1);
    // A pulse ends at the tick that counts its last tick down.
    for (const int left : pulseTicksLeft_)
        sooner(left);
    return ticks;
}

void Machine::endPulses(QList<SolenoidChange> &changes)
{
    for (auto it = pulseTicksLeft_.begin(); it != pulseTicksLeft_.end();) {
        if (--it.value() > 0) {
            ++it;
            continue;
        }
        setSolenoid(it.key(), false, changes);
        it = pulseTicksLeft_.erase(it);
    }
}

void Machine::fireCoils(qint32 switchNumber, QList<SolenoidChange> &changes)
{
    for (const CoilWiring &wire : game_.wiring) {
        if (wire.switchNumber != switchNumber)
            continue;
        // A coil that is still on stays on: its pulse starts again, with no second "on".
        setSolenoid(wire.coil, true, changes);
        pulseTicksLeft_.insert(wire.coil, wire.pulseTicks);
        score_ += 10 * std::uniform_int_distribution<int>(1, 100)(random_);
    }
}

void Machine::stepAttract(QList<SolenoidChange> &changes)
{
    if (game_.attract.isEmpty())
        return;
    if (attractTicksLeft_ == 0) {
        const AttractStep &step = game_.attract.at(attractStep_);
        // Dark first, then lit, each in ascending order: the log reads as the pattern moves.
        for (const qint32 flasher : game_.flashers) {
            if (!step.litFlashers.contains(flasher))
                setSolenoid(flasher, false, changes);
        }
        for (const qint32 flasher : game_.flashers) {
            if (step.litFlashers.contains(flasher))
                setSolenoid(flasher, true, changes);
        }
        attractTicksLeft_ = step.ticks;
        attractStep_ = (attractStep_ + 1) % game_.attract.size();
    }
    --attractTicksLeft_;
}

void Machine::moveMechanism(qint32 mechanicsMode)
{
    const Mechanism &mechanism = game_.mechanism;
    const bool moves = mechanicsMode == MechanismFreeRunning
                       || (mechanicsMode == MechanismCoilDriven && solenoids_.value(mechanism.motorCoil));
    if (!moves)
        return;
    if (mechanism.kind == Mechanism::Rotating) {
        mechanismPosition_ += mechanism.stepPerTick;
        if (mechanismPosition_ >= mechanism.range) {
            mechanismPosition_ -= mechanism.range;
            ++mechanismCycles_;
        }
        return;
    }
    // A travelling mechanism goes out to its range and back home; each return is one cycle.
    mechanismPosition_ += mechanismDirection_ * mechanism.stepPerTick;
    if (mechanismPosition_ >= mechanism.range) {
        mechanismPosition_ = mechanism.range;
        mechanismDirection_ = -1;
    } else if (mechanismPosition_ <= 0) {
        mechanismPosition_ = 0;
        mechanismDirection_ = 1;
        ++mechanismCycles_;
    }
}

void Machine::setSolenoid(qint32 number, bool active, QList<SolenoidChange> &changes)
{
    if (solenoids_.value(number) == active)
        return;
    solenoids_.insert(number, active);
    changes << SolenoidChange{number, active};
}
