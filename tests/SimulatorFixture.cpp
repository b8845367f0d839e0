// SPDX-License-Identifier: MIT
#include "SimulatorFixture.h"

#include <QStandardPaths>

// Keeps a simulator's events as text in one mutex-guarded list. Creating a simulator attaches the
// recorder before the caller gets it, so a later start is recorded from its beginning.
void EventRecorder::attach(kaleidon::Controller &controller)
{
    // Direct connections: the event is recorded on the emulation thread as it is emitted.
    QObject::connect(&controller, &kaleidon::Controller::OnStateChange, &controller,
                     [this](qint32 state) { record(QStringLiteral("state %1").arg(state)); }, Qt::DirectConnection);
    QObject::connect(&controller, &kaleidon::Controller::OnSolenoid, &controller, [this](qint32 number, qint32 active) {
        record(QStringLiteral("solenoid %1 %2").arg(number).arg(active ? u"on" : u"off"));
    }, Qt::DirectConnection);
}

QStringList EventRecorder::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

QStringList EventRecorder::take()
{
    std::lock_guard lock(mutex_);
    // Copying and emptying happen under one lock, so an event arriving meanwhile lands in the next
    // take.
    return std::exchange(events_, {});
}

void EventRecorder::record(const QString &event)
{
    std::lock_guard lock(mutex_);
    events_ << event;
}

SimulatorFixture::SimulatorFixture()
{
    // Nothing a test does may reach the user's own configuration or data.
    QStandardPaths::setTestModeEnabled(true);
    create();
}

// The simulator is declared after the recorder and so destroyed first; the connected lambdas hold
// a plain pointer to the recorder.
SimulatorFixture::~SimulatorFixture() = default;

SimulatedController &SimulatorFixture::create()
{
    // Assignment alone would build the new simulator while the old one still lived on the same
    // settings file.
    simulator_.reset();
    simulator_ = std::make_unique<SimulatedController>(SimulatorOptions{true, 7u, settingsFile()});
    recorder.attach(*simulator_);
    return *simulator_;
}

void SimulatorFixture::start(const QString &game)
{
    simulator_->SetSelectedGame(game);
    simulator_->StartEmulation(0, 99);
    simulator_->advanceTime(0);
}
