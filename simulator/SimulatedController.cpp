// SPDX-License-Identifier: MIT
#include "SimulatedController.h"

#include "AboutDialog.h"
#include "DisplayWindow.h"
#include "OptionsDialog.h"
#include "PathsDialog.h"
#include "RomCheck.h"

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QStringList>

namespace {

// Runs the simulated machine behind the controller interface, tying together the clock, the switch
// table, the emulation thread, the settings and the display window. A game must be selected before
// it can be started; starting checks its ROM set, shows the display and hands the game to the
// thread. Switch changes go into the shared table, and the thread's events come back as signals or
// as requests for a display update. Those requests are merged into one queued call that rebuilds
// the display's content from the current state. Setting changes pass through one function that
// applies them first and saves them last.
std::unique_ptr<Clock> makeClock(bool manual)
{
    if (manual)
        return std::make_unique<ManualClock>();
    return std::make_unique<SteadyClock>();
}

}  // namespace

// Initialisation follows the order of the members in the class: options_ must come before the
// clock and store made from it, and emulation_ comes last because it takes references to clock_
// and switches_.
SimulatedController::SimulatedController(SimulatorOptions options)
    : options_(std::move(options)), clock_(makeClock(options_.manualTime)),
      manualClock_(dynamic_cast<ManualClock *>(clock_.get())), store_(options_.settingsFile),
      settings_(store_.load()), emulation_(*clock_, switches_, emulationEvents())
{
    // Where a window shown anew always takes the keyboard and nothing can give it back, the
    // display is shown now, before the bench's window opens, and stays until the controller
    // goes: starting a game then shows no new window.
    if (DisplayWindow::showingTakesTheKeyboard())
        display().showBeforeOtherWindows();
}

SimulatedController::~SimulatedController()
{
    // The thread emits this object's signals: it must be gone before the object is.
    emulation_.stop();
}

EmulationThread::Events SimulatedController::emulationEvents()
{
    // The order must match the members of EmulationThread::Events. The callbacks capture this, so
    // they may run only while the controller exists.
    return {
        [this](qint32 state) { emit OnStateChange(state); },
        [this](qint32 number, qint32 active) { emit OnSolenoid(number, active); },
        [this] { requestDisplayUpdate(); },
    };
}

void SimulatedController::advanceTime(qint64 ms)
{
    if (!manualClock_) {
        qWarning("SimulatedController::advanceTime: only a simulator with manual time can be advanced");
        return;
    }
    // The clock moves first, so that catchUp() has the new time to run up to.
    manualClock_->advance(ms);
    emulation_.catchUp();
}

const Game &SimulatedController::selectedGame() const
{
    if (!selected_)
        throw kaleidon::ControllerError(NoGameSelected, QStringLiteral("No game is selected: pick a game first."));
    return *selected_;
}

void SimulatedController::StartEmulation(qint32, qint32)
{
    // Everything that can refuse the start is checked before running_ changes, so a refused call
    // leaves the state as it was.
    if (running_)
        throw kaleidon::ControllerError(AlreadyRunning, QStringLiteral("%1 is already running.").arg(running_->name));
    const Game &game = selectedGame();
    if (const QString failure = romSetFailure(game); !failure.isEmpty())
        throw kaleidon::ControllerError(DamagedRomSet, failure);

    running_ = &game;
    paused_ = false;
    // The window must exist and running_ must be set before updateDisplay(), which otherwise
    // returns at once. Calling it directly, not queued, gives the window its content before it is
    // shown.
    display();
    updateDisplay();
    display_->show();
    emulation_.start(game, options_.seed.value_or(QRandomGenerator::global()->generate()),
                     settings_.mechanicsHandling);
}

void SimulatedController::StopEmulation()
{
    // Stopping the thread comes first, so that running_ and the display are reset after the
    // machine has ended. With no game running, the rest only resets what is already idle.
    emulation_.stop();
    running_ = nullptr;
    paused_ = false;
    if (!display_)
        return;
    if (DisplayWindow::showingTakesTheKeyboard())
        display_->setContent({});  // stays, dark, for the next game
    else
        display_->hide();
}

DisplayWindow &SimulatedController::display()
{
    if (!display_) {
        // Switch changes made in the window take the same path as the bench's, through
        // SetSwitch().
        display_ = std::make_unique<DisplayWindow>([this](qint32 number, qint32 state) { SetSwitch(number, state); });
        display_->applySettings(settings_);
    }
    return *display_;
}

