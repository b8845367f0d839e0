// SPDX-License-Identifier: MIT
// The window's one kind of message: modal, OK only, captioned "KaleidonTest".
#pragma once

#include <QString>

#include <exception>

namespace kaleidon {
class ControllerError;
}
class QMessageBox;
class QWidget;

// Shows text in a modal message box and returns when the user has answered it. The text is plain
// (markup is shown as written); a text too long for the screen shows its start and its end, and
// whole, scrollable and copyable, in the box's details.
void showMessage(QWidget *parent, const QString &text);

// Gives box text as showMessage() shows it: plain, selectable, and within the screen's height.
void setMessageText(QMessageBox &box, const QString &text);

// Whether the controller said what failed: a description of more than blanks.
bool hasDescription(const kaleidon::ControllerError &error);

// The text that reports a controller failure: its description and its code.
QString failureText(const kaleidon::ControllerError &error);

// Shows a failure that escaped a handler: a kaleidon::ControllerError with its code and description,
// anything else with what it says of itself.
void showFailure(QWidget *parent, const std::exception &error);

// Runs one handler so that no failure escapes it: a failure is shown and the handler ends.
template <typename Handler>
void runGuarded(QWidget *parent, Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        showFailure(parent, error);
    }
}
