// SPDX-License-Identifier: MIT
#include "WireValue.h"

#include <QBuffer>
#include <QDataStream>
#include <QtEndian>

namespace wire {

namespace {

constexpr quint32 nullLength = 0xffffffffu;
// The one type of the bench's own that crosses: a game list's item of a type the channel does not
// carry, as its type's name (GameListShape.h). It travels as QDataStream writes a user type: its
// registered name, then its one text.
constexpr QByteArrayView foreignValueName("ForeignValue", sizeof "ForeignValue");  // with its NUL

bool isForeignValue(const QVariant &value)
{
    return value.metaType().name() == QByteArrayView("ForeignValue");
}

// The bytes a value of a fixed-size type takes after its type and null flag, or -1. Floats travel
// as doubles, QDataStream's default precision.
qsizetype fixedSize(int type)
{
    switch (type) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return 1;
    case QMetaType::QChar:
    case QMetaType::Short:
    case QMetaType::UShort:
        return 2;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::QTime:
        return 4;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDate:
    case QMetaType::QSize:
    case QMetaType::QPoint:
        return 8;
    case QMetaType::QRect:
    case QMetaType::QLine:
    case QMetaType::QSizeF:
    case QMetaType::QPointF:
        return 16;
    case QMetaType::QRectF:
    case QMetaType::QLineF:
        return 32;
    default:
        return -1;
    }
}

bool isCarriedType(int type)
{
    switch (type) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return true;
    default:
        return fixedSize(type) >= 0;
    }
}

// Walks the bytes of values as QDataStream (Qt 6.4's format, big-endian) writes them, only to see
// where they end: nothing is allocated, and a count is believed only as far as its items are there.
class Walker
{
public:
    explicit Walker(QByteArrayView bytes) : bytes_(bytes) {}

    qsizetype position() const { return at_; }

    bool value(int depth)
    {
        quint32 type = 0;
        if (!number(type) || !skip(1))  // the type, then the null flag
            return false;
        const qsizetype size = fixedSize(int(type));
        if (size >= 0)
            return skip(size);
        switch (type) {
        case QMetaType::QString:
            return text();
        case QMetaType::QByteArray:
            return byteArray();
        case QMetaType::QStringList:
            return each([this] { return text(); });
        case QMetaType::QByteArrayList:
            return each([this] { return byteArray(); });
        case QMetaType::QVariantList:
            return depth < deepestNesting && each([this, depth] { return value(depth + 1); });
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return depth < deepestNesting && each([this, depth] { return text() && value(depth + 1); });
        case QMetaType::User:
            return named(foreignValueName) && text();
        default:
            return false;
        }
    }

    bool values() { return each([this] { return value(0); }); }
    bool texts() { return each([this] { return text(); }); }

private:
    bool skip(qsizetype count)
    {
        if (bytes_.size() - at_ < count)
            return false;
        at_ += count;
        return true;
    }
    bool number(quint32 &number)
    {
        if (bytes_.size() - at_ < 4)
            return false;
        number = qFromBigEndian<quint32>(bytes_.data() + at_);
        at_ += 4;
        return true;
    }
    bool named(QByteArrayView name)
    {
        quint32 length = 0;
        if (!number(length) || length != quint32(name.size()) || bytes_.size() - at_ < name.size())
            return false;
        const bool same = bytes_.sliced(at_, name.size()) == name;
        at_ += name.size();
        return same;
    }
    bool byteArray()
    {
        quint32 length = 0;
        return number(length) && (length == nullLength || skip(length));
    }
    bool text()
    {
        quint32 length = 0;  // in bytes, two a character
        return number(length) && (length == nullLength || (length % 2 == 0 && skip(length)));
    }
    template <typename Item>
    bool each(Item item)
    {
        quint32 count = 0;
        if (!number(count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            if (!item())
                return false;
        }
        return true;
    }

    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

// The bytes that in has yet to read. Decoders read from a QBuffer over the payload.
QByteArrayView bytesAhead(QDataStream &in)
{
    const auto *buffer = qobject_cast<QBuffer *>(in.device());
    if (!buffer)
        return {};
    return QByteArrayView(buffer->data()).sliced(buffer->pos());
}

template <typename Walk, typename Value>
void readChecked(QDataStream &in, Value &value, Walk walk)
{
    if (in.status() != QDataStream::Ok)
        return;
    Walker walker(bytesAhead(in));
    if (!walk(walker)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    in >> value;
}

std::optional<QVariant> carriedForm(const QVariant &value, int depth);

// A list or map with each item in its carried form.
template <typename Container>
std::optional<QVariant> carriedItems(Container items, int depth)
{
    if (depth >= deepestNesting)
        return std::nullopt;
    for (QVariant &item : items) {
        std::optional<QVariant> carried = carriedForm(item, depth + 1);
        if (!carried)
            return std::nullopt;
        item = std::move(*carried);
    }
    return QVariant(items);
}

std::optional<QVariant> carriedForm(const QVariant &value, int depth)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
        return carriedItems(value.toList(), depth);
    case QMetaType::QVariantMap:
        return carriedItems(value.toMap(), depth);
    case QMetaType::QVariantHash:
        return carriedItems(value.toHash(), depth);
    default:
        if (isCarriedType(value.typeId()) || isForeignValue(value))
            return value;
        if (value.canConvert<QString>())
            return QVariant(value.toString());
        return std::nullopt;
    }
}

}  // namespace

std::optional<QVariant> carriedForm(const QVariant &value)
{
    return carriedForm(value, 0);
}

void readValue(QDataStream &in, QVariant &value)
{
    readChecked(in, value, [](Walker &walker) { return walker.value(0); });
}

void readValues(QDataStream &in, QVariantList &values)
{
    readChecked(in, values, [](Walker &walker) { return walker.values(); });
}

void readTexts(QDataStream &in, QStringList &texts)
{
    readChecked(in, texts, [](Walker &walker) { return walker.texts(); });
}

}  // namespace wire
