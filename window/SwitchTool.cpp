// SPDX-License-Identifier: MIT
#include "SwitchTool.h"

#include "NumberField.h"
#include "NumberText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

QPushButton *actionButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise; Return in the number field
    // would then click one of them.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

SwitchTool::SwitchTool(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SwitchTool"));
    setWindowTitle(QStringLiteral("Switch"));
    setModal(false);
    number_ = new QLineEdit(QStringLiteral("0"), this);
    number_->setObjectName(QStringLiteral("SwitchNumber"));
    number_->setAccessibleName(QStringLiteral("Switch number"));
    // The range ask() reads with too, so the field marks by the same limits that decide whether
    // anything is sent.
    markUnacceptableNumbers(number_, int32Range);
    QPushButton *press = actionButton(this, "SwitchPress", QStringLiteral("Press"));
    QPushButton *release = actionButton(this, "SwitchRelease", QStringLiteral("Release"));
    QPushButton *toggle = actionButton(this, "SwitchToggle", QStringLiteral("Toggle"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {press, release, toggle})
        buttons->addWidget(button);
    // Built on the dialog, the form becomes its layout, and adding the buttons row hands that
    // layout to the form.
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Number"), number_);
    form->addRow(buttons);
    connect(press, &QPushButton::clicked, this, [this] { ask(Action::Press); });
    connect(release, &QPushButton::clicked, this, [this] { ask(Action::Release); });
    connect(toggle, &QPushButton::clicked, this, [this] { ask(Action::Toggle); });
}

// Reads the field at the click, not before: 12 with Toggle emits actionWanted(12, Toggle), and
// 2147483648, one past the largest qint32, emits nothing. The dialog stays open either way.
void SwitchTool::ask(Action action)
{
    // A number that does not fit is marked in its field; nothing is sent for it.
    if (const std::optional<qint32> number = readWholeNumber(number_->text(), int32Range))
        emit actionWanted(*number, action);
}
