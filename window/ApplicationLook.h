// SPDX-License-Identifier: MIT
// The look of the whole application: its style, style sheet, palette, font, layout direction and
// default locale. A controller in the bench's own process shares the application and may set them
// for its own windows, as it would in a process of its own; the bench's window keeps its look
// by putting the application's back.
#pragma once

#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QString>
#include <QStringList>

class ApplicationLook
{
public:
    ApplicationLook();  // the application's look as it is now

    // Puts back what has changed since, and names it ("style sheet", "palette", ...), in that
    // order; empty when nothing has.
    QStringList putBack() const;

private:
    QString styleName_;
    QString styleSheet_;
    QPalette palette_;
    QFont font_;
    Qt::LayoutDirection direction_;
    QLocale locale_;
};