void SimulatedController::SetPaused(qint32 paused)
{
    paused_ = paused != 0;
    emulation_.setPaused(paused_);
    requestDisplayUpdate();
}

void SimulatedController::ShowOptionsDialog(qint32)
{
    OptionsDialog dialog(settings_, QApplication::activeWindow());
    if (dialog.exec() == QDialog::Accepted)
        replaceSettings(dialog.settings());
}

void SimulatedController::ShowPathsDialog(qint32)
{
    PathsDialog dialog(settings_, QApplication::activeWindow());
    if (dialog.exec() == QDialog::Accepted)
        replaceSettings(dialog.settings());
}

void SimulatedController::ShowAboutDialog(qint32)
{
    AboutDialog dialog(selected_, QApplication::activeWindow());
    dialog.exec();
}

qint32 SimulatedController::GetSwitch(qint32 number)
{
    return switches_.state(number);
}

void SimulatedController::SetSwitch(qint32 number, qint32 state)
{
    // The table is updated before the thread is told, so the closing is already there when the
    // machine looks. An opening needs no such call: it queues nothing for the machine to take.
    switches_.set(number, state);
    if (state != 0)
        emulation_.switchClosed();
    requestDisplayUpdate();
}

// An empty name clears the selection, while an unknown one throws and keeps the old selection. A
// running game is not affected, since running_ is a separate pointer.
void SimulatedController::SetSelectedGame(const QString &name)
{
    if (name.isEmpty()) {
        selected_ = nullptr;
        return;
    }
    const Game *game = findGame(name);
    if (!game)
        throw kaleidon::ControllerError(UnknownGame, QStringLiteral("There is no game called \"%1\".").arg(name));
    selected_ = game;
}

QVariant SimulatedController::GameList(const QString &filter)
{
    QStringList names = catalogueNames();
    if (!filter.isEmpty())
        names = names.filter(filter, Qt::CaseInsensitive);
    return names;
}

qint32 SimulatedController::CheckRomSet(qint32, qint32)
{
    const qsizetype damaged = damagedRomFiles(selectedGame()).size();
    // A good set answers -1, not 0; otherwise the answer is the number of damaged files, so two
    // bad files give 2.
    return damaged == 0 ? -1 : static_cast<qint32>(damaged);
}

void SimulatedController::SetInfoLine(const QString &text)
{
    infoLine_ = text;
    requestDisplayUpdate();
}

qint32 SimulatedController::MechValue(qint32 number)
{
    // One view is taken for the whole call, and an unknown number throws instead of returning a
    // value that could pass for a position.
    const MachineView view = emulation_.view();
    switch (number) {
    case 0:
        return view.mechanismPosition;
    case 1:
        return view.mechanismCycles;
    default:
        throw kaleidon::ControllerError(NoSuchMechanismValue,
                              QStringLiteral("There is no mechanics value %1: 0 is the mechanism's position "
                                             "and 1 the number of its full cycles.").arg(number));
    }
}

void SimulatedController::replaceSettings(const SimulatorSettings &settings)
{
    // Setting a value that is already in force ends here, without touching the machine, the window
    // or the file.
    if (settings == settings_)
        return;
    // Keeps the old values for saveChanges(), which writes only the differences. Saving stays the
    // last step because it may lead to a throw, and by then the machine and the window already
    // follow the new settings.
    const SimulatorSettings before = std::exchange(settings_, settings);
    emulation_.setMechanicsMode(settings_.mechanicsHandling);
    if (display_)
        display_->applySettings(settings_);
    if (const QString failure = store_.saveChanges(before, settings_); !failure.isEmpty())
        throw kaleidon::ControllerError(SettingsNotKept,
                                        QStringLiteral("The simulator could not keep its settings in %1: %2. "
                                                       "The change holds until the simulator is closed.")
                                            .arg(QDir::toNativeSeparators(store_.filePath()), failure));
}

void SimulatedController::requestDisplayUpdate()
{
    // One update waits at a time, however many ticks ask for one meanwhile.
    if (!displayUpdatePending_.exchange(true))
        QMetaObject::invokeMethod(this, &SimulatedController::updateDisplay, Qt::QueuedConnection);
}

void SimulatedController::updateDisplay()
{
    // Cleared before the state is read: a change that arrives during the read can then queue
    // another update. Clearing it afterwards could lose that change.
    displayUpdatePending_ = false;
    // A queued update may arrive after the game has stopped, when there is no running_ to read a
    // name from.
    if (!display_ || !running_)
        return;
    display_->setContent({running_->name, infoLine_, paused_, emulation_.view(), switches_.closedSwitches()});
}
