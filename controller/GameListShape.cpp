// SPDX-License-Identifier: MIT
#include "GameListShape.h"

namespace {

bool isList(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList:
        return true;
    default:
        return false;
    }
}

bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash;
}

QString typeOf(const QVariant &value)
{
    return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("nothing (an invalid QVariant)");
}

}  // namespace

GameListShape readGameList(const QVariant &games)
{
    GameListShape shape;
    if (!games.isValid())
        return shape;
    if (games.typeId() == QMetaType::QString) {
        shape.names << games.toString();
        return shape;
    }
    if (!isList(games)) {
        shape.violations << QStringLiteral("It returned %1, which is neither a list nor a text; no games were taken "
                                           "from it.").arg(typeOf(games));
        return shape;
    }
    const QVariantList items = games.toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QVariant &item = items.at(i);
        if (!item.isValid() || isList(item) || isMap(item) || !item.canConvert<QString>())
            shape.violations << QStringLiteral("Item %1 of its list is %2, not a text; it was left out.")
                                    .arg(i + 1).arg(typeOf(item));
        else
            shape.names << item.toString();
    }
    return shape;
}
