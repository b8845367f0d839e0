// SPDX-License-Identifier: MIT
// Makes a step's calls on a controller: the same calls the bench's window makes for the same
// action, so that a script plays alike headless and in the window.
#pragma once

#include "Script.h"

#include <QStringList>

namespace kaleidon {
class Controller;
class ControllerError;
}

namespace script {

// The calls of one step (none for a wait). Returns what the step read, as lines: "GetSwitch(12) = 1".
// Throws what the controller throws.
QStringList callStep(kaleidon::Controller &controller, const Step &step);
// The calls a step makes, for people: "SetSwitch(12, 1)".
QString callText(const Step &step);
// What a step records when its call fails: "MechValue(7) failed with code 5: No such value."
QString failureLine(const Step &step, const kaleidon::ControllerError &error);

}  // namespace script
