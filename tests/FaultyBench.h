// SPDX-License-Identifier: MIT
// The bench's real window on the faulty plugin (tests/plugins/FaultyPlugin.cpp), for the tests of a
// controller that misbehaves or takes its time.
#pragma once

#include "BenchWindow.h"
#include "ControllerFacility.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// The bench's window on the faulty plugin, the fault picked through KALEIDON_FAULT, every call the
// controller hears appended to a file.
class FaultyBench
{
public:
    // adjust: changes to the options the window is built with.
    FaultyBench(const QString &fault, bool isolated, const std::function<void(SupervisorOptions &)> &adjust = {})
        : environment_(fault, scratch_.filePath(u"calls.txt"_qs)), window_(facility_, optionsFor(isolated, adjust))
    {
    }

    bool open()
    {
        if (!window_.load())
            return false;
        window_.show();
        window_.activateWindow();
        return QTest::qWaitForWindowActive(&window_);
    }
    void clearFault() { qunsetenv("KALEIDON_FAULT"); }
    BenchWindow &window() { return window_; }
    template <typename Widget = QWidget>
    Widget *control(const char *name) { return window_.findChild<Widget *>(QLatin1String(name)); }
    void click(const char *name) { QTest::mouseClick(control(name), Qt::LeftButton); }
    // Every line of the controller's recording: the calls it heard, in order, and its notes.
    QStringList recorded() const
    {
        QFile file(scratch_.filePath(u"calls.txt"_qs));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    // Every call the controller heard, in order, by name only.
    QStringList calls() const
    {
        QStringList names;
        for (const QString &line : recorded())
            names << line.section(u'(', 0, 0);
        return names;
    }
    QStringList logLines()
    {
        QStringList lines;
        const QAbstractItemModel *log = control<QListView>("SolenoidList")->model();
        for (int row = 0; row < log->rowCount(); ++row)
            lines << log->index(row, 0).data().toString();
        return lines;
    }
    QStringList gameNames()
    {
        QStringList names;
        const auto *games = control<QComboBox>("GameNames");
        for (int i = 0; i < games->count(); ++i)
            names << games->itemText(i);
        return names;
    }

private:
    static SupervisorOptions optionsFor(bool isolated, const std::function<void(SupervisorOptions &)> &adjust)
    {
        SupervisorOptions options;
        options.isolated = isolated;
        options.isolation.pluginFile = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);
        if (adjust)
            adjust(options);
        return options;
    }

    // Set before the window is built: the window starts its controller's host as it is built,
    // and the host keeps the environment it started with.
    struct FaultEnvironment
    {
        FaultEnvironment(const QString &fault, const QString &recording)
        {
            qputenv("KALEIDON_FAULT", fault.toUtf8());
            qputenv("KALEIDON_RECORDING_FILE", QFile::encodeName(recording));
        }
        ~FaultEnvironment()
        {
            qunsetenv("KALEIDON_FAULT");
            qunsetenv("KALEIDON_RECORDING_FILE");
        }
    };

    QTemporaryDir scratch_;
    FaultEnvironment environment_;
    ControllerFacility facility_;
    BenchWindow window_;
};
