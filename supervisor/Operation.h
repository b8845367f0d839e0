// SPDX-License-Identifier: MIT
// Every operation of the controller contract as data: its name, whether it waits for the user,
// and how to invoke it on a controller with its arguments in a list. The host serves calls
// through this table, and the forwarding controllers make their calls from it.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtGlobal>

#include <optional>

namespace kaleidon {
class Controller;
}

enum class Operation : quint16 {
    StartEmulation, StopEmulation, ShowOptionsDialog, ShowAboutDialog, GetSwitch, SetSwitch,
    RomPath, NvramPath, SamplePath, ConfigPath, ButtonNumbering, SetSelectedGame,
    KeyboardEnabled, SetKeyboardEnabled, TitleShown, SetTitleShown, SetPaused, GameList,
    CheckRomSet, SetMechanicsHandling, DmdOnly, SetDmdOnly, SetInfoLine, MechValue, SetFrameShown,
    BorderX, SetBorderX, BorderY, SetBorderY, WindowX, SetWindowX, WindowY, SetWindowY,
    DoubleSized, SetDoubleSized, ShowPathsDialog, ImagePath,
};
inline constexpr int operationCount = int(Operation::ImagePath) + 1;

// The member's name in the contract, e.g. "StartEmulation".
QString operationName(Operation operation);
// The controller's modal dialogs wait for the user for as long as the user likes: not a hang.
bool waitsForUser(Operation operation);
bool isOperation(quint16 value);
// The operation of that name, as operationName() gives it; nothing for a name of no operation.
std::optional<Operation> operationNamed(const QString &name);
// Calls operation on controller with arguments (qint32 values and texts, in the member's order)
// and returns its result: invalid for a void member, else the qint32, QString or QVariant it gave.
QVariant invokeOperation(kaleidon::Controller &controller, Operation operation, const QVariantList &arguments);
