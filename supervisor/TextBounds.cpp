// SPDX-License-Identifier: MIT
#include "TextBounds.h"

#include "ControllerFailure.h"
#include "WireValue.h"

#include <kaleidon/ControllerError.h>

#include <cstring>

namespace textBounds {

namespace {

// Chooses the results that checkResult() holds to longestPath. A new path getter has to be added
// by hand: the default accepts any other operation silently, and its result would then go
// unmeasured.
bool isPath(Operation operation)
{
    switch (operation) {
    case Operation::RomPath:
    case Operation::NvramPath:
    case Operation::SamplePath:
    case Operation::ConfigPath:
    case Operation::ImagePath:
        return true;
    default:
        return false;
    }
}

// Each check here ends in this throw when its limit is passed. It never returns, so the callers
// need no code for going on after it.
[[noreturn]] void breach(const QString &operation, const QString &what)
{
    // Both texts go in with one arg() call: a "%1" or "%2" inside them, as a quoted description
    // may have, is not taken for a place to fill.
    throw ControllerFailure::Error(ControllerFailure::OversizedText,
                                   QStringLiteral("%1 broke the contract: %2").arg(operation, what));
}

// The characters of the texts in value, one more for each item of a list or a map (and each key):
// what the value costs as text. Only as deep as the channel carries values; nothing is copied
// but the text of a value that only converts to one.
qsizetype textSize(const QVariant &value, int depth = 0);

// For {"ab", "cde"} this gives (1 + 2) + (1 + 3) = 7, and for an empty list 0. Passing depth + 1
// is what lets textSize() stop.
template <typename Items>
qsizetype itemsSize(const Items &items, int depth)
{
    qsizetype size = 0;
    for (const QVariant &item : items)
        size += 1 + textSize(item, depth + 1);
    return size;
}

// A map's or a hash's keys and values.
template <typename Entries>
qsizetype entriesSize(const Entries &entries, int depth)
{
    // The key iterators visit the keys in place, where keys() would build a list of them.
    qsizetype keys = 0;
    for (auto key = entries.keyBegin(); key != entries.keyEnd(); ++key)
        keys += key->size();
    // Iterating a map or hash yields its values, so the one for each entry is added here: {"id":
    // "abc"} costs 2 + (1 + 3) = 6.
    return keys + itemsSize(entries, depth);
}

// The casts below are valid only because each case has matched the exact stored type; a new case
// must cast to the type it names.
qsizetype textSize(const QVariant &value, int depth)
{
    // Ends the recursion however deeply the value is nested. A value exactly at the limit is still
    // measured; one below it adds nothing beyond the 1 its container counts.
    if (depth > wire::deepestNesting)
        return 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->size();
    // Counted in bytes, so UTF-8 text outside ASCII costs more here than as a QString.
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->size();
    // Its items are plain QStrings, not QVariants, so itemsSize() does not fit; the cost is
    // counted the same way.
    case QMetaType::QStringList: {
        qsizetype size = 0;
        for (const QString &text : *static_cast<const QStringList *>(value.constData()))
            size += 1 + text.size();
        return size;
    }
    case QMetaType::QVariantList:
        return itemsSize(*static_cast<const QVariantList *>(value.constData()), depth);
    case QMetaType::QVariantMap:
        return entriesSize(*static_cast<const QVariantMap *>(value.constData()), depth);
    case QMetaType::QVariantHash:
        return entriesSize(*static_cast<const QVariantHash *>(value.constData()), depth);
    default:
        // The number 1234 costs 4, its digits; a value with no text form costs 0.
        return value.canConvert<QString>() ? value.toString().size() : 0;
    }
}

// item counts from 1, for the message. A name of exactly longestGameName characters passes.
void checkGameName(qsizetype item, qsizetype size)
{
    if (size > longestGameName)
        breach(QStringLiteral("GameList"),
               QStringLiteral("item %1 of its list is a game name of %2 characters, and a game name may have at most "
                              "%3.")
                   .arg(item).arg(size).arg(longestGameName));
}

// The total comes first, so a list that breaks both limits is reported for its total size, before
// its names are looked at one by one.
void checkGameList(const QVariant &games)
{
    if (const qsizetype size = textSize(games); size > longestGameList)
        breach(QStringLiteral("GameList"),
               QStringLiteral("it returned a game list of %1 characters (its names' characters, one more for each "
                              "name), and a game list may have at most %2.")
                   .arg(size).arg(longestGameList));
    // Read in place: the list is not copied to be measured.
    switch (games.typeId()) {
    // A lone text counts as a list of one name.
    case QMetaType::QString:
        checkGameName(1, textSize(games));
        break;
    case QMetaType::QStringList: {
        const auto &names = *static_cast<const QStringList *>(games.constData());
        for (qsizetype i = 0; i < names.size(); ++i)
            checkGameName(i + 1, names.at(i).size());
        break;
    }
    case QMetaType::QVariantList: {
        const auto &items = *static_cast<const QVariantList *>(games.constData());
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Other items are measured by their text form, so a number counts as a name as long as
            // its digits.
            const int type = items.at(i).typeId();
            // A list or a map is no name at all: the game list's reader says so.
            if (type != QMetaType::QVariantList && type != QMetaType::QVariantMap && type != QMetaType::QVariantHash)
                checkGameName(i + 1, textSize(items.at(i)));
        }
        break;
    }
    // Any other type has only had its total size checked.
    default:
        break;
    }
}

}  // namespace

// Returns quietly when the result is within its limit and throws otherwise. Results of other
// operations are not measured.
void checkResult(Operation operation, const QVariant &result)
{
    if (isPath(operation)) {
        if (const qsizetype size = textSize(result); size > longestPath)
            breach(operationName(operation),
                   QStringLiteral("it returned a path of %1 characters, and a path may have at most %2.")
                       .arg(size).arg(longestPath));
    } else if (operation == Operation::GameList) {
        checkGameList(result);
    }
}

// Only the description's length is judged, never the code. Returning means the failure itself
// keeps within the contract and is still the caller's to handle.
void checkFailure(const QString &operation, const kaleidon::ControllerError &failure)
{
    const QString &description = failure.description();
    if (description.size() <= longestErrorText)
        return;
    // Enough to recognise the text by, without the error carrying the oversized description along.
    constexpr qsizetype shownStart = 80;
    // The description is filled in last, so a "%1" in it cannot be replaced by a later arg().
    breach(operation, QStringLiteral("it failed with code %1 and a description of %2 characters, and an error text "
                                     "may have at most %3. The description begins: %4…")
                          .arg(failure.code())
                          .arg(description.size())
                          .arg(longestErrorText)
                          .arg(description.left(shownStart)));
}

// text must be a terminated string and not null, since strlen() reads it up to its end. It is not
// decoded, so the limit applies to bytes here and to characters in checkFailure().
void checkThrownText(const QString &operation, const QString &type, const char *text)
{
    const std::size_t size = std::strlen(text);
    if (size <= std::size_t(longestErrorText))
        return;
    // Gives the type and size only; the text itself is not quoted.
    breach(operation, QStringLiteral("it threw %1 with a text of %2 bytes, and an error text may have at most %3.")
                          .arg(type)
                          .arg(size)
                          .arg(longestErrorText));
}

}  // namespace textBounds
