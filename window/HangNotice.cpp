// SPDX-License-Identifier: MIT
#include "HangNotice.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a modeless dialog that tells how long an operation has lasted and can be updated while it
// is open. showWaiting() keeps the whole seconds in seconds_, and the button hides the dialog and
// emits that same number, so the receiver gets the wait the user last saw.
HangNotice::HangNotice(QWidget *window)
    : QDialog(window, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), text_(new QLabel(this))
{
    setObjectName(QStringLiteral("HangNotice"));
    setWindowTitle(QStringLiteral("KaleidonTest"));
    setAccessibleName(QStringLiteral("Waiting for the controller"));
    // Only a notice: the bench's window stays as it is, and nothing waits for an answer here.
    setModal(false);
    auto *end = new QPushButton(QStringLiteral("End controller"), this);
    end->setObjectName(QStringLiteral("EndControllerButton"));
    end->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(end, 0, Qt::AlignRight);
    connect(end, &QPushButton::clicked, this, [this] {
        hide();
        emit endRequested(seconds_);
    });
}

void HangNotice::showWaiting(const QString &operation, qint64 milliseconds)
{
    // Integer division drops the rest: 7900 ms counts as 7 s.
    seconds_ = milliseconds / 1000;
    text_->setText(QStringLiteral("The controller has not returned from %1 for %2 s.\n"
                                  "End it to go on; the bench then treats it as a crash.")
                       .arg(operation)
                       .arg(seconds_));
    // Updates to a visible notice change only its text, without raising it again each time.
    if (!isVisible()) {
        show();
        raise();
    }
}
