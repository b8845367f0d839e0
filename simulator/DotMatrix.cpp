// SPDX-License-Identifier: MIT
#include "DotMatrix.h"

#include "DisplayLayout.h"
#include "DotFont.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns text into a lamp picture in two passes that share no state. dotMatrixText sets glyphs into
// a greyscale image with one pixel per dot, and renderDots replaces each pixel with a square tile
// whose side comes from deviceDotPitch. The two tiles are painted once per call and then copied;
// only zero or non-zero matters in the dot image.
const QColor litColour(255, 140, 20);
const QColor darkColour(48, 24, 8);

// One lamp, pitch device pixels square, on black.
QImage lampImage(const QColor &colour, int pitch)
{
    QImage lamp(pitch, pitch, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the antialiased rim blends with what lies beneath
    // it.
    lamp.fill(Qt::black);
    QPainter painter(&lamp);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // At pitch 1 the smaller inset leaves a lamp 0.5 wide, where 0.6 would make the width
    // negative.
    const qreal inset = pitch > 3 ? 0.6 : 0.25;
    painter.drawEllipse(QRectF(inset, inset, pitch - 2 * inset, pitch - 2 * inset));
    return lamp;
}

}  // namespace

QImage dotMatrixText(const QStringList &lines)
{
    QImage dots(dmdColumns, dmdRows, QImage::Format_Grayscale8);
    dots.fill(0);
    // Three lines of 7-dot glyphs, 3 dark rows apart, each centred; a glyph takes 6 columns.
    constexpr int advance = glyphWidth + 1;
    // With 32 rows this is (32 - 21 - 6) / 2 = 2, so the lines start at rows 2, 12 and 22.
    constexpr int firstTop = (dmdRows - 3 * glyphHeight - 2 * 3) / 2;
    for (int line = 0; line < lines.size() && line < 3; ++line) {
        const QString &text = lines.at(line);
        const int top = firstTop + line * (glyphHeight + 3);
        // The gap after the last glyph is not counted: 21 characters take 125 columns and start at
        // 1. 22 take 131 and start at -1, so the test on x below drops the outer dots.
        const int left = (dmdColumns - (int(text.size()) * advance - 1)) / 2;
        for (int i = 0; i < text.size(); ++i) {
            for (int row = 0; row < glyphHeight; ++row) {
                for (int column = 0; column < glyphWidth; ++column) {
                    const int x = left + i * advance + column;
                    if (x >= 0 && x < dmdColumns && glyphDot(text.at(i), column, row))
                        dots.scanLine(top + row)[x] = 255;
                }
            }
        }
    }
    return dots;
}

int deviceDotPitch(int dotPitch, qreal devicePixelRatio)
{
    // The small epsilon keeps 3 x 1.1 (3.3000000000000003) from becoming less than 3.
    return std::max(1, int(std::floor(dotPitch * devicePixelRatio + 1e-9)));
}

QImage renderDots(const QImage &dots, int dotPitch, qreal devicePixelRatio)
{
    const int pitch = deviceDotPitch(dotPitch, devicePixelRatio);
    const QImage lit = lampImage(litColour, pitch);
    const QImage dark = lampImage(darkColour, pitch);
    // Needs no fill, because the tiles cover every pixel.
    QImage picture(dots.width() * pitch, dots.height() * pitch, QImage::Format_RGB32);
    // Each lamp is copied row by row: 4,096 copies of a few bytes, no painter needed.
    const qsizetype lampRowBytes = qsizetype(pitch) * 4;
    for (int y = 0; y < dots.height(); ++y) {
        const uchar *row = dots.constScanLine(y);
        for (int x = 0; x < dots.width(); ++x) {
            const QImage &lamp = row[x] ? lit : dark;
            for (int line = 0; line < pitch; ++line)
                std::memcpy(picture.scanLine(y * pitch + line) + x * lampRowBytes, lamp.constScanLine(line), lampRowBytes);
        }
    }
    // With this ratio, 128 dots of 4 device pixels at 1.5x measure about 341 logical pixels, not
    // 512.
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}
