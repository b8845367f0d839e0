#include "DotMatrix.h"

#include "DisplayLayout.h"
#include "DotFont.h"

#include <QPainter>
#include <QPixmap>

namespace {

const QColor litColour(255, 140, 20);
const QColor darkColour(48, 24, 8);

QPixmap dotPixmap(const QColor &colour, int dotPitch)
{
    QPixmap dot(dotPitch, dotPitch);
    dot.fill(Qt::black);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal inset = dotPitch > 3 ? 0.6 : 0.25;
    painter.drawEllipse(QRectF(inset, inset, dotPitch - 2 * inset, dotPitch - 2 * inset));
    return dot;
}

}  // namespace

QImage dotMatrixText(const QStringList &lines)
{
    QImage dots(dmdColumns, dmdRows, QImage::Format_Grayscale8);
    dots.fill(0);
    // Three lines of 7-dot glyphs, 3 dark rows apart, each centred; a glyph takes 6 columns.
    constexpr int advance = glyphWidth + 1;
    constexpr int firstTop = (dmdRows - 3 * glyphHeight - 2 * 3) / 2;
    for (int line = 0; line < lines.size() && line < 3; ++line) {
        const QString &text = lines.at(line);
        const int top = firstTop + line * (glyphHeight + 3);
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

void drawDots(QPainter &painter, const QImage &dots, const QRect &area, int dotPitch)
{
    painter.fillRect(area, Qt::black);
    const QPixmap lit = dotPixmap(litColour, dotPitch);
    const QPixmap dark = dotPixmap(darkColour, dotPitch);
    for (int y = 0; y < dots.height(); ++y) {
        const uchar *row = dots.constScanLine(y);
        for (int x = 0; x < dots.width(); ++x)
            painter.drawPixmap(area.left() + x * dotPitch, area.top() + y * dotPitch, row[x] ? lit : dark);
    }
}
