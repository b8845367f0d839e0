// SPDX-License-Identifier: MIT
// The window's fixed places under a style made for larger controls. The layout gives a text box
// 19 pixels and puts check boxes 16 pixels apart; a style whose frame leaves a field too little
// room cuts its text (Adwaita's cuts the descenders), and one whose indicator is taller than the
// boxes are apart draws indicators that touch. Such a style gets, for those controls only, a
// narrower frame or a smaller indicator; any other style is left exactly as it draws.
#pragma once

#include <QList>

class QCheckBox;
class QLineEdit;
class QWidget;

// Fits fields and boxes, children of window, to the style they are drawn in.
void fitControlsToStyle(QWidget &window, const QList<QLineEdit *> &fields, const QList<QCheckBox *> &boxes);

// Whether field shows a line of text whole: every pixel row of it, from accents to descenders.
bool showsTextWhole(const QLineEdit &field);
// The tallest indicator that leaves two boxes, spacing pixels apart, a gap between them.
int indicatorFitting(int spacing);
