// The bench's built-in controller: a small simulated machine.
#pragma once

#include "Controller.h"

#include <QHash>
#include <QStringList>

class SimulatedController : public Controller
{
    Q_OBJECT

public:
    SimulatedController();
    ~SimulatedController() override;

    void StartEmulation(qint32 first, qint32 second) override;
    void StopEmulation() override;
    void ShowOptionsDialog(qint32 argument) override;
    void ShowAboutDialog(qint32 argument) override;
    qint32 GetSwitch(qint32 number) override;
    void SetSwitch(qint32 number, qint32 state) override;
    QString RomPath() const override { return romPath_; }
    QString NvramPath() const override { return nvramPath_; }
    QString SamplePath() const override { return samplePath_; }
    QString ConfigPath() const override { return configPath_; }
    qint32 ButtonNumbering() const override { return buttonNumbering_; }
    void SetSelectedGame(const QString &name) override;
    qint32 KeyboardEnabled() const override { return keyboardEnabled_; }
    void SetKeyboardEnabled(qint32 enabled) override { keyboardEnabled_ = enabled; }
    qint32 TitleShown() const override { return titleShown_; }
    void SetTitleShown(qint32 shown) override { titleShown_ = shown; }
    void SetPaused(qint32 paused) override { paused_ = paused; }
    QVariant GameList(const QString &filter) override;
    qint32 CheckRomSet(qint32 first, qint32 second) override;
    void SetMechanicsHandling(qint32 mode) override { mechanicsHandling_ = mode; }
    qint32 DmdOnly() const override { return dmdOnly_; }
    void SetDmdOnly(qint32 only) override { dmdOnly_ = only; }
    void SetInfoLine(const QString &text) override { infoLine_ = text; }
    qint32 MechValue(qint32 number) override;
    void SetFrameShown(qint32 shown) override { frameShown_ = shown; }
    qint32 BorderX() const override { return borderX_; }
    void SetBorderX(qint32 pixels) override { borderX_ = pixels; }
    qint32 BorderY() const override { return borderY_; }
    void SetBorderY(qint32 pixels) override { borderY_ = pixels; }
    qint32 WindowX() const override { return windowX_; }
    void SetWindowX(qint32 x) override { windowX_ = x; }
    qint32 WindowY() const override { return windowY_; }
    void SetWindowY(qint32 y) override { windowY_ = y; }
    qint32 DoubleSized() const override { return doubleSized_; }
    void SetDoubleSized(qint32 doubled) override { doubleSized_ = doubled; }
    void ShowPathsDialog(qint32 argument) override;
    QString ImagePath() const override { return imagePath_; }

private:
    QString selectedGame_;
    QString romPath_, nvramPath_, samplePath_, configPath_, imagePath_;
    QString infoLine_;
    QHash<qint32, qint32> switches_;
    bool running_ = false;
    qint32 buttonNumbering_ = 1;
    qint32 keyboardEnabled_ = 0, titleShown_ = 1, frameShown_ = 1, dmdOnly_ = 0, doubleSized_ = 0;
    qint32 paused_ = 0, mechanicsHandling_ = 0;
    qint32 borderX_ = 2, borderY_ = 2, windowX_ = 100, windowY_ = 100;
};
