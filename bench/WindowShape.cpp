// SPDX-License-Identifier: MIT
#include "WindowShape.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

namespace {

// Casts the control to each known kind in turn; a cast also accepts a subclass, so a specialised
// button is recorded as a plain Button. The kinds handled here must match those createControl
// builds.
ControlShape controlShape(const QWidget &control)
{
    // Fills what every kind has in common. The font is recorded only when it was set on the
    // control itself (WA_SetFont); otherwise it stays empty and the rebuilt control inherits its
    // window's font.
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
    // Only the list's place and state are kept, not its rows, so createControl makes an empty
    // list.
    if (qobject_cast<const QListView *>(&control))
        return shape(ControlShape::List, {});
    if (const auto *field = qobject_cast<const QLineEdit *>(&control))
        return shape(ControlShape::LineEdit, field->text());
    if (const auto *label = qobject_cast<const QLabel *>(&control)) {
        ControlShape framed = shape(ControlShape::Label, label->text());
        framed.frameStyle = label->frameStyle();
        return framed;
    }
    qFatal("the window has a control of a kind the textbook window does not know: %s",
           control.metaObject()->className());
}

// The parent given here owns the new widget. Place, enabled state and font are left to
// buildPlainWindow, being the same work for every kind.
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
        // Has to follow addItems: filling an empty box selects entry 0, and an index set before
        // there are entries would not hold. An index of -1 leaves nothing selected.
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

// Field order is the file format, and operator>> must follow it exactly. The kind goes out as its
// enum number (Button 0, Label 5), so reordering Kind changes what a file means. A flag says
// whether a font follows: without one, the next value is already the check state.
QDataStream &operator<<(QDataStream &out, const ControlShape &control)
{
    out << qint32(control.kind) << control.text << control.geometry << control.enabled << control.font.has_value();
    if (control.font)
        out << *control.font;
    return out << control.checked << control.frameStyle << control.entries << control.currentEntry;
}

// Expects a freshly made control: when the flag says no font follows, control.font is left as it
// was.
QDataStream &operator>>(QDataStream &in, ControlShape &control)
{
    qint32 kind = 0;
    bool hasFont = false;
    in >> kind >> control.text >> control.geometry >> control.enabled >> hasFont;
    control.kind = ControlShape::Kind(kind);
    if (hasFont) {
        QFont font;
        in >> font;
        control.font = font;
    }
    return in >> control.checked >> control.frameStyle >> control.entries >> control.currentEntry;
}

}  // namespace

WindowShape shapeOf(const QWidget &window)
{
    WindowShape shape{window.windowTitle(), window.size(), window.font(), {}};
    for (const QWidget *control : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // isHidden tells of the control itself, so the controls of a window not yet shown still
        // count; isVisible would drop them all.
        if (!control->isHidden())
            shape.controls.push_back(controlShape(*control));
    }
    return shape;
}

void buildPlainWindow(const WindowShape &shape, QWidget &window)
{
    window.setWindowTitle(shape.title);
    window.resize(shape.size);
    window.setFont(shape.font);
    // Builds in recorded order, which keeps the stacking of overlapping controls. No layout is
    // involved, so the recorded geometry stands as set.
    for (const ControlShape &control : shape.controls) {
        QWidget *widget = createControl(control, &window);
        widget->setGeometry(control.geometry);
        widget->setEnabled(control.enabled);
        if (control.font)
            widget->setFont(*control.font);
    }
}

bool writeShape(const WindowShape &shape, const QString &file)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&out);
    // The number of controls goes before them because readShape has no other way to know where
    // they end.
    stream << shape.title << shape.size << shape.font << qint32(shape.controls.size());
    for (const ControlShape &control : shape.controls)
        stream << control;
    return stream.status() == QDataStream::Ok;
}

std::optional<WindowShape> readShape(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream stream(&in);
    WindowShape shape;
    qint32 controls = 0;
    stream >> shape.title >> shape.size >> shape.font >> controls;
    // Stops at the first failed read, so a count larger than the file holds cannot keep it
    // looping. With a count of 6 and data ending inside the fourth control, that fourth is still
    // appended, the loop ends, and the status check below discards the whole shape.
    for (qint32 i = 0; i < controls && stream.status() == QDataStream::Ok; ++i) {
        ControlShape control;
        stream >> control;
        shape.controls.push_back(control);
    }
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    return shape;
}
