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
    if (value.typeId() == qMetaTypeId<ForeignValue>())
        return value.value<ForeignValue>().typeName;
    return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("nothing (an invalid QVariant)");
}

// Both ends know the marker by name before any value is read.
const int foreignValueRegistered = qRegisterMetaType<ForeignValue>();

// Whether the channel carries a value of this type as it is: Qt Core's own types that stream,
// which every process of the bench can read back.
bool carriedAsItIs(const QVariant &value)
{
    const QMetaType type = value.metaType();
    return type.id() < QMetaType::FirstGuiType && type.hasRegisteredDataStreamOperators();
}

QVariant foreign(const QVariant &value)
{
    return QVariant::fromValue(ForeignValue{QString::fromLatin1(value.typeName())});
}

// A value inside a list or a map: its own type is what a reader sees of it, so only what the
// channel cannot carry is replaced.
QVariant forTransferWithin(const QVariant &value)
{
    if (!value.isValid())
        return value;
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList items = value.toList();
        for (QVariant &item : items)
            item = forTransferWithin(item);
        return items;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap entries = value.toMap();
        for (QVariant &entry : entries)
            entry = forTransferWithin(entry);
        return entries;
    }
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantHash entries = value.toHash();
        for (QVariant &entry : entries)
            entry = forTransferWithin(entry);
        return entries;
    }
    return carriedAsItIs(value) ? value : foreign(value);
}

// An item of the list: readGameList takes its text when it converts to one.
QVariant itemForTransfer(const QVariant &item)
{
    if (!item.isValid() || carriedAsItIs(item) || isList(item) || isMap(item))
        return forTransferWithin(item);
    return item.canConvert<QString>() ? QVariant(item.toString()) : foreign(item);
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

QDataStream &operator<<(QDataStream &out, const ForeignValue &value)
{
    return out << value.typeName;
}

QDataStream &operator>>(QDataStream &in, ForeignValue &value)
{
    return in >> value.typeName;
}

QVariant gameListForTransfer(const QVariant &games)
{
    if (!games.isValid() || games.typeId() == QMetaType::QString)
        return games;
    if (!isList(games))
        return forTransferWithin(games);
    if (games.typeId() != QMetaType::QVariantList)
        return games;  // texts or byte arrays, which the channel carries
    QVariantList items = games.toList();
    for (QVariant &item : items)
        item = itemForTransfer(item);
    return items;
}
