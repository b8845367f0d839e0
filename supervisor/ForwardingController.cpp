// SPDX-License-Identifier: MIT
#include "ForwardingController.h"

// Turns the contract's members into calls of the pure virtual forward(): setters and actions drop
// its result, while members with a return value convert the QVariant it gives back. Const getters
// pass through read() first, since forward() is not const. Nothing is stored or caught here, so a
// subclass's forward() decides what a call costs, and an exception it throws reaches the member's
// caller. Event batches are declined unless a subclass overrides that.
bool ForwardingController::deliverBatchesTo(ControllerEventSink)
{
    // The sink is neither kept nor called, so a refusal leaves nothing to undo.
    return false;
}

QVariant ForwardingController::read(Operation operation) const
{
    // The cast is defined only while the object itself was not created const. forward() may change
    // the subclass's state, so a getter called through a const reference can still have side
    // effects.
    return const_cast<ForwardingController *>(this)->forward(operation, {});
}

// The braces build the argument list in parameter order: StartEmulation(3, 7) sends [3, 7]. Both
// are qint32, so swapping them would still compile.
void ForwardingController::StartEmulation(qint32 first, qint32 second) { forward(Operation::StartEmulation, {first, second}); }
void ForwardingController::StopEmulation() { forward(Operation::StopEmulation, {}); }
void ForwardingController::ShowOptionsDialog(qint32 argument) { forward(Operation::ShowOptionsDialog, {argument}); }
void ForwardingController::ShowAboutDialog(qint32 argument) { forward(Operation::ShowAboutDialog, {argument}); }
// toInt() gives 0 for an invalid or unconvertible QVariant, so such a result looks the same as a
// real 0.
qint32 ForwardingController::GetSwitch(qint32 number) { return forward(Operation::GetSwitch, {number}).toInt(); }
void ForwardingController::SetSwitch(qint32 number, qint32 state) { forward(Operation::SetSwitch, {number, state}); }
// An invalid QVariant becomes an empty string here.
QString ForwardingController::RomPath() const { return read(Operation::RomPath).toString(); }
QString ForwardingController::NvramPath() const { return read(Operation::NvramPath).toString(); }
QString ForwardingController::SamplePath() const { return read(Operation::SamplePath).toString(); }
QString ForwardingController::ConfigPath() const { return read(Operation::ConfigPath).toString(); }
qint32 ForwardingController::ButtonNumbering() const { return read(Operation::ButtonNumbering).toInt(); }
void ForwardingController::SetSelectedGame(const QString &name) { forward(Operation::SetSelectedGame, {name}); }
qint32 ForwardingController::KeyboardEnabled() const { return read(Operation::KeyboardEnabled).toInt(); }
void ForwardingController::SetKeyboardEnabled(qint32 enabled) { forward(Operation::SetKeyboardEnabled, {enabled}); }
qint32 ForwardingController::TitleShown() const { return read(Operation::TitleShown).toInt(); }
void ForwardingController::SetTitleShown(qint32 shown) { forward(Operation::SetTitleShown, {shown}); }
void ForwardingController::SetPaused(qint32 paused) { forward(Operation::SetPaused, {paused}); }
QVariant ForwardingController::GameList(const QString &filter) { return forward(Operation::GameList, {filter}); }
qint32 ForwardingController::CheckRomSet(qint32 first, qint32 second) { return forward(Operation::CheckRomSet, {first, second}).toInt(); }
void ForwardingController::SetMechanicsHandling(qint32 mode) { forward(Operation::SetMechanicsHandling, {mode}); }
qint32 ForwardingController::DmdOnly() const { return read(Operation::DmdOnly).toInt(); }
void ForwardingController::SetDmdOnly(qint32 only) { forward(Operation::SetDmdOnly, {only}); }
void ForwardingController::SetInfoLine(const QString &text) { forward(Operation::SetInfoLine, {text}); }
// Needs its argument, so it cannot use read(), which sends an empty list.
qint32 ForwardingController::MechValue(qint32 number) { return forward(Operation::MechValue, {number}).toInt(); }
void ForwardingController::SetFrameShown(qint32 shown) { forward(Operation::SetFrameShown, {shown}); }
qint32 ForwardingController::BorderX() const { return read(Operation::BorderX).toInt(); }
// SetBorderX(12) and then BorderX() make two separate forward() calls; the 12 is not remembered
// here.
void ForwardingController::SetBorderX(qint32 pixels) { forward(Operation::SetBorderX, {pixels}); }
qint32 ForwardingController::BorderY() const { return read(Operation::BorderY).toInt(); }
void ForwardingController::SetBorderY(qint32 pixels) { forward(Operation::SetBorderY, {pixels}); }
qint32 ForwardingController::WindowX() const { return read(Operation::WindowX).toInt(); }
void ForwardingController::SetWindowX(qint32 x) { forward(Operation::SetWindowX, {x}); }
qint32 ForwardingController::WindowY() const { return read(Operation::WindowY).toInt(); }
void ForwardingController::SetWindowY(qint32 y) { forward(Operation::SetWindowY, {y}); }
qint32 ForwardingController::DoubleSized() const { return read(Operation::DoubleSized).toInt(); }
void ForwardingController::SetDoubleSized(qint32 doubled) { forward(Operation::SetDoubleSized, {doubled}); }
void ForwardingController::ShowPathsDialog(qint32 argument) { forward(Operation::ShowPathsDialog, {argument}); }
QString ForwardingController::ImagePath() const { return read(Operation::ImagePath).toString(); }
