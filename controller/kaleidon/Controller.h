// SPDX-License-Identifier: MIT
// The controller contract: everything the bench asks of an emulator controller.
//
// A controller author derives from Controller, implements every member, and ships it in a
// plugin whose ControllerFactory (<kaleidon/ControllerFactory.h>) creates it. Integers are 32-bit
// signed; a yes/no value is 0 for no and anything else for yes (the bench writes 1 or 0).
// Any member may throw ControllerError; nothing else may be thrown across the contract.
// Signals may be emitted from any thread: the bench handles them on its window's thread,
// in the order they were emitted, none dropped, from the moment ControllerFactory::
// createController has returned. Events raised before that, in the constructor or from a
// thread it starts, cannot be delivered: nobody is listening yet. Start emitting threads in
// StartEmulation.
#pragma once

#include <kaleidon/ControllerError.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#if defined(KALEIDON_CONTROLLER_BUILDING)
#  define KALEIDON_CONTROLLER_EXPORT Q_DECL_EXPORT
#else
#  define KALEIDON_CONTROLLER_EXPORT Q_DECL_IMPORT
#endif

namespace kaleidon {

class KALEIDON_CONTROLLER_EXPORT Controller : public QObject
{
    Q_OBJECT

public:
    explicit Controller(QObject *parent = nullptr) : QObject(parent) {}
    ~Controller() override;

    // Runs the game named by SetSelectedGame; the bench passes 0 and 99. Fails with a description.
    virtual void StartEmulation(qint32 first, qint32 second) = 0;
    // Stops the running game; after it returns no more events of that run arrive.
    virtual void StopEmulation() = 0;
    // Opens the controller's modal options dialog (the bench passes 0); changes are readable on return.
    virtual void ShowOptionsDialog(qint32 argument) = 0;
    // Opens the controller's modal about box (the bench passes 1).
    virtual void ShowAboutDialog(qint32 argument) = 0;
    // Reads a switch of the emulated machine: 0 open, anything else closed.
    virtual qint32 GetSwitch(qint32 number) = 0;
    // Sets a switch of the emulated machine: state 1 closed, 0 open.
    virtual void SetSwitch(qint32 number, qint32 state) = 0;
    // The directory the ROM sets are read from.
    virtual QString RomPath() const = 0;
    // The directory non-volatile RAM is kept in.
    virtual QString NvramPath() const = 0;
    // The directory sound samples are read from.
    virtual QString SamplePath() const = 0;
    // The directory configuration is kept in.
    virtual QString ConfigPath() const = 0;
    // Picks the cabinet buttons' switch numbers: non-zero 5 to 8, zero the negative set.
    virtual qint32 ButtonNumbering() const = 0;
    // Selects the game StartEmulation runs; the empty text selects none.
    virtual void SetSelectedGame(const QString &name) = 0;
    // Whether the controller's own window takes keyboard input for the cabinet switches.
    virtual qint32 KeyboardEnabled() const = 0;
    // Turns keyboard input in the controller's own window on (non-zero) or off (0).
    virtual void SetKeyboardEnabled(qint32 enabled) = 0;
    // Whether the display window shows its title bar.
    virtual qint32 TitleShown() const = 0;
    // Shows (non-zero) or hides (0) the display window's title bar.
    virtual void SetTitleShown(qint32 shown) = 0;
    // Pauses (1) or resumes (0) the running game.
    virtual void SetPaused(qint32 paused) = 0;
    // The supported game names, in one of these shapes: an invalid QVariant for none; a
    // QStringList, or a QVariantList whose items convert to text (numbers, booleans, texts);
    // or one QString for a single game. Any other value (a number, a map), and list items that
    // are lists, maps or invalid, break the contract: the bench says so and takes what it can.
    virtual QVariant GameList(const QString &filter) = 0;
    // Checks the selected game's ROM set (the bench passes 0 and 0): only -1 means valid.
    virtual qint32 CheckRomSet(qint32 first, qint32 second) = 0;
    // Picks how the game's mechanism is run; the meaning of the value is the controller's.
    virtual void SetMechanicsHandling(qint32 mode) = 0;
    // Whether the display window shows the dot-matrix display only.
    virtual qint32 DmdOnly() const = 0;
    // Shows the dot-matrix display only (non-zero) or with its surroundings (0).
    virtual void SetDmdOnly(qint32 only) = 0;
    // A line of text the controller may show while the game runs.
    virtual void SetInfoLine(const QString &text) = 0;
    // Reads the value of one mechanism of the running game.
    virtual qint32 MechValue(qint32 number) = 0;
    // Shows (non-zero) or hides (0) the display window's frame.
    virtual void SetFrameShown(qint32 shown) = 0;
    // The horizontal border around the display, in pixels.
    virtual qint32 BorderX() const = 0;
    // Sets the horizontal border around the display, in pixels.
    virtual void SetBorderX(qint32 pixels) = 0;
    // The vertical border around the display, in pixels.
    virtual qint32 BorderY() const = 0;
    // Sets the vertical border around the display, in pixels.
    virtual void SetBorderY(qint32 pixels) = 0;
    // The display window's left edge on the screen.
    virtual qint32 WindowX() const = 0;
    // Moves the display window's left edge on the screen.
    virtual void SetWindowX(qint32 x) = 0;
    // The display window's top edge on the screen.
    virtual qint32 WindowY() const = 0;
    // Moves the display window's top edge on the screen.
    virtual void SetWindowY(qint32 y) = 0;
    // Whether the display is drawn at twice its size.
    virtual qint32 DoubleSized() const = 0;
    // Draws the display at twice its size (non-zero) or at its own size (0).
    virtual void SetDoubleSized(qint32 doubled) = 0;
    // Opens the controller's modal paths dialog (the bench passes 0); changes are readable on return.
    virtual void ShowPathsDialog(qint32 argument) = 0;
    // The directory images are written to.
    virtual QString ImagePath() const = 0;

Q_SIGNALS:
    // The emulation's state changed (the meaning of the value is the controller's). Any thread.
    void OnStateChange(qint32 state);
    // A solenoid changed: active non-zero for on, 0 for off. Any thread.
    void OnSolenoid(qint32 number, qint32 active);
};

}  // namespace kaleidon
