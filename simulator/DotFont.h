// SPDX-License-Identifier: MIT
// The display's own lettering: 5 x 7 dot glyphs, as a dot-matrix display's character ROM has them.
#pragma once

#include <QChar>
#include <QtGlobal>

inline constexpr int glyphWidth = 5;
inline constexpr int glyphHeight = 7;

// Whether the dot at (column, row) of c's glyph is lit. Lower-case letters are shown in capitals;
// a character without a glyph shows as a small box.
bool glyphDot(QChar c, int column, int row);
