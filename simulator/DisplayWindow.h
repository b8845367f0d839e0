// SPDX-License-Identifier: MIT
// The simulator's own window: the machine's dot-matrix display, and below it (unless the
// display only is wanted) a strip of lamps for the solenoids and the switches.
//
// It lives on the window thread and is told everything: applySettings() when a setting
// changes, setContent() when the machine may have something new to show. It never asks the
// emulation thread for anything.
//
// A game runs for hours with little on the display changing, so the window does only what a
// change asks for: it redraws the part whose content changed, sets its title when the game's
// name changes, and draws the dot matrix from a picture made when its text changes, at the
// screen's own resolution. A setting is applied to the window as it stands: changing its flags
// never hides, re-creates or activates it, so that the bench keeps the keyboard focus.
#pragma once

#include "DisplayLayout.h"
#include "Machine.h"
#include "SimulatorSettings.h"

#include <QImage>
#include <QList>
#include <QHash>
#include <QWidget>

#include <functional>

// What the display shows.
struct DisplayContent
{
    QString gameName;
    QString infoLine;
    bool paused = false;
    MachineView machine;
    QList<qint32> closedSwitches;  // ascending
};

class DisplayWindow : public QWidget
{
    Q_OBJECT

public:
    // onSwitch is called with (switch, 1) and (switch, 0) as keys close and open switches.
    using SwitchHandler = std::function<void(qint32 number, qint32 state)>;
    explicit DisplayWindow(SwitchHandler onSwitch);

    // Follows the settings at once: decorations, size, place and keyboard.
    void applySettings(const SimulatorSettings &settings);
    void setContent(const DisplayContent &content);

    const DisplayLayout &layout() const { return layout_; }
    // Whether the window system gives the keyboard to every window shown anew, with no way for
    // the bench to take it back (a Wayland compositor: only a window it activated may ask).
    static bool showingTakesTheKeyboard();
    // Shows the window and waits, a few seconds at most, until the window system shows it, so
    // that a window opened after it is the one that gets the keyboard.
    void showBeforeOtherWindows();
    // What the window says about its place when the window system places it itself (on
    // Wayland the compositor does, and the window position settings cannot).
    static QString compositorPlacesNote();
    // The switches that the strip's second row shows, one lamp each.
    static const QList<qint32> &stripSwitches();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyFlags(Qt::WindowFlags flags);
    void place();
    void drawMatrix(QPainter &painter);
    void drawStrip(QPainter &painter) const;
    void releaseHeldSwitches();

    SwitchHandler onSwitch_;
    SimulatorSettings settings_;
    DisplayLayout layout_;
    DisplayContent content_;
    Qt::WindowFlags requestedFlags_;  // what Qt reports may hold more than was asked for
    QImage dots_;    // lit and dark dots, one pixel each
    QImage matrix_;  // dots_ drawn as lamps, at the resolution it was last painted at
    QHash<int, qint32> heldSwitches_;  // key -> the switch it closed, while the key is down
};
