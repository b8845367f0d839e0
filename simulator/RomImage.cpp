// SPDX-License-Identifier: MIT
#include "RomImage.h"

namespace {

constexpr int imageSize = 4096;

// FNV-1a: a stable hash of the name (qHash is seeded per process, so it will not do).
quint32 stableHash(const QString &text)
{
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

QByteArray romImage(const QString &fileName)
{
    QByteArray image(imageSize, Qt::Uninitialized);
    quint32 state = stableHash(fileName) | 1u;  // xorshift must not start at zero
    for (char &byte : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return image;
}

quint16 romChecksum(const QByteArray &image)
{
    return qChecksum(QByteArrayView(image));
}
