// SPDX-License-Identifier: MIT
// The bench's one window: the controls of the cabinet, the log and the settings of one controller.
#pragma once

#include "ApplicationLook.h"
#include "CallGuard.h"
#include "ControllerEvents.h"
#include "ControllerSupervisor.h"
#include "LogSaver.h"
#include "MessageBox.h"
#include "Script.h"
#include "SwitchTool.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Announcer;
class CabinetButton;
class ControlPlaces;
class DialogNotice;
namespace kaleidon {
class Controller;
}
class ControllerFacility;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class ScriptPlayer;
class ScriptRecorder;
class SolenoidLogModel;

// The program identifier of the controller the window drives.
inline const QString controllerProgramId = QStringLiteral("Kaleidon.Controller");

class BenchWindow : public QDialog
{
    Q_OBJECT

public:
    // Lays out the controls; nothing talks to a controller until load(). The controller comes from
    // facility, in the bench's own process.
    explicit BenchWindow(ControllerFacility &facility, QWidget *parent = nullptr);
    // The same, with the controller run and traced as options say.
    BenchWindow(ControllerFacility &facility, SupervisorOptions options, QWidget *parent = nullptr);
    ~BenchWindow() override;

    // Brings the window to life before it is first shown: creates the controller and shows
    // its settings and games. A failure is shown in a message box and load returns false.
    bool load();

    // The solenoid log keeps at most lines lines (1 to SolenoidLogModel::maxLines), then counts
    // what it could not show. Before load(); without it the log is bounded by memory.
    void setLogLines(int lines);

    // 0 stopped, 1 running: enables the run-state buttons to match.
    void SetRunState(int state);
    // Copies the controller's directories and numeric settings into the window.
    void RefreshSettings();
    // A fresh controller in place of the one before (after a crash): the load sequence again, the
    // run state stopped, the solenoid log kept. A failure is shown.
    void restartController();

    // Records what the user does from now on, as a script written to file when the window closes.
    void recordScript(const QString &file);
    // Writes the recorded script and its golden file; why it could not, or nothing.
    QString saveRecording() const;
    // Plays script in the window at its own pace, from the event loop (ScriptPlayback.cpp).
    void playScript(const script::Script &script);
    bool playingScript() const;
    // Writes the whole log to path: as text, one line an event, on a thread of its own; or as
    // the recorded script's golden file (SolenoidLogActions.cpp).
    void saveLog(const QString &path, bool asGolden = false);
    const LogSaver &logSaver() const { return logSaver_; }

Q_SIGNALS:
    // A played script has ended: all its steps played, or Stop ended it first.
    void scriptFinished(int stepsPlayed);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Layout and start-up (BenchWindow.cpp).
    void createControls();
    // Fits the fields and check boxes to a style whose frames or indicators are too large for their places.
    void fitToStyle();
    // Shrinks the font of a control only where its caption would not fit its place.
    void fitCaptions();
    void chainTabOrder();
    void focusFirstInTabOrder();
    // Says, on standard error and beside the window once it is shown, which plugin files of the
    // folders searched were passed over or cannot be loaded.
    void tellPluginNotices();
    void loadFromController();
    // In-process: puts back the application's look where the controller changed it, and says so.
    void keepTheApplicationsLook();
    void GameNames_Click();
    // Shows "<Default>" and games in the selector, sorted.
    void fillGameNames(const QStringList &games);
    void Form_Unload();

    // Run control (RunControl.cpp).
    void connectRunControl();
    void StartButton_Click();
    void StopButton_Click();
    void PauseButton_Click();
    void ResumeButton_Click();

    // Settings edits (SettingsEdits.cpp).
    using SettingWrite = void (kaleidon::Controller::*)(qint32);
    void connectSettingsEdits();
    void EnableKeyboard_Click();
    void ShowTitle_Click();
    void ShowFrame_Click();
    void ShowDMDOnly_Click();
    void DoubleSize_Click();
    void BorderSizeX_Change();
    void BorderSizeY_Change();
    void WindowPosX_Change();
    void WindowPosY_Change();
    // Writes the box's value, 1 or 0; a refused write puts the box back as it was.
    void writeFlag(QCheckBox *box, SettingWrite write);
    // Writes the field's text as a number, if it is one that fits.
    void writeNumberSetting(const QLineEdit *field, SettingWrite write);

    // The solenoid log and the controller's events (SolenoidLog.cpp).
    void connectControllerEvents();
    void Controller_OnSolenoid(qint32 number, qint32 active);
    void Controller_OnStateChange(qint32 state);
    // After each frame's events: shows their lines, the newest in view and none selected.
    void showNewestSolenoidLine();
    // The log's context menu and keys (SolenoidLogActions.cpp).
    void createLogActions();
    void SolenoidList_Copy();
    void SolenoidList_SaveAs();
    void showSwitchTool();
    void SwitchTool_Action(qint32 number, SwitchTool::Action action);

