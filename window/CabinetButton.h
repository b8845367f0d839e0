// SPDX-License-Identifier: MIT
// A cabinet button: a push button whose mouse presses and releases are the machine's switch.
//
// It reports presses and releases of any mouse button, a double click as a press. Keyboard
// activation (Space, Enter) reaches only QPushButton's pressed/released/clicked, which the
// window leaves unconnected, and a disabled button receives no mouse events at all. For assistive
// technology its accessibility "Press" action is a mouse click: a press, a short hold, a release.
#pragma once

#include <QPushButton>

#include <utility>

class CabinetButton : public QPushButton
{
    Q_OBJECT

public:
    CabinetButton(const QString &caption, QWidget *parent);

    // How long the accessibility "Press" action holds the button down, as a quick click does.
    static constexpr int pressActionHoldMilliseconds = 100;
    // The accessibility "Press" action: a left-button press now and its release after the hold,
    // delivered as the mouse's are, so that they take the mouse's path through the window.
    void clickAsTheMouseDoes();

    // Runs press as this button's press. A press counts as refused from the moment it is made
    // until its call returns: refused by the controller, or never sent because none runs.
    template <typename Press>
    void press(Press &&press)
    {
        press();
        pressRefused_ = false;
    }
    // Whether the last press was refused (and told of), forgotten once asked.
    bool takePressRefused() { return std::exchange(pressRefused_, false); }

signals:
    void mousePressed();
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool pressRefused_ = false;
};
