// SPDX-License-Identifier: MIT
#include "PlainToolTip.h"

#include <QTextDocument>  // Qt::mightBeRichText
#include <QWidget>

QString plainToolTip(const QString &text)
{
    // Texts that do not look like markup are left as they are, so that they are laid out exactly as
    // plain tooltips are.
    if (!Qt::mightBeRichText(text))
        return text;
    // Laid out as a plain tooltip is: on one line, its spaces and line breaks kept.
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(plainToolTip(text));
}
