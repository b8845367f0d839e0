// SPDX-License-Identifier: MIT
// A simulator in deterministic mode (manual time, a fixed seed, a settings file of the test's
// own), with every event it emits recorded from whichever thread emits it.
#pragma once

#include "SimulatedController.h"

#include <mutex>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Keeps the controller's events as "state 1", "solenoid 17 on", "solenoid 17 off", in order.
class EventRecorder
{
public:
    void attach(kaleidon::Controller &controller);
    QStringList events() const;
    // The events so far, forgetting them.
    QStringList take();

private:
    void record(const QString &event);

    mutable std::mutex mutex_;  // a std::mutex: the thread sanitizer sees through it
    QStringList events_;
};

class SimulatorFixture
{
public:
    SimulatorFixture();
    ~SimulatorFixture();

    // A new simulator on the fixture's settings file, replacing the one before; it is recorded.
    SimulatedController &create();
    SimulatedController &simulator() { return *simulator_; }
    // Destroys the simulator, as the bench does when its window closes.
    void destroy() { simulator_.reset(); }

    // Selects game, starts it and lets it report its first tick.
    void start(const QString &game);

    QString settingsFile() const { return home_.filePath(QStringLiteral("settings.ini")); }

    EventRecorder recorder;

private:
    QTemporaryDir home_;
    std::unique_ptr<SimulatedController> simulator_;
};
