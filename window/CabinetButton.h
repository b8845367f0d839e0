// SPDX-License-Identifier: MIT
// A cabinet button: a push button whose mouse presses and releases are the machine's switch.
//
// It reports presses and releases of any mouse button, a double click as a press. Keyboard
// activation (Space, Enter) reaches only QPushButton's pressed/released/clicked, which the
// window leaves unconnected, and a disabled button receives no mouse events at all.
#pragma once

#include <QPushButton>

#include <utility>

class CabinetButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    // Runs press as this button's press: if it fails, the gesture stays marked refused.
    template <typename Press>
    void press(Press &&press)
    {
        pressRefused_ = true;
        press();
        pressRefused_ = false;
    }
    // Runs release as this button's release, unless its press was refused: that press closed no
    // switch, and its message is the one the gesture shows.
    template <typename Release>
    void release(Release &&release)
    {
        if (!std::exchange(pressRefused_, false))
            release();
    }

signals:
    void mousePressed();
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool pressRefused_ = false;
};
