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

void BenchWindow::connectCabinetButtons()
{
    const auto wire = [this](CabinetButton *button, void (BenchWindow::*down)(), void (BenchWindow::*up)()) {
        connect(button, &CabinetButton::mousePressed, this, guarded([this, down] { (this->*down)(); }));
        connect(button, &CabinetButton::mouseReleased, this, guarded([this, up] { (this->*up)(); }));
    };
    wire(EscapeButton, &BenchWindow::EscapeButton_MouseDown, &BenchWindow::EscapeButton_MouseUp);
    wire(DownButton, &BenchWindow::DownButton_MouseDown, &BenchWindow::DownButton_MouseUp);
    wire(UpButton, &BenchWindow::UpButton_MouseDown, &BenchWindow::UpButton_MouseUp);
    wire(EnterButton, &BenchWindow::EnterButton_MouseDown, &BenchWindow::EnterButton_MouseUp);
}

void BenchWindow::EscapeButton_MouseDown()
{
    if (controller().ButtonNumbering() != 0) {
        controller().SetSwitch(escapeSwitch.numbered, 1);
        return;
    }
    // With the negative numbering Escape is a toggle: each press flips its switch.
    const qint32 number = escapeSwitch.unnumbered;
    controller().SetSwitch(number, controller().GetSwitch(number) != 0 ? 0 : 1);
}

void BenchWindow::EscapeButton_MouseUp() { openSwitch(controller(), escapeSwitch); }
void BenchWindow::DownButton_MouseDown() { closeSwitch(controller(), downSwitch); }
void BenchWindow::DownButton_MouseUp() { openSwitch(controller(), downSwitch); }
void BenchWindow::UpButton_MouseDown() { closeSwitch(controller(), upSwitch); }
void BenchWindow::UpButton_MouseUp() { openSwitch(controller(), upSwitch); }
void BenchWindow::EnterButton_MouseDown() { closeSwitch(controller(), enterSwitch); }
void BenchWindow::EnterButton_MouseUp() { openSwitch(controller(), enterSwitch); }
