// SPDX-License-Identifier: MIT
#include "DialogNotice.h"

#include "Announcer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

// Lays a hidden strip over the top of the window, which a Showing object puts up for its own
// lifetime. Its constructor sets the text, shows the strip and has the announcer say it; its
// destructor hides it, also when an exception leaves the scope. On xcb the constructor returns
// early and the strip stays hidden.
DialogNotice::DialogNotice(QWidget *window, Announcer &announcer)
    : QFrame(window), text_(new QLabel(this)), announcer_(announcer)
{
    setObjectName(QStringLiteral("DialogNotice"));
    setAccessibleName(QStringLiteral("Controller dialog notice"));
    // Over the selector and the run buttons, which take no input while the dialog is open.
    setGeometry(4, 4, 368, 32);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setForegroundRole(QPalette::ToolTipText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(text_);
    // A child not hidden explicitly would appear together with its window.
    hide();
}

QString DialogNotice::text() const
{
    return text_->text();
}

bool DialogNotice::dialogsStayAboveTheBench()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

DialogNotice::Showing::Showing(DialogNotice &notice, const QString &dialog) : notice_(notice)
{
    if (dialogsStayAboveTheBench())
        return;
    notice_.text_->setText(QStringLiteral("The controller's %1 dialog is open. The bench waits for it to close.").arg(dialog));
    // Siblings created later are stacked above the notice and would cover it.
    notice_.raise();
    notice_.show();
    notice_.announcer_.say(notice_.text());
}

DialogNotice::Showing::~Showing()
{
    notice_.hide();
}
