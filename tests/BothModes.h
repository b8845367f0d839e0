// SPDX-License-Identifier: MIT
// The data of a test that runs once with the controller in its host and once in the bench.
#pragma once

#include <QTest>

inline void addBothModes()
{
    QTest::addColumn<bool>("isolated");
    QTest::newRow("isolated") << true;
    QTest::newRow("in-process") << false;
}
