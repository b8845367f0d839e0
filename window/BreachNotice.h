// SPDX-License-Identifier: MIT
// Tells, beside the bench's window, of the controller's breaches of the contract as they happen:
// each kind once a run, when first seen, with a count that goes on growing. Each is also written
// to standard error when first seen, so that one seen as the bench ends is not lost.
#pragma once

#include "SideNotice.h"

#include <QHash>
#include <QStringList>

class BreachNotice : public SideNotice
{
    Q_OBJECT

public:
    explicit BreachNotice(QWidget *window);

    // A breach of kind what: message describes the first; total is how many of its kind so far.
    void tell(const QString &what, const QString &message, qint64 total);

private:
    QString composed() const;

    QStringList kinds_;               // in the order first seen
    QHash<QString, QString> first_;   // kind -> the first one's sentence
    QHash<QString, qint64> totals_;
};
