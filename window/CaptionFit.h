// SPDX-License-Identifier: MIT
// Captions that fit their fixed places: the window's controls have the places of a 96-dpi layout
// made for one small font, and a caption that does not fit is clipped, not wrapped.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QWidget;

// The font the window gives its controls: the size the layout was made for, in a family whose
// metrics fit every caption where one is installed.
QFont captionFont(QFont font);

// Where widget (a label, check box, push button or drop-down list) draws a caption, and the
// space caption takes in font: it fits when the second is no larger than the first.
QRect captionRoom(const QWidget &widget);
QSize captionSize(const QString &caption, const QFont &font);

// Makes caption fit widget's place: shrinks the widget's own font, a step at a time down to the
// smallest that is still read with ease, only while the caption would not fit.
void fitCaption(QWidget &widget, const QString &caption);
