// SPDX-License-Identifier: MIT
// Which of the user's keys may wait for a controller call to end, and which must be refused.
//
// Typing is the user's data: a key typed into a field, or one that only moves the focus, changes
// nothing in the controller by itself, so one that arrives during a call is kept and applied
// after it. A key that would start a call of its own (Return and Enter click a button, Space
// activates the focused button or box, any key on the game selector picks a game) and Escape
// are refused during a call, as clicks are: run after the call, they would act on a window the
// user no longer sees as it was.
#pragma once

class QEvent;
class QWidget;

// True for a key press or release, or an input method's text, that may be applied after the
// call that it arrived during, when it goes to target (the widget with the keyboard focus).
bool waitsForTheCall(const QWidget *target, const QEvent &event);
