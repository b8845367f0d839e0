// SPDX-License-Identifier: MIT
#include "SideNotice.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a modeless dialog around one word-wrapped label and a Close button that hides the dialog
// without destroying it, so the next tell() can show the same notice again. Text passes from
// tell() through setText() into the label, and text() reads it back from there.
SideNotice::SideNotice(QWidget *window, const QString &objectName, const QString &accessibleName)
    : QDialog(window, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      text_(new QLabel(this))
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("KaleidonTest"));
    setAccessibleName(accessibleName);
    setModal(false);
    // It appears while the user works in the window: it takes no focus from it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setWordWrap(true);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    // A button in a QDialog is auto-default unless told otherwise, and Enter would then close the
    // notice.
    close->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

void SideNotice::tell(const QString &text)
{
    setText(text);
    show();
    raise();
}

QString SideNotice::text() const
{
    return text_->text();
}

void SideNotice::setText(const QString &text)
{
    text_->setText(text);
}
