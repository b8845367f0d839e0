// SPDX-License-Identifier: MIT
#include "ApplicationLook.h"

#include <QApplication>
#include <QStyle>

ApplicationLook::ApplicationLook()
    : styleName_(QApplication::style()->name()), styleSheet_(qApp->styleSheet()),
      palette_(QApplication::palette()), font_(QApplication::font()),
      direction_(QGuiApplication::layoutDirection())
{
}

QStringList ApplicationLook::putBack() const
{
    QStringList changed;
    const bool sheetChanged = qApp->styleSheet() != styleSheet_;
    // The font and palette before the style sheet goes: widgets the sheet styled take the
    // application's as it is then.
    if (QApplication::font() != font_) {
        QApplication::setFont(font_);
        changed << QStringLiteral("font");
    }
    if (sheetChanged) {
        qApp->setStyleSheet(styleSheet_);
        changed.prepend(QStringLiteral("style sheet"));
    }
    if (QApplication::style()->name().compare(styleName_, Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(styleName_);
        changed << QStringLiteral("style");
    }
    // After the style, which brings a palette of its own.
    if (QApplication::palette() != palette_) {
        QApplication::setPalette(palette_);
        changed << QStringLiteral("palette");
    }
    if (QGuiApplication::layoutDirection() != direction_) {
        QGuiApplication::setLayoutDirection(direction_);
        changed << QStringLiteral("layout direction");
    }
    if (QLocale() != locale_) {
        QLocale::setDefault(locale_);
        changed << QStringLiteral("default locale");
    }
    return changed;
}
