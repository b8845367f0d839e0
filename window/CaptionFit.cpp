// SPDX-License-Identifier: MIT
#include "CaptionFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace {

// Liberation Sans (fonts-liberation, a dependency of the package) fits every caption at this
// size; DejaVu Sans, the desktop's default, clips "Window Pos X" and "<Default>".
const QString fittingFamily = QStringLiteral("Liberation Sans");
constexpr qreal layoutPoints = 8.0;
constexpr qreal smallestPoints = 6.0;
// Halves are exact in binary, so repeated subtraction from 8 lands on 6 exactly, after four steps.
constexpr qreal shrinkStep = 0.5;

bool fits(const QWidget &widget, const QString &caption, const QFont &font)
{
    const QSize needed = captionSize(caption, font);
    const QRect room = captionRoom(widget);
    return needed.width() <= room.width() && needed.height() <= room.height();
}

}  // namespace

QFont captionFont(QFont font)
{
    if (QFontDatabase::families().contains(fittingFamily))
        font.setFamily(fittingFamily);
    // Only a larger size is lowered. A font sized in pixels reports -1 here and passes through
    // unchanged.
    if (font.pointSizeF() > layoutPoints)
        font.setPointSizeF(layoutPoints);
    return font;
}

// The style is asked for the room because frames and indicators differ between styles. The result
// is in widget's own coordinates.
QRect captionRoom(const QWidget &widget)
{
    const QStyle *style = widget.style();
    if (const auto *box = qobject_cast<const QCheckBox *>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    }
    if (const auto *button = qobject_cast<const QPushButton *>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (const auto *list = qobject_cast<const QComboBox *>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        // The style's edit field depends on these two flags, which initFrom does not set.
        option.editable = list->isEditable();
        option.frame = list->hasFrame();
        return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    }
    if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
        // An unset indent is -1 and counts as 0. With margin 2 and indent 3, each side loses 5
        // pixels, top and bottom 2.
        const int inset = label->margin() + std::max(label->indent(), 0);
        return label->contentsRect().adjusted(inset, label->margin(), -inset, -label->margin());
    }
    return widget.rect();
}

QSize captionSize(const QString &caption, const QFont &font)
{
    // Measured as one line: the height is the font's, whatever the caption.
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(caption), metrics.height()};
}

void fitCaption(QWidget &widget, const QString &caption)
{
    QFont font = widget.font();
    if (font.pointSizeF() <= 0)
        return;  // sized in pixels by the desktop: left as it is
    // The size never falls below the smallest: 8.3 stops at 6.3, as 5.8 would be too small. The
    // caption may still not fit then.
    while (!fits(widget, caption, font) && font.pointSizeF() - shrinkStep >= smallestPoints)
        font.setPointSizeF(font.pointSizeF() - shrinkStep);
    // Setting a font, even an equal one, would stop the widget inheriting its parent's, so an
    // unchanged one is not set.
    if (font != widget.font())
        widget.setFont(font);
}
