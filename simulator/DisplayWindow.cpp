// SPDX-License-Identifier: MIT
#include "DisplayWindow.h"

#include "DotMatrix.h"
#include "KeyboardSwitches.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace {

const QColor solenoidColour(255, 200, 40);
const QColor switchColour(60, 220, 90);
const QColor offLampColour(40, 40, 40);
const QColor backgroundColour(16, 16, 16);

QList<qint32> makeStripSwitches()
{
    // The cabinet buttons in both numberings, then the playfield switches.
    QList<qint32> switches{-4, -3, -2, -1, 5, 6, 7, 8};
    for (qint32 number = 11; switches.size() < stripLamps; ++number)
        switches << number;
    return switches;
}

Qt::WindowFlags displayFlags(const SimulatorSettings &settings)
{
    Qt::WindowFlags flags = settings.titleShown ? Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                                                : Qt::Window | Qt::FramelessWindowHint;
    // With its keys off the display has no use for the keyboard, so it never takes it from the bench.
    if (!settings.keyboardEnabled)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool windowSystemPlacesWindows()
{
    return onWayland();
}

QStringList matrixLines(const DisplayContent &content)
{
    if (content.gameName.isEmpty())
        return {};  // no game runs
    const QString score = QLocale::c().toString(content.machine.score).replace(QLatin1Char(','), QLatin1Char('.'));
    return {content.gameName.toUpper(), content.paused ? QStringLiteral("- PAUSED -") : content.infoLine,
            QStringLiteral("SCORE %1").arg(score)};
}

QString titleFor(const QString &gameName)
{
    return gameName.isEmpty() ? QStringLiteral("Kaleidon Simulator") : QStringLiteral("Kaleidon Simulator: %1").arg(gameName);
}

bool sameText(const DisplayContent &a, const DisplayContent &b)
{
    return a.gameName == b.gameName && a.infoLine == b.infoLine && a.paused == b.paused
           && a.machine.score == b.machine.score;
}

bool sameLamps(const DisplayContent &a, const DisplayContent &b)
{
    return a.machine.activeSolenoids == b.machine.activeSolenoids && a.closedSwitches == b.closedSwitches;
}

// The pixel ratio of what is painted on: the screen's, or that of an image the window is
// rendered into.
qreal paintedPixelRatio(const QPainter &painter)
{
    return painter.paintEngine()->paintDevice()->devicePixelRatio();
}

}  // namespace

DisplayWindow::DisplayWindow(SwitchHandler onSwitch) : onSwitch_(std::move(onSwitch))
{
    setObjectName(QStringLiteral("SimulatorDisplay"));
    setWindowTitle(titleFor(QString()));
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

QString DisplayWindow::compositorPlacesNote()
{
    return QStringLiteral("The compositor places this window: the window position settings are kept, "
                          "but cannot move it on Wayland.");
}

bool DisplayWindow::showingTakesTheKeyboard()
{
    return onWayland();
}

void DisplayWindow::showBeforeOtherWindows()
{
    show();
    // Shown means painted and handed to the compositor, which then maps the window in the order
    // it was told: a round trip or two, unless the compositor is stuck.
    const QDeadlineTimer deadline(3000);
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (windowHandle()->isExposed() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(5);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The first frame is drawn as the window is exposed, and sent on with the events after it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DisplayWindow::applySettings(const SimulatorSettings &settings)
{
    settings_ = settings;
    if (!settings_.keyboardEnabled)
        releaseHeldSwitches();
    applyFlags(displayFlags(settings_));
    layout_ = displayLayout(settings_);
    setFixedSize(layout_.size);
    place();
    update();
}

void DisplayWindow::applyFlags(Qt::WindowFlags flags)
{
    // Qt adds flags of its own to those asked for: compared with windowFlags(), every setting
    // would look like a change of flags.
    if (flags == requestedFlags_)
        return;
    requestedFlags_ = flags;
    QWindow *window = windowHandle();
    if (!window) {
        setWindowFlags(flags);
        return;
    }
    // setWindowFlags() would hide the window and show it anew: it flickers, and on Wayland the
    // compositor places it again and gives it the focus. The native window takes the new flags
    // as it stands.
    overrideWindowFlags(flags);
    window->setFlags(flags);
}

void DisplayWindow::place()
{
    if (!windowSystemPlacesWindows()) {
        move(settings_.windowX, settings_.windowY);
        return;
    }
    // The values stay in the settings for a desktop that can use them; this one says so, once.
    if (toolTip().isEmpty()) {
        setToolTip(compositorPlacesNote());
        qWarning().noquote() << compositorPlacesNote();
    }
}

void DisplayWindow::setContent(const DisplayContent &content)
{
    // Called after every tick of the machine: most ticks change nothing that is shown.
    const bool textChanged = !sameText(content, content_) || dots_.isNull();
    const bool lampsChanged = !sameLamps(content, content_);
    if (!textChanged && !lampsChanged)
        return;
    if (content.gameName != content_.gameName)
        setWindowTitle(titleFor(content.gameName));
    content_ = content;
    if (textChanged) {
        dots_ = dotMatrixText(matrixLines(content_));
        matrix_ = QImage();
        update(layout_.dots);
    }
    if (lampsChanged)
        update(layout_.strip);
}

void DisplayWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColour);
    if (layout_.frameWidth > 0) {
        painter.setPen(QPen(QColor(150, 150, 150), layout_.frameWidth));
        const int half = layout_.frameWidth / 2;
        painter.drawRect(rect().adjusted(half, half, -half - 1, -half - 1));
    }
    drawMatrix(painter);
    if (!layout_.strip.isEmpty())
        drawStrip(painter);
}

void DisplayWindow::drawMatrix(QPainter &painter)
{
    if (dots_.isNull())
        dots_ = dotMatrixText({});
    const qreal ratio = paintedPixelRatio(painter);
    if (matrix_.devicePixelRatio() != ratio || matrix_.width() != dots_.width() * deviceDotPitch(layout_.dotPitch, ratio))
        matrix_ = renderDots(dots_, layout_.dotPitch, ratio);
    painter.fillRect(layout_.dots, Qt::black);
    // Centred in its place on whole device pixels, so that it is copied pixel for pixel, never scaled.
    const QRectF area(QPointF(layout_.dots.topLeft()) * ratio, QSizeF(layout_.dots.size()) * ratio);
    const QPointF origin(std::floor(area.left() + (area.width() - matrix_.width()) / 2),
                         std::floor(area.top() + (area.height() - matrix_.height()) / 2));
    painter.drawImage(origin / ratio, matrix_);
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
