// SPDX-License-Identifier: MIT
// The cabinet buttons: mouse presses and releases close and open the machine's switches.
#include "BenchWindow.h"

#include "CabinetButton.h"
#include <kaleidon/Controller.h>

namespace {

// The switch a button drives, by the controller's button numbering.
struct CabinetSwitch
{
    qint32 numbered;    // ButtonNumbering non-zero
    qint32 unnumbered;  // ButtonNumbering zero

    qint32 number(const kaleidon::Controller &controller) const
    {
        return controller.ButtonNumbering() != 0 ? numbered : unnumbered;
    }
};

constexpr CabinetSwitch escapeSwitch{5, -2};
constexpr CabinetSwitch downSwitch{6, -3};
constexpr CabinetSwitch upSwitch{7, -4};
constexpr CabinetSwitch enterSwitch{8, -1};

void closeSwitch(kaleidon::Controller &controller, const CabinetSwitch &cabinetSwitch)
{
    controller.SetSwitch(cabinetSwitch.number(controller), 1);
}

void openSwitch(kaleidon::Controller &controller, const CabinetSwitch &cabinetSwitch)
{
    controller.SetSwitch(cabinetSwitch.number(controller), 0);
}

}  // namespace

std::function<void()> BenchWindow::guardedRelease(CabinetButton *button, void (BenchWindow::*handler)())
{
    // Every release opens its switch, also after a refused press: the machine's switch must not
    // stay closed on a guess. A refused press has told the user already, so its release says
    // nothing of its own.
    return [this, button, handler] {
        if (button->takePressRefused())
            callGuard_.runQuietly([this, handler] { (this->*handler)(); });
        else
            callGuard_.run([this, handler] { (this->*handler)(); });
    };
}

void BenchWindow::connectCabinetButtons()
{
    connect(EscapeButton, &CabinetButton::mousePressed, this, guarded(&BenchWindow::EscapeButton_MouseDown));
    connect(EscapeButton, &CabinetButton::mouseReleased, this, guardedRelease(EscapeButton, &BenchWindow::EscapeButton_MouseUp));
    connect(DownButton, &CabinetButton::mousePressed, this, guarded(&BenchWindow::DownButton_MouseDown));
    connect(DownButton, &CabinetButton::mouseReleased, this, guardedRelease(DownButton, &BenchWindow::DownButton_MouseUp));
    connect(UpButton, &CabinetButton::mousePressed, this, guarded(&BenchWindow::UpButton_MouseDown));
    connect(UpButton, &CabinetButton::mouseReleased, this, guardedRelease(UpButton, &BenchWindow::UpButton_MouseUp));
    connect(EnterButton, &CabinetButton::mousePressed, this, guarded(&BenchWindow::EnterButton_MouseDown));
    connect(EnterButton, &CabinetButton::mouseReleased, this, guardedRelease(EnterButton, &BenchWindow::EnterButton_MouseUp));
}

void BenchWindow::EscapeButton_MouseDown()
{
    EscapeButton->press([this] {
        if (controller().ButtonNumbering() != 0) {
            controller().SetSwitch(escapeSwitch.numbered, 1);
            return;
        }
        // With the negative numbering Escape is a toggle: each press flips its switch.
        const qint32 number = escapeSwitch.unnumbered;
        controller().SetSwitch(number, controller().GetSwitch(number) != 0 ? 0 : 1);
    });
}

void BenchWindow::EscapeButton_MouseUp() { openSwitch(controller(), escapeSwitch); }
void BenchWindow::DownButton_MouseDown() { DownButton->press([this] { closeSwitch(controller(), downSwitch); }); }
void BenchWindow::DownButton_MouseUp() { openSwitch(controller(), downSwitch); }
void BenchWindow::UpButton_MouseDown() { UpButton->press([this] { closeSwitch(controller(), upSwitch); }); }
void BenchWindow::UpButton_MouseUp() { openSwitch(controller(), upSwitch); }
void BenchWindow::EnterButton_MouseDown() { EnterButton->press([this] { closeSwitch(controller(), enterSwitch); }); }
void BenchWindow::EnterButton_MouseUp() { openSwitch(controller(), enterSwitch); }
