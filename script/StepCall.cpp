// SPDX-License-Identifier: MIT
#include "StepCall.h"

#include <kaleidon/Controller.h>

#include <QHash>

namespace script {

namespace {

using NumberWrite = void (kaleidon::Controller::*)(qint32);

// Finds the controller's setter for a numeric setting. A name outside the table gives a null
// pointer, which callStep and callText both take to mean a setting that carries text. Sharing this
// lookup makes them choose the same form: BorderX with number 4 is called and printed as
// SetBorderX(4).
NumberWrite numberWrite(const QString &setting)
{
    using C = kaleidon::Controller;
    // Built on the first call and kept. Each key must be the setter's name without its "Set",
    // because callText puts "Set" in front of the key to print the call.
    static const QHash<QString, NumberWrite> writes = {
        {QStringLiteral("KeyboardEnabled"), &C::SetKeyboardEnabled}, {QStringLiteral("TitleShown"), &C::SetTitleShown},
        {QStringLiteral("FrameShown"), &C::SetFrameShown},           {QStringLiteral("DmdOnly"), &C::SetDmdOnly},
        {QStringLiteral("DoubleSized"), &C::SetDoubleSized},         {QStringLiteral("BorderX"), &C::SetBorderX},
        {QStringLiteral("BorderY"), &C::SetBorderY},                 {QStringLiteral("WindowX"), &C::SetWindowX},
        {QStringLiteral("WindowY"), &C::SetWindowY},                 {QStringLiteral("MechanicsHandling"), &C::SetMechanicsHandling},
    };
    // For an unknown key, value() returns a value-initialised pointer, that is null, and adds
    // nothing to the table.
    return writes.value(setting);
}

}  // namespace

// Only the two reading steps return a line. An exception from the controller passes straight
// through, so the calls a step has left are not made and a failed read yields no line.
QStringList callStep(kaleidon::Controller &controller, const Step &step)
{
    switch (step.kind) {
    case Step::Select:
        controller.SetSelectedGame(step.text);
        return {};
    case Step::Start:
        // What the window's Start does.
        controller.SetInfoLine(QStringLiteral("Just a text"));
        // Set ahead of StartEmulation, so that the handling is already chosen when the game
        // starts. callText names only StartEmulation for this whole group of calls.
        controller.SetMechanicsHandling(step.mechanics);
        controller.StartEmulation(0, 99);
        return {};
    case Step::Stop:
        controller.StopEmulation();
        return {};
    case Step::Pause:
        controller.SetPaused(1);
        return {};
    case Step::Resume:
        controller.SetPaused(0);
        return {};
    case Step::SetSwitch:
        controller.SetSwitch(step.number, step.closed ? 1 : 0);
        return {};
    case Step::ReadSwitch:
        return {QStringLiteral("GetSwitch(%1) = %2").arg(step.number).arg(controller.GetSwitch(step.number))};
    case Step::Setting:
        if (const NumberWrite write = numberWrite(step.setting))
            (controller.*write)(step.number);
        else
            controller.SetInfoLine(step.text);
        return {};
    case Step::ReadMech:
        return {QStringLiteral("MechValue(%1) = %2").arg(step.number).arg(controller.MechValue(step.number))};
    case Step::Wait:
    case Step::WaitQuiet:
    case Step::Restart:  // the player makes the fresh controller
        return {};
    }
    // Reached only by a value outside the enumerators. Having no default label lets the compiler
    // warn when a new kind lacks a case here.
    return {};
}

QString failureLine(const Step &step, const kaleidon::ControllerError &error)
{
    // An empty description drops the colon too, so the line ends with the code.
    if (error.description().isEmpty())
        return QStringLiteral("%1 failed with code %2").arg(callText(step)).arg(error.code());
    return QStringLiteral("%1 failed with code %2: %3").arg(callText(step)).arg(error.code()).arg(error.description());
}

// Must follow callStep case by case, since failureLine names the failed call with this text. Steps
// that make no call give an empty string.
QString callText(const Step &step)
{
    switch (step.kind) {
    case Step::Select:
        return QStringLiteral("SetSelectedGame(\"%1\")").arg(step.text);
    case Step::Start:
        return QStringLiteral("StartEmulation(0, 99)");
    case Step::Stop:
        return QStringLiteral("StopEmulation()");
    case Step::Pause:
        return QStringLiteral("SetPaused(1)");
    case Step::Resume:
        return QStringLiteral("SetPaused(0)");
    case Step::SetSwitch:
        return QStringLiteral("SetSwitch(%1, %2)").arg(step.number).arg(step.closed ? 1 : 0);
    case Step::ReadSwitch:
        return QStringLiteral("GetSwitch(%1)").arg(step.number);
    case Step::Setting:
        // The text form fills both places in one pass, so a "%1" inside the text is printed as it
        // stands.
        return numberWrite(step.setting) ? QStringLiteral("Set%1(%2)").arg(step.setting).arg(step.number)
                                         : QStringLiteral("Set%1(\"%2\")").arg(step.setting, step.text);
    case Step::ReadMech:
        return QStringLiteral("MechValue(%1)").arg(step.number);
    case Step::Wait:
    case Step::WaitQuiet:
    case Step::Restart:
        return {};
    }
    return {};
}

}  // namespace script
