#include "ControllerFacility.h"
#include "BenchWindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Lets desktop shells match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kaleidon-test"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kaleidon-test")));
    ControllerFacility facility;
    return runBenchWindow(facility);
}
