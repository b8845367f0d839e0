#include "DotMatrix.h"

#include "DisplayLayout.h"

#include <QFont>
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
    QPainter painter(&dots);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    // Hard-edged glyphs: a dot is lit or it is not.
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const int lineHeight = dmdRows / 3;
    for (int i = 0; i < lines.size() && i < 3; ++i)
        painter.drawText(QRect(0, i * lineHeight, dmdColumns, lineHeight + 1), Qt::AlignCenter, lines.at(i));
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
