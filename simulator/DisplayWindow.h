// The simulator's own window: the machine's dot-matrix display, and below it (unless the
// display only is wanted) a strip of lamps for the solenoids and the switches.
//
// It lives on the window thread and is told everything: applySettings() when a setting
// changes, setContent() when the machine has something new to show. It never asks the
// emulation thread for anything.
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
    // The switches that the strip's second row shows, one lamp each.
    static const QList<qint32> &stripSwitches();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyDecorations(bool titleShown);
    void drawStrip(QPainter &painter) const;
    void releaseHeldSwitches();

    SwitchHandler onSwitch_;
    SimulatorSettings settings_;
    DisplayLayout layout_;
    DisplayContent content_;
    QImage dots_;
    QHash<int, qint32> heldSwitches_;  // key -> the switch it closed, while the key is down
};
