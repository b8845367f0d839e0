#include "ControllerFacility.h"
#include "KaleidonTest.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ControllerFacility facility;
    return runKaleidonTest(facility);
}
