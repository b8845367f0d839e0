/*
 * Turns the variant GameList answered with into a list of names plus a list of complaints,
 * deciding by the variant's exact type. An invalid value returns with both lists empty, so no
 * games is not a violation.
 */
#include "GameListShape.h"

namespace {

bool isContainer(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QVariantMap
        || type == QMetaType::QVariantHash || type == QMetaType::QByteArrayList;
}

QString typeName(const QVariant &value)
{
    return value.isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("an invalid value");
}

}  // namespace

GameListReading readGameList(const QVariant &answer)
{
    GameListReading reading;
    if (!answer.isValid())
        return reading;
    const int type = answer.metaType().id();
    if (type == QMetaType::QString) {
        reading.names << answer.toString();
        return reading;
    }
    if (type == QMetaType::QStringList) {
        reading.names = answer.toStringList();
        return reading;
    }
    if (type != QMetaType::QVariantList) {
        reading.violations << QStringLiteral("the answer is a %1, neither a list nor a text").arg(typeName(answer));
        return reading;
    }
    const QVariantList items = answer.toList();
    for (qsizetype index = 0; index < items.size(); ++index) {
        const QVariant &item = items.at(index);
        // The container test is needed because Qt counts a QStringList as convertible to QString.
        // A bad item is noted and the loop goes on, so later names are still read; positions count
        // from 1, so index 0 is reported as item 1.
        if (isContainer(item) || !item.canConvert<QString>())
            reading.violations << QStringLiteral("item %1 is a %2, not a text").arg(index + 1).arg(typeName(item));
        else
            reading.names << item.toString();
    }
    return reading;
}
