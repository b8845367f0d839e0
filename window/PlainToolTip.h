// SPDX-License-Identifier: MIT
// A tooltip that shows a text as it is. Qt takes a tooltip that looks like markup for rich text, and
// rich text loads what its images name: a controller's path or game name such as
// <img src="/dev/zero"> would have the window read that file for ever as soon as the pointer rests
// on it. Texts the bench did not write itself go into tooltips through this.
#pragma once

#include <QString>

class QWidget;

// What widget->setToolTip() needs in order to show text literally: text itself when Qt would show
// it as plain text anyway, else the same characters escaped as rich text, laid out as plain text is.
QString plainToolTip(const QString &text);

void setPlainToolTip(QWidget *widget, const QString &text);
