// The dot-matrix display's picture: text set in dots, and the dots drawn as round lamps.
#pragma once

#include <QImage>
#include <QStringList>

class QPainter;
class QRect;

// Sets up to three lines of text, centred, into a 128 x 32 picture of lit (non-zero) and dark
// dots; a line longer than 21 characters is cut at both ends.
QImage dotMatrixText(const QStringList &lines);

// Draws every dot of the picture into area as a round lamp, lit or dark.
void drawDots(QPainter &painter, const QImage &dots, const QRect &area, int dotPitch);
