#include "SimulatedController.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const QStringList catalogue = {
    QStringLiteral("Comet Run"), QStringLiteral("harbor lights"), QStringLiteral("Iron Orchard"),
    QStringLiteral("Night Ferry"),
};

QString dataDir(const QString &leaf)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("kaleidon-simulator/") + leaf);
}

}  // namespace

SimulatedController::SimulatedController()
    : romPath_(dataDir(QStringLiteral("roms"))), nvramPath_(dataDir(QStringLiteral("nvram"))),
      samplePath_(dataDir(QStringLiteral("samples"))), configPath_(dataDir(QStringLiteral("cfg"))),
      imagePath_(dataDir(QStringLiteral("images")))
{
}

SimulatedController::~SimulatedController() = default;

void SimulatedController::StartEmulation(qint32, qint32)
{
    if (selectedGame_.isEmpty())
        throw ControllerError(1, QStringLiteral("No game is selected."));
    running_ = true;
    emit OnStateChange(1);
}

void SimulatedController::StopEmulation()
{
    if (!running_)
        return;
    running_ = false;
    emit OnStateChange(0);
}

void SimulatedController::ShowOptionsDialog(qint32) {}
void SimulatedController::ShowAboutDialog(qint32) {}
void SimulatedController::ShowPathsDialog(qint32) {}

qint32 SimulatedController::GetSwitch(qint32 number)
{
    return switches_.value(number);
}

void SimulatedController::SetSwitch(qint32 number, qint32 state)
{
    switches_.insert(number, state);
}

void SimulatedController::SetSelectedGame(const QString &name)
{
    if (!name.isEmpty() && !catalogue.contains(name))
        throw ControllerError(2, QStringLiteral("The game \"%1\" is not in the catalogue.").arg(name));
    selectedGame_ = name;
}

QVariant SimulatedController::GameList(const QString &)
{
    return catalogue;
}

qint32 SimulatedController::CheckRomSet(qint32, qint32)
{
    return -1;
}

qint32 SimulatedController::MechValue(qint32)
{
    return 0;
}
