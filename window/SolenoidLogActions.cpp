// SPDX-License-Identifier: MIT
// What the solenoid log's context menu offers: Copy of the selected lines, Save As of the whole
// log, and the Switch tool, for the switches the cabinet has no button for.
#include "BenchWindow.h"

#include <kaleidon/Controller.h>
#include "LogSaver.h"
#include "ScriptRecorder.h"
#include "SolenoidLogModel.h"
#include "SwitchTool.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListView>

namespace {

const QString logFilter = QStringLiteral("Log, one line an event (*.txt)");
const QString goldenFilter = QStringLiteral("Golden file of the recorded script (*.golden.jsonl)");

QAction *action(QWidget *owner, const char *name, const QString &text, const QKeySequence &keys,
                Qt::ShortcutContext context)
{
    auto *created = new QAction(text, owner);
    created->setObjectName(QLatin1String(name));
    created->setShortcut(keys);
    created->setShortcutContext(context);
    owner->addAction(created);
    return created;
}

}  // namespace

void BenchWindow::createLogActions()
{
    // Several lines may be selected for Copy; each new event still clears the selection.
    SolenoidList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SolenoidList->setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction *copy = action(SolenoidList, "CopyLogAction", QStringLiteral("Copy"), QKeySequence::Copy,
                           Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &BenchWindow::SolenoidList_Copy);
    // Window-wide keys, also in the log's menu.
    QAction *saveAs = action(this, "SaveLogAction", QStringLiteral("Save As\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                             Qt::WindowShortcut);
    connect(saveAs, &QAction::triggered, this, &BenchWindow::SolenoidList_SaveAs);
    auto *separator = new QAction(SolenoidList);
    separator->setSeparator(true);
    QAction *switchTool = action(this, "SwitchToolAction", QStringLiteral("Switch\u2026"),
                                 QKeySequence(Qt::CTRL | Qt::Key_K), Qt::WindowShortcut);
    connect(switchTool, &QAction::triggered, this, &BenchWindow::showSwitchTool);
    SolenoidList->addActions({saveAs, separator, switchTool});
    connect(&logSaver_, &LogSaver::saved, this, [this](const QString &path, int, const QString &error) {
        if (!error.isEmpty())
            showMessage(this, QStringLiteral("The log could not be saved to %1: %2").arg(path, error));
    });
}

void BenchWindow::SolenoidList_Copy()
{
    QModelIndexList rows = SolenoidList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex &row : std::as_const(rows))
        lines << row.data().toString();
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void BenchWindow::SolenoidList_SaveAs()
{
    if (logSaver_.saving()) {
        showMessage(this, QStringLiteral("The log is being saved already."));
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Save the solenoid log"));
    dialog.setObjectName(QStringLiteral("SaveLogDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The same dialog on every desktop, and one that tests can fill in.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(recorder_ ? QStringList{logFilter, goldenFilter} : QStringList{logFilter});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    saveLog(dialog.selectedFiles().first(), dialog.selectedNameFilter() == goldenFilter);
}

void BenchWindow::saveLog(const QString &path, bool asGolden)
{
    if (!asGolden) {
        // Written on a thread of its own: the window paints and takes events meanwhile.
        logSaver_.save(solenoidLog_->snapshot(), path);
        return;
    }
    QFile file(path);
    const QByteArray golden = script::toJsonLines(recorder_->golden());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(golden) != golden.size())
        showMessage(this, QStringLiteral("The log could not be saved to %1: %2").arg(path, file.errorString()));
}

void BenchWindow::showSwitchTool()
{
    if (!switchTool_) {
        switchTool_ = new SwitchTool(this);
        connect(switchTool_, &SwitchTool::actionWanted, this, &BenchWindow::SwitchTool_Action);
        // Beside the window, below where a controller's display usually opens, not over the controls.
        switchTool_->move(frameGeometry().topRight() + QPoint(8, 220));
    }
    switchTool_->show();
    switchTool_->raise();
    switchTool_->activateWindow();
}

void BenchWindow::SwitchTool_Action(qint32 number, SwitchTool::Action wanted)
{
    // The cabinet buttons' path: one guarded call, its failure shown as theirs is.
    callGuard_.run([this, number, wanted] {
        switch (wanted) {
        case SwitchTool::Action::Press:
            controller().SetSwitch(number, 1);
            return;
        case SwitchTool::Action::Release:
            controller().SetSwitch(number, 0);
            return;
        case SwitchTool::Action::Toggle:
            controller().SetSwitch(number, controller().GetSwitch(number) != 0 ? 0 : 1);
            return;
        }
    });
}
