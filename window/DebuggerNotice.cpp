// SPDX-License-Identifier: MIT
#include "DebuggerNotice.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a modeless dialog whose label stays empty until showWaiting() writes the process number
// into it and brings the dialog to the front. The button hides the dialog before it emits
// goOnRequested(), so a directly connected slot finds it already gone.
DebuggerNotice::DebuggerNotice(QWidget *window)
    : QDialog(window, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), text_(new QLabel(this))
{
    setObjectName(QStringLiteral("DebuggerNotice"));
    setWindowTitle(QStringLiteral("KaleidonTest"));
    setAccessibleName(QStringLiteral("Waiting for a debugger"));
    setModal(false);
    // The command is there to be copied into a terminal.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto *goOn = new QPushButton(QStringLiteral("Go on without a debugger"), this);
    goOn->setObjectName(QStringLiteral("GoOnButton"));
    // A push button in a dialog is otherwise an auto-default one, and Enter could press it
    // unintended.
    goOn->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(goOn, 0, Qt::AlignRight);
    connect(goOn, &QPushButton::clicked, this, [this] {
        hide();
        emit goOnRequested();
    });
}

void DebuggerNotice::showWaiting(qint64 pid)
{
    // The one arg() fills both places: for pid 4242 the command reads gdb -p 4242.
    text_->setText(QStringLiteral("The controller's host, process %1, waits for a debugger before it loads the "
                                  "plugin. Attach one with:\n\ngdb -p %1\n\nThe plugin loads once it is attached.")
                       .arg(pid));
    show();
    raise();
}

QString DebuggerNotice::text() const
{
    return text_->text();
}
