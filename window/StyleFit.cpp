// SPDX-License-Identifier: MIT
#include "StyleFit.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

namespace {

// Tall and deep letters: what shows them whole shows any text whole.
const QString probeText = QStringLiteral("\u00c1gjy|");
constexpr int checkBoxSpacing = 16;  // between the tops of two check boxes, one above the other
constexpr int indicatorGap = 2;
constexpr int narrowFrame = 1;       // above and below a field's text, when the style's is too wide

// The application's style, with a narrower frame round a field's text and an indicator no taller
// than fits.
class FittedStyle : public QProxyStyle
{
public:
    FittedStyle(QStyle *base, int indicator) : QProxyStyle(base), indicator_(indicator) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return std::min(value, indicator_);
        return value;
    }

    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override
    {
        const QRect rect = QProxyStyle::subElementRect(element, option, widget);
        if (element != SE_LineEditContents)
            return rect;
        // The style's own inset at the sides; only the height is the field's whole, less a line.
        return QRect(rect.left(), option->rect.top() + narrowFrame, rect.width(), option->rect.height() - 2 * narrowFrame);
    }

private:
    int indicator_;
};

// The rows of pixels that text changes in field, drawn as the field draws it.
int inkedRows(QLineEdit &field, const QString &text)
{
    const QString before = field.text();
    field.setText(QString());
    const QImage empty = field.grab().toImage();
    field.setText(text);
    const QImage written = field.grab().toImage();
    field.setText(before);
    int top = written.height(), bottom = -1;
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) {
            if (written.pixel(x, y) != empty.pixel(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                break;
            }
        }
    }
    return bottom < top ? 0 : bottom - top + 1;
}

// A field like field, out of sight, to draw the probe in without touching the field itself.
std::unique_ptr<QLineEdit> probeLike(const QLineEdit &field)
{
    auto probe = std::make_unique<QLineEdit>(field.parentWidget());
    probe->setAttribute(Qt::WA_DontShowOnScreen);
    probe->setStyle(field.style());
    probe->setFont(field.font());
    probe->setReadOnly(field.isReadOnly());
    // As tall as the field; wide enough for the probe's text, which a narrow field would scroll.
    probe->setGeometry(QRect(field.pos(), QSize(std::max(field.width(), 200), field.height())));
    return probe;
}

}  // namespace

bool showsTextWhole(const QLineEdit &field)
{
    const std::unique_ptr<QLineEdit> probe = probeLike(field);
    return inkedRows(*probe, probeText) >= probe->fontMetrics().tightBoundingRect(probeText).height();
}

int indicatorFitting(int spacing)
{
    return spacing - indicatorGap;
}

void fitControlsToStyle(QWidget &window, const QList<QLineEdit *> &fields, const QList<QCheckBox *> &boxes)
{
    const int indicator = indicatorFitting(checkBoxSpacing);
    const bool fieldsCut = !fields.isEmpty() && !showsTextWhole(*fields.first());
    const bool indicatorsTouch = !boxes.isEmpty() && window.style()->pixelMetric(QStyle::PM_IndicatorHeight) > indicator;
    if (!fieldsCut && !indicatorsTouch)
        return;
    QStyle *base = QStyleFactory::create(window.style()->name());
    if (!base)
        return;  // a style of the application's own making: it is left as it draws
    auto *fitted = new FittedStyle(base, indicator);
    fitted->setParent(&window);
    if (fieldsCut) {
        for (QLineEdit *field : fields)
            field->setStyle(fitted);
    }
    if (indicatorsTouch) {
        for (QCheckBox *box : boxes)
            box->setStyle(fitted);
    }
}
