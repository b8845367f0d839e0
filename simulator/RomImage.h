// SPDX-License-Identifier: MIT
// The ROM images the simulator carries instead of reading dumps from disk.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The built-in image of one ROM file: 4 KiB generated from the file's name, so every run and
// every machine gets the same bytes.
QByteArray romImage(const QString &fileName);

// The checksum a ROM file is checked against (CRC-16 of the image).
quint16 romChecksum(const QByteArray &image);
