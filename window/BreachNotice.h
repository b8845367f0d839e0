// SPDX-License-Identifier: MIT
// Tells, beside the bench's window, of the controller's breaches of the contract as they happen:
// each kind once a run, when first seen, with a count that goes on growing. Only a notice, as the
// hang notice is: nothing waits for it, and the window's layout stays as it is. Each is also
// written to standard error when first seen, so that one seen as the bench ends is not lost.
#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

class QLabel;

class BreachNotice : public QDialog
{
    Q_OBJECT

public:
    explicit BreachNotice(QWidget *window);

    // A breach of kind what: message describes the first; total is how many of its kind so far.
    void tell(const QString &what, const QString &message, qint64 total);
    QString text() const;

private:
    QLabel *text_;
    QStringList kinds_;               // in the order first seen
    QHash<QString, QString> first_;   // kind -> the first one's sentence
    QHash<QString, qint64> totals_;
};
