// SPDX-License-Identifier: MIT
// The dot-matrix display's picture: text set in dots, and the dots drawn as round lamps.
#pragma once

#include <QImage>
#include <QStringList>

// Sets up to three lines of text, centred, into a 128 x 32 picture of lit (non-zero) and dark
// dots; a line longer than 21 characters is cut at both ends.
QImage dotMatrixText(const QStringList &lines);

// The distance from one dot to the next in device pixels, for a pitch of dotPitch logical pixels
// on a device of the given pixel ratio: a whole number, so that every dot looks the same (at 1.5x
// a 3-pixel pitch is 4 device pixels, not 4 and 5 in turn), and never more than the logical
// pitch covers, so that the dots fit their place.
int deviceDotPitch(int dotPitch, qreal devicePixelRatio);

// Every dot of the picture as a round lamp, lit or dark, at deviceDotPitch() device pixels apart,
// drawn at the device's own resolution; the image carries devicePixelRatio.
QImage renderDots(const QImage &dots, int dotPitch, qreal devicePixelRatio);