    // The cabinet buttons (CabinetButtons.cpp).
    void connectCabinetButtons();
    // A cabinet button's release handler, guarded as every handler is, quiet after a refused press.
    std::function<void()> guardedRelease(CabinetButton *button, void (BenchWindow::*handler)());
    void EscapeButton_MouseDown();
    void EscapeButton_MouseUp();
    void DownButton_MouseDown();
    void DownButton_MouseUp();
    void UpButton_MouseDown();
    void UpButton_MouseUp();
    void EnterButton_MouseDown();
    void EnterButton_MouseUp();

    // A script played in the window (ScriptPlayback.cpp).
    void playStep(const script::Step &step);
    void playSetting(const script::Step &step);
    CabinetButton *cabinetButtonOf(qint32 switchNumber) const;

    // The controller's dialogs and queries (ControllerDialogs.cpp).
    void connectDialogs();
    void Options_Click();
    void Pathes_Click();
    void About_Click();
    void CheckRoms_Click();
    void GetMech_Click();

    // The controller while one is loaded; handlers run only then. While a script is recorded, the
    // recorder stands in front of it.
    kaleidon::Controller &controller() const;
    // Wraps a handler so that it runs only with a controller running, never under another call,
    // and no failure escapes it (CallGuard).
    auto guarded(void (BenchWindow::*handler)())
    {
        return [this, handler] { callGuard_.run([this, handler] { (this->*handler)(); }); };
    }

    // Declared before the controller's supervisor so that it outlives the controller: the
    // controller's thread may raise events until the controller is destroyed.
    ControllerEvents controllerEvents_{this};
    ControllerSupervisor supervisor_;
    CallGuard callGuard_;
    bool unloaded_ = false;  // the window has closed and let its controller go
    // In-process, the application's look as the window was built with it; what of it the
    // controller changed has been told; a look kept is waiting to run.
    std::optional<ApplicationLook> applicationLook_;
    QStringList lookChangesTold_;
    ControlPlaces *controlPlaces_ = nullptr;  // each control's place, as laid out, owned by the window
    bool lookKeepingQueued_ = false;
    SolenoidLogModel *solenoidLog_ = nullptr;  // SolenoidList's model, owned by it
    Announcer *announcer_ = nullptr;           // tells a screen reader what changed, owned by the window
    DialogNotice *dialogNotice_ = nullptr;     // says that a controller's dialog is open, owned by the window
    std::unique_ptr<ScriptRecorder> recorder_;
    QString recordingFile_;
    std::unique_ptr<ScriptPlayer> player_;
    LogSaver logSaver_;                    // before the log's model goes, its save has ended
    SwitchTool *switchTool_ = nullptr;     // made when first asked for; a child of the window

    // The controls, named as the window's table names them and found by that objectName.
    QComboBox *GameNames = nullptr;
    QPushButton *StartButton = nullptr;
    QPushButton *StopButton = nullptr;
    QPushButton *PauseButton = nullptr;
    QPushButton *ResumeButton = nullptr;
    QListView *SolenoidList = nullptr;
    CabinetButton *EscapeButton = nullptr;
    CabinetButton *DownButton = nullptr;
    CabinetButton *UpButton = nullptr;
    CabinetButton *EnterButton = nullptr;
    QLabel *ROMLabel = nullptr;
    QLineEdit *RomDirs = nullptr;
    QPushButton *Pathes = nullptr;
    QLabel *CfgLabel = nullptr;
    QLineEdit *CfgDir = nullptr;
    QLabel *NVRamLabel = nullptr;
    QLineEdit *NVRamDir = nullptr;
    QLabel *SampleLabel = nullptr;
    QLineEdit *SampleDirs = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *ImgDir = nullptr;
    QCheckBox *EnableKeyboard = nullptr;
    QCheckBox *ShowTitle = nullptr;
    QCheckBox *ShowFrame = nullptr;
    QCheckBox *ShowDMDOnly = nullptr;
    QCheckBox *DoubleSize = nullptr;
    QLineEdit *MechNo = nullptr;
    QLabel *MechResult = nullptr;
    QPushButton *GetMech = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *BorderSizeX = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *WindowPosX = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *BorderSizeY = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *WindowPosY = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *HandleMech = nullptr;
    QPushButton *CheckRoms = nullptr;
    QPushButton *Options = nullptr;
    QPushButton *About = nullptr;
};

// What the window does with scripts: record one as the user works, or play one.
struct ScriptOptions
{
    QString recordTo;  // when not empty: record the session to this script file
    QString play;      // when not empty: play this script file in the window
};

// Creates the window, loads it and runs the program's event loop; the program's exit status.
// logLines: the solenoid log's bound (BenchWindow::setLogLines); unset, bounded by memory.
int runBenchWindow(ControllerFacility &facility, const SupervisorOptions &options = {},
                   const ScriptOptions &scripts = {}, std::optional<int> logLines = std::nullopt);
