// SPDX-License-Identifier: MIT
#include "BreachNotice.h"

#include <cstdio>

// Keeps the first message and latest total of each kind of breach and rebuilds the whole notice
// from them, so tell() stores both before it calls composed().
BreachNotice::BreachNotice(QWidget *window)
    : SideNotice(window, QStringLiteral("BreachNotice"), QStringLiteral("Contract breaches"))
{
}

void BreachNotice::tell(const QString &what, const QString &message, qint64 total)
{
    const bool firstOfItsKind = !first_.contains(what);
    if (firstOfItsKind) {
        kinds_ << what;
        first_.insert(what, message);
        std::fprintf(stderr, "kaleidon-test: the controller broke its contract: %s\n", message.toLocal8Bit().constData());
    }
    // The caller's total is already a running count, so it replaces the stored one.
    totals_.insert(what, total);
    // Told once a kind: a later one of a kind already told only updates the count.
    if (firstOfItsKind)
        SideNotice::tell(composed());
    else
        setText(composed());
}

QString BreachNotice::composed() const
{
    QStringList lines{QStringLiteral("The controller broke its contract:")};
    for (const QString &kind : kinds_) {
        const qint64 total = totals_.value(kind);
        // Both arguments are filled in at once, so a "%2" inside a breach's message stays as it
        // is. A total of 3 appends " (3 times so far)", a total of 1 nothing.
        lines << QStringLiteral("• %1%2").arg(first_.value(kind),
                                            total > 1 ? QStringLiteral(" (%1 times so far)").arg(total) : QString());
    }
    return lines.join(u'\n');
}
