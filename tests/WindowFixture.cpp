#include "WindowFixture.h"

#include <QWidget>

WindowFixture::WindowFixture()
    : pending_(std::make_unique<FakeController>()), fake_(pending_.get())
{
    facility.registerFactory(controllerProgramId, [this]() -> std::unique_ptr<Controller> {
        return std::move(pending_);
    });
}

WindowFixture::~WindowFixture() = default;

bool WindowFixture::open()
{
    window_ = std::make_unique<KaleidonTest>(facility);
    if (!window_->load())
        return false;
    window_->show();
    // Without a window manager, a test running beside this one on the same X server may take
    // the focus back before this window becomes active: ask again until it is.
    for (int attempt = 0; attempt < 20; ++attempt) {
        window_->activateWindow();
        if (QTest::qWaitForWindowActive(window_.get(), 500))
            return true;
    }
    return false;
}

void WindowFixture::click(const char *name)
{
    QTest::mouseClick(control<QWidget>(name), Qt::LeftButton);
}
