// SPDX-License-Identifier: MIT
// The bench's built-in controller: a small simulated machine, and the reference for anyone
// writing a controller plugin of their own.
//
// Threads: every member is called on the window's thread. While a game runs, an
// EmulationThread ticks the machine and emits OnSolenoid and OnStateChange from that thread;
// the switch table is shared with it under a lock. The display window belongs to the window's
// thread: the emulation thread only asks, through a queued call, for it to be brought up to
// date, and that call reads the machine's latest view under the emulation thread's lock.
#pragma once

#include "Catalogue.h"
#include "Clock.h"
#include <kaleidon/Controller.h>
#include "EmulationThread.h"
#include "SettingsStore.h"
#include "SimulatorSettings.h"
#include "SwitchTable.h"

#include <atomic>
#include <memory>
#include <optional>

class DisplayWindow;

// How a simulator is made. The plugin uses the defaults; tests ask for manual time and a seed.
struct SimulatorOptions
{
    // Machine time follows the wall clock, unless manualTime: then it stands still until
    // advanceTime() moves it, and tests need never wait.
    bool manualTime = false;
    // The seed of the machine's randomness (how much a coil scores); a new one each run when unset.
    std::optional<quint32> seed;
    // The settings file; the user's own when empty.
    QString settingsFile;
};

// The failure codes the simulator reports in kaleidon::ControllerError::code().
enum SimulatorError : qint32 {
    NoGameSelected = 1,
    UnknownGame = 2,
    AlreadyRunning = 3,
    DamagedRomSet = 4,
    NoSuchMechanismValue = 5,
    SettingsNotKept = 6,
};

class SimulatedController : public kaleidon::Controller
{
    Q_OBJECT

public:
    explicit SimulatedController(SimulatorOptions options = {});
    // Stops a game that still runs, joins its thread and closes the display.
    ~SimulatedController() override;

    // With manual time only: moves the clock on by ms and returns when the machine has run
    // up to it and emitted every event of that time.
    void advanceTime(qint64 ms);
    // The display window, once a game has been started (on Wayland, from the start); for tests.
    DisplayWindow *displayWindow() const { return display_.get(); }

    void StartEmulation(qint32 first, qint32 second) override;
    void StopEmulation() override;
    void ShowOptionsDialog(qint32 argument) override;
    void ShowAboutDialog(qint32 argument) override;
    qint32 GetSwitch(qint32 number) override;
    void SetSwitch(qint32 number, qint32 state) override;
    QString RomPath() const override { return settings_.romPath; }
    QString NvramPath() const override { return settings_.nvramPath; }
    QString SamplePath() const override { return settings_.samplePath; }
    QString ConfigPath() const override { return settings_.configPath; }
    qint32 ButtonNumbering() const override { return settings_.buttonNumbering; }
    void SetSelectedGame(const QString &name) override;
    qint32 KeyboardEnabled() const override { return settings_.keyboardEnabled; }
    void SetKeyboardEnabled(qint32 enabled) override { change(&SimulatorSettings::keyboardEnabled, enabled != 0); }
    qint32 TitleShown() const override { return settings_.titleShown; }
    void SetTitleShown(qint32 shown) override { change(&SimulatorSettings::titleShown, shown != 0); }
    void SetPaused(qint32 paused) override;
    QVariant GameList(const QString &filter) override;
    qint32 CheckRomSet(qint32 first, qint32 second) override;
    void SetMechanicsHandling(qint32 mode) override { change(&SimulatorSettings::mechanicsHandling, mode); }
    qint32 DmdOnly() const override { return settings_.dmdOnly; }
    void SetDmdOnly(qint32 only) override { change(&SimulatorSettings::dmdOnly, only != 0); }
    void SetInfoLine(const QString &text) override;
    qint32 MechValue(qint32 number) override;
    void SetFrameShown(qint32 shown) override { change(&SimulatorSettings::frameShown, shown != 0); }
    qint32 BorderX() const override { return settings_.borderX; }
    void SetBorderX(qint32 pixels) override { change(&SimulatorSettings::borderX, pixels); }
    qint32 BorderY() const override { return settings_.borderY; }
    void SetBorderY(qint32 pixels) override { change(&SimulatorSettings::borderY, pixels); }
    qint32 WindowX() const override { return settings_.windowX; }
    void SetWindowX(qint32 x) override { change(&SimulatorSettings::windowX, x); }
    qint32 WindowY() const override { return settings_.windowY; }
    void SetWindowY(qint32 y) override { change(&SimulatorSettings::windowY, y); }
    qint32 DoubleSized() const override { return settings_.doubleSized; }
    void SetDoubleSized(qint32 doubled) override { change(&SimulatorSettings::doubleSized, doubled != 0); }
    void ShowPathsDialog(qint32 argument) override;
    QString ImagePath() const override { return settings_.imagePath; }

private:
    const Game &selectedGame() const;
    // Sets one setting; a change is followed at once and kept in the settings file. Throws
    // SettingsNotKept when the file cannot keep it: the change then holds for this run only.
    template <typename Value>
    void change(Value SimulatorSettings::*setting, Value value)
    {
        SimulatorSettings changed = settings_;
        changed.*setting = value;
        replaceSettings(changed);
    }
    // Follows the settings at once, then keeps what changed; throws SettingsNotKept as above.
    void replaceSettings(const SimulatorSettings &settings);
    // Safe from any thread: brings the display up to date soon, on the window's thread.
    void requestDisplayUpdate();
    void updateDisplay();
    // The display window, made with the settings when first needed.
    DisplayWindow &display();
    EmulationThread::Events emulationEvents();

    const SimulatorOptions options_;
    std::unique_ptr<Clock> clock_;
    ManualClock *manualClock_ = nullptr;  // clock_ itself, when time is manual
    SettingsStore store_;
    SimulatorSettings settings_;
    SwitchTable switches_;
    const Game *selected_ = nullptr;
    const Game *running_ = nullptr;
    QString infoLine_;
    bool paused_ = false;
    std::unique_ptr<DisplayWindow> display_;
    std::atomic<bool> displayUpdatePending_{false};
    EmulationThread emulation_;
};
