// SPDX-License-Identifier: MIT
// Start-up: how long the bench's window takes, from construction to its first paint on screen
// with the simulated controller loaded, against two windows shown the same way in the same run:
// a bare Qt window of the same size, and the textbook window (plain Qt widgets, no controller:
// the controls the loaded window shows, with the same texts, entries, states and fonts at the
// same places). Prints; asserts nothing.
//
//   startup [rounds]        (default 15 rounds; run under an X server)
#include "ControllerFacility.h"
#include "CountArgument.h"
#include "BenchWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Runs the event loop until the widget has been painted; the elapsed milliseconds since timer.
// A window paints itself before its children, in the same pass, so its own paint event is the
// sign that the whole window is on its way to the screen.
double waitUntilPainted(QWidget &widget, const QElapsedTimer &timer)
{
    struct PaintWatch : QObject
    {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    } watch;
    widget.installEventFilter(&watch);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    widget.removeEventFilter(&watch);
    return elapsed;
}

double showBareWindow()
{
    QElapsedTimer timer;
    timer.start();
    QWidget window;
    window.resize(376, 476);
    window.show();
    return waitUntilPainted(window, timer);
}

// One control of the bench's window as a plain Qt widget would show it.
struct ControlShape
{
    enum Kind { Button, CheckBox, ComboBox, List, LineEdit, Label };
    Kind kind;
    QString text;
    QRect geometry;
    bool enabled;
    std::optional<QFont> font{};  // a font of its own, where the window gave it one
    bool checked = false;       // a check box's state
    int frameStyle = 0;         // a label's frame
    QStringList entries{};      // a drop-down list's entries
    int currentEntry = -1;      // and the one it shows
};

struct WindowShape
{
    QString title;
    QSize size;
    QFont font;
    std::vector<ControlShape> controls;
};

ControlShape shapeOf(const QWidget &control)
{
    const auto shape = [&control](ControlShape::Kind kind, const QString &text) {
        ControlShape plain{kind, text, control.geometry(), control.isEnabled()};
        if (control.testAttribute(Qt::WA_SetFont))
            plain.font = control.font();
        return plain;
    };
    if (const auto *button = qobject_cast<const QPushButton *>(&control))
        return shape(ControlShape::Button, button->text());
    if (const auto *box = qobject_cast<const QCheckBox *>(&control)) {
        ControlShape checkBox = shape(ControlShape::CheckBox, box->text());
        checkBox.checked = box->isChecked();
        return checkBox;
    }
    if (const auto *list = qobject_cast<const QComboBox *>(&control)) {
        ControlShape dropDown = shape(ControlShape::ComboBox, {});
        for (int i = 0; i < list->count(); ++i)
            dropDown.entries << list->itemText(i);
        dropDown.currentEntry = list->currentIndex();
        return dropDown;
    }
    if (qobject_cast<const QListView *>(&control))
        return shape(ControlShape::List, {});
    if (const auto *field = qobject_cast<const QLineEdit *>(&control))
        return shape(ControlShape::LineEdit, field->text());
    if (const auto *label = qobject_cast<const QLabel *>(&control)) {
        ControlShape framed = shape(ControlShape::Label, label->text());
        framed.frameStyle = label->frameStyle();
        return framed;
    }
    qFatal("startup: the window has a control of a kind the textbook window does not know: %s",
           control.metaObject()->className());
}

// The bench's window as it is first shown, loaded, read from the window itself so that the
// textbook window stays its twin whatever the window's layout becomes. A control the window
// keeps hidden is not drawn, so the textbook window has none in its place.
WindowShape benchWindowShape()
{
    ControllerFacility facility;
    BenchWindow window(facility);
    if (!window.load())
        qFatal("startup: the bench could not load its controller");
    WindowShape shape{window.windowTitle(), window.size(), window.font(), {}};
    for (const QWidget *control : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->isHidden())
            shape.controls.push_back(shapeOf(*control));
    }
    return shape;
}

QWidget *createControl(const ControlShape &shape, QWidget *parent)
{
    switch (shape.kind) {
    case ControlShape::Button:
        return new QPushButton(shape.text, parent);
    case ControlShape::CheckBox: {
        auto *box = new QCheckBox(shape.text, parent);
        box->setChecked(shape.checked);
        return box;
    }
    case ControlShape::ComboBox: {
        auto *list = new QComboBox(parent);
        list->addItems(shape.entries);
        list->setCurrentIndex(shape.currentEntry);
        return list;
    }
    case ControlShape::List:
        return new QListWidget(parent);
    case ControlShape::LineEdit:
        return new QLineEdit(shape.text, parent);
    case ControlShape::Label: {
        auto *label = new QLabel(shape.text, parent);
        label->setFrameStyle(shape.frameStyle);
        return label;
    }
    }
    return nullptr;
}

double showTextbookWindow(const WindowShape &shape)
{
    QElapsedTimer timer;
    timer.start();
    QWidget window;
    window.setWindowTitle(shape.title);
    window.resize(shape.size);
    window.setFont(shape.font);
    for (const ControlShape &control : shape.controls) {
        QWidget *widget = createControl(control, &window);
        widget->setGeometry(control.geometry);
        widget->setEnabled(control.enabled);
        if (control.font)
            widget->setFont(*control.font);
    }
    window.show();
    return waitUntilPainted(window, timer);
}

double showBench()
{
    QElapsedTimer timer;
    timer.start();
    ControllerFacility facility;
    BenchWindow window(facility);
    if (!window.load()) {
        std::fprintf(stderr, "startup: the bench could not load its controller\n");
        std::exit(1);
    }
    window.show();
    return waitUntilPainted(window, timer);
}

// Lets the window system finish with the last window before the next round starts.
void settle()
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Variant
{
    const char *name;
    std::function<double()> show;
    std::vector<double> samples;

    void report() const
    {
        std::printf("startup variant=%s rounds=%zu first_ms=%.2f median_ms=%.2f\n", name, samples.size(),
                    samples.front(), median(samples));
    }
};

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rounds = countArgument(argc, argv, 15);
    const WindowShape shape = benchWindowShape();
    std::array<Variant, 3> variants{{
        {"bare", showBareWindow, {}},
        {"textbook", [&shape] { return showTextbookWindow(shape); }, {}},
        {"bench", showBench, {}},
    }};
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with the next variant, so none always pays for another's leftovers.
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
            Variant &variant = variants[(std::size_t(round) + turn) % variants.size()];
            variant.samples.push_back(variant.show());
            settle();
        }
    }
    for (const Variant &variant : variants)
        variant.report();
    const double bench = median(variants[2].samples);
    std::printf("startup ratio controls=%zu bench_over_bare=%.2f bench_over_textbook=%.2f "
                "(target: at most 1.10 times textbook)\n",
                shape.controls.size(), bench / median(variants[0].samples), bench / median(variants[1].samples));
    return 0;
}
