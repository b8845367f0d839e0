// The solenoid log and the controller's events.
#include "KaleidonTest.h"

#include "Controller.h"
#include "NumberText.h"

#include <QListView>
#include <QStringListModel>

void KaleidonTest::connectControllerEvents()
{
    if (!SolenoidList->model())
        SolenoidList->setModel(new QStringListModel(SolenoidList));
    connect(controller_.get(), &Controller::OnSolenoid, this, &KaleidonTest::Controller_OnSolenoid,
            Qt::QueuedConnection);
    connect(controller_.get(), &Controller::OnStateChange, this, &KaleidonTest::Controller_OnStateChange,
            Qt::QueuedConnection);
}

void KaleidonTest::Controller_OnSolenoid(qint32 number, qint32 active)
{
    auto *model = static_cast<QStringListModel *>(SolenoidList->model());
    const int row = model->rowCount();
    model->insertRows(row, 1);
    model->setData(model->index(row),
                   QStringLiteral("Solenoid %1 is %2").arg(decimalText(number), active != 0 ? u"on" : u"off"));
    SolenoidList->scrollTo(model->index(row));
    SolenoidList->clearSelection();
}

void KaleidonTest::Controller_OnStateChange(qint32)
{
    // The window shows no emulation state of its own: the run-state buttons move only by Stop.
}
