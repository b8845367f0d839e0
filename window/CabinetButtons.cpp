// The cabinet buttons: mouse presses and releases close and open the machine's switches.
#include "KaleidonTest.h"

#include "CabinetButton.h"
#include "Controller.h"

namespace {

// The switch a button drives, by the controller's button numbering.
struct CabinetSwitch
{
    qint32 numbered;    // ButtonNumbering non-zero
    qint32 unnumbered;  // ButtonNumbering zero

    qint32 number(const Controller &controller) const
    {
        return controller.ButtonNumbering() != 0 ? numbered : unnumbered;
    }
};

constexpr CabinetSwitch escapeSwitch{5, -2};
constexpr CabinetSwitch downSwitch{6, -3};
constexpr CabinetSwitch upSwitch{7, -4};
constexpr CabinetSwitch enterSwitch{8, -1};

void closeSwitch(Controller &controller, const CabinetSwitch &cabinetSwitch)
{
    controller.SetSwitch(cabinetSwitch.number(controller), 1);
}

void openSwitch(Controller &controller, const CabinetSwitch &cabinetSwitch)
{
    controller.SetSwitch(cabinetSwitch.number(controller), 0);
}

}  // namespace

void KaleidonTest::connectCabinetButtons()
{
    const auto wire = [this](CabinetButton *button, void (KaleidonTest::*down)(), void (KaleidonTest::*up)()) {
        connect(button, &CabinetButton::mousePressed, this, guarded([this, down] { (this->*down)(); }));
        connect(button, &CabinetButton::mouseReleased, this, guarded([this, up] { (this->*up)(); }));
    };
    wire(EscapeButton, &KaleidonTest::EscapeButton_MouseDown, &KaleidonTest::EscapeButton_MouseUp);
    wire(DownButton, &KaleidonTest::DownButton_MouseDown, &KaleidonTest::DownButton_MouseUp);
    wire(UpButton, &KaleidonTest::UpButton_MouseDown, &KaleidonTest::UpButton_MouseUp);
    wire(EnterButton, &KaleidonTest::EnterButton_MouseDown, &KaleidonTest::EnterButton_MouseUp);
}

void KaleidonTest::EscapeButton_MouseDown()
{
    if (controller().ButtonNumbering() != 0) {
        controller().SetSwitch(escapeSwitch.numbered, 1);
        return;
    }
    // With the negative numbering Escape is a toggle: each press flips its switch.
    const qint32 number = escapeSwitch.unnumbered;
    controller().SetSwitch(number, controller().GetSwitch(number) != 0 ? 0 : 1);
}

void KaleidonTest::EscapeButton_MouseUp() { openSwitch(controller(), escapeSwitch); }
void KaleidonTest::DownButton_MouseDown() { closeSwitch(controller(), downSwitch); }
void KaleidonTest::DownButton_MouseUp() { openSwitch(controller(), downSwitch); }
void KaleidonTest::UpButton_MouseDown() { closeSwitch(controller(), upSwitch); }
void KaleidonTest::UpButton_MouseUp() { openSwitch(controller(), upSwitch); }
void KaleidonTest::EnterButton_MouseDown() { closeSwitch(controller(), enterSwitch); }
void KaleidonTest::EnterButton_MouseUp() { openSwitch(controller(), enterSwitch); }
