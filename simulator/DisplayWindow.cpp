#include "DisplayWindow.h"

#include "DotMatrix.h"
#include "KeyboardSwitches.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>

namespace {

const QColor solenoidColour(255, 200, 40);
const QColor switchColour(60, 220, 90);
const QColor offLampColour(40, 40, 40);

QList<qint32> makeStripSwitches()
{
    // The cabinet buttons in both numberings, then the playfield switches.
    QList<qint32> switches{-4, -3, -2, -1, 5, 6, 7, 8};
    for (qint32 number = 11; switches.size() < stripLamps; ++number)
        switches << number;
    return switches;
}

}  // namespace

DisplayWindow::DisplayWindow(SwitchHandler onSwitch) : onSwitch_(std::move(onSwitch))
{
    setObjectName(QStringLiteral("SimulatorDisplay"));
    // Starting a game from the bench must not take the keyboard away from the bench.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::ClickFocus);
    applySettings(settings_);
}

const QList<qint32> &DisplayWindow::stripSwitches()
{
    static const QList<qint32> switches = makeStripSwitches();
    return switches;
}

void DisplayWindow::applySettings(const SimulatorSettings &settings)
{
    settings_ = settings;
    if (!settings_.keyboardEnabled)
        releaseHeldSwitches();
    applyDecorations(settings_.titleShown);
    layout_ = displayLayout(settings_);
    setFixedSize(layout_.size);
    move(settings_.windowX, settings_.windowY);
    update();
}

void DisplayWindow::applyDecorations(bool titleShown)
{
    const Qt::WindowFlags flags = titleShown ? Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                                                   | Qt::WindowCloseButtonHint
                                             : Qt::Window | Qt::FramelessWindowHint;
    if (windowFlags() == flags)
        return;
    // Changing the flags hides a window; a visible display stays visible.
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible)
        show();
}

void DisplayWindow::setContent(const DisplayContent &content)
{
    content_ = content;
    setWindowTitle(QStringLiteral("Kaleidon Simulator: %1").arg(content_.gameName));
    const QString score = QLocale::c().toString(content_.machine.score).replace(QLatin1Char(','), QLatin1Char('.'));
    dots_ = dotMatrixText({content_.gameName.toUpper(),
                           content_.paused ? QStringLiteral("- PAUSED -") : content_.infoLine,
                           QStringLiteral("SCORE %1").arg(score)});
    update();
}

void DisplayWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(16, 16, 16));
    if (layout_.frameWidth > 0) {
        painter.setPen(QPen(QColor(150, 150, 150), layout_.frameWidth));
        const int half = layout_.frameWidth / 2;
        painter.drawRect(rect().adjusted(half, half, -half - 1, -half - 1));
    }
    if (dots_.isNull())
        dots_ = dotMatrixText({});
    drawDots(painter, dots_, layout_.dots, layout_.dotPitch);
    if (!layout_.strip.isEmpty())
        drawStrip(painter);
}

void DisplayWindow::drawStrip(QPainter &painter) const
{
    const int cell = layout_.strip.width() / stripLamps;
    const int lamp = cell * 2 / 3;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto drawRow = [&](int row, const QColor &on, auto isOn) {
        for (int i = 0; i < stripLamps; ++i) {
            const QRect lampArea(layout_.strip.left() + i * cell + (cell - lamp) / 2,
                                 layout_.strip.top() + row * cell + (cell - lamp) / 2, lamp, lamp);
            painter.setBrush(isOn(i) ? on : offLampColour);
            painter.drawEllipse(lampArea);
        }
    };
    // First row: solenoids 1 to 32. Second row: the switches of stripSwitches().
    drawRow(0, solenoidColour, [this](int i) { return content_.machine.activeSolenoids.contains(i + 1); });
    drawRow(1, switchColour, [this](int i) { return content_.closedSwitches.contains(stripSwitches().at(i)); });
}

void DisplayWindow::keyPressEvent(QKeyEvent *event)
{
    const std::optional<qint32> number = settings_.keyboardEnabled
                                             ? switchForKey(event->key(), settings_.buttonNumbering)
                                             : std::nullopt;
    if (!number) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || heldSwitches_.contains(event->key()))
        return;
    heldSwitches_.insert(event->key(), *number);
    onSwitch_(*number, 1);
}

void DisplayWindow::keyReleaseEvent(QKeyEvent *event)
{
    // The key opens the switch it closed, even if the numbering changed while it was down.
    if (event->isAutoRepeat() || !heldSwitches_.contains(event->key())) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    onSwitch_(heldSwitches_.take(event->key()), 0);
}

void DisplayWindow::focusOutEvent(QFocusEvent *event)
{
    // A key released elsewhere never reaches this window: open what it still holds closed.
    releaseHeldSwitches();
    QWidget::focusOutEvent(event);
}

void DisplayWindow::releaseHeldSwitches()
{
    const QHash<int, qint32> held = std::exchange(heldSwitches_, {});
    for (const qint32 number : held)
        onSwitch_(number, 0);
}
