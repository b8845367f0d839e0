// SPDX-License-Identifier: MIT
#include "BreachNotice.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

BreachNotice::BreachNotice(QWidget *window)
    : QDialog(window, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      text_(new QLabel(this))
{
    setObjectName(QStringLiteral("BreachNotice"));
    setWindowTitle(QStringLiteral("KaleidonTest"));
    setAccessibleName(QStringLiteral("Contract breaches"));
    setModal(false);
    // It appears while the user works in the window: it takes no focus from it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setWordWrap(true);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

void BreachNotice::tell(const QString &what, const QString &message, qint64 total)
{
    const bool firstOfItsKind = !first_.contains(what);
    if (firstOfItsKind) {
        kinds_ << what;
        first_.insert(what, message);
        std::fprintf(stderr, "kaleidon-test: the controller broke its contract: %s\n", message.toLocal8Bit().constData());
    }
    totals_.insert(what, total);
    text_->setText(text());
    // Told once a kind: a later one of a kind already told only updates the count.
    if (firstOfItsKind) {
        show();
        raise();
    }
}

QString BreachNotice::text() const
{
    QStringList lines{QStringLiteral("The controller broke its contract:")};
    for (const QString &kind : kinds_) {
        const qint64 total = totals_.value(kind);
        lines << QStringLiteral("• %1%2").arg(first_.value(kind),
                                            total > 1 ? QStringLiteral(" (%1 times so far)").arg(total) : QString());
    }
    return lines.join(u'\n');
}
