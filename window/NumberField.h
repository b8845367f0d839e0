// SPDX-License-Identifier: MIT
// A text box that takes a whole number shows, on itself, when its text is not one it accepts.
#pragma once

#include "NumberText.h"

#include <QString>

#include <optional>

class Announcer;
class QLineEdit;
class QWidget;

// The dynamic property that says whether the field's text is accepted: false while it is marked.
inline constexpr char acceptableProperty[] = "acceptable";

// Keeps field's mark up to date with every change of its text, typed or set: text that is not a
// whole number within range gets a red frame and a tooltip that says what is accepted, and loses
// them as soon as it is a valid number again; an accepted text is its own tooltip, for a number
// too long for the field. An empty field is not marked: it is simply not yet filled in. A mark
// that appears is told to a screen reader through announcer, if any, as a sighted user sees it appear.
void markUnacceptableNumbers(QLineEdit *field, WholeNumberRange range, Announcer *announcer = nullptr);

// Shows a text the controller gave, in a number field or a directory field: it is not the user's,
// so it is neither judged nor written back (no textChanged), and any mark on the field goes. The
// field shows the text's start, where a number's sign and a path's root are, and its tooltip the
// whole text; it holds a text of any length.
void showSettingText(QLineEdit *field, const QString &text);

// Reads field's text as a whole number within range. When it is not one, a message box tells the
// user that name must be a whole number and what is accepted, and there is no value.
std::optional<qint32> readNumberOrExplain(QWidget *parent, const QLineEdit *field, const QString &name,
                                          WholeNumberRange range);
