// SPDX-License-Identifier: MIT
#include "BenchWindow.h"

#include "Announcer.h"
#include "CabinetButton.h"
#include "CaptionFit.h"
#include "ControlPlaces.h"
#include "DialogNotice.h"
#include "SideNotice.h"
#include <kaleidon/Controller.h>
#include "ControllerFacility.h"
#include "GameListShape.h"
#include "GameSelector.h"
#include "NumberField.h"
#include "NewLinesAnnouncement.h"
#include "NumberText.h"
#include "PlainToolTip.h"
#include "ScriptPlayer.h"
#include "ScriptRecorder.h"
#include "SolenoidListView.h"
#include "SolenoidLogModel.h"
#include "StyleFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace {

const QString defaultGameEntry = QStringLiteral("<Default>");

// Names a control, puts it at its place, and gives screen readers its caption.
template <typename Widget>
Widget *place(Widget *widget, const char *name, QRect geometry, const QString &accessibleName)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    widget->setAccessibleName(accessibleName);
    return widget;
}

template <typename Button>
Button *button(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    return place(new Button(caption, parent), name, geometry, caption);
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    return place(new QLabel(caption, parent), name, geometry, caption);
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    return place(new QCheckBox(caption, parent), name, geometry, caption);
}

// A text box is labelled by the caption beside it: the label is its buddy, so that a screen reader
// reads the caption with the field and never as a stray text of its own.
QLineEdit *textBox(QWidget *parent, const char *name, const QString &text, QRect geometry, QLabel *label)
{
    QLineEdit *field = place(new QLineEdit(text, parent), name, geometry, label->text());
    label->setBuddy(field);
    return field;
}

// A directory field only shows what the controller says: read-only and out of the Tab chain,
// but drawn in the normal text colour, not the disabled one, so that it stays legible.
QLineEdit *directoryField(QWidget *parent, const char *name, QRect geometry, QLabel *label)
{
    QLineEdit *field = textBox(parent, name, QString(), geometry, label);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

// A path wider than its field is shown whole in its tooltip, and told to a screen reader as
// the field's description.
void showDirectory(QLineEdit *field, const QString &path)
{
    showSettingText(field, path);
    field->setAccessibleDescription(path);
}

}  // namespace

BenchWindow::BenchWindow(ControllerFacility &facility, QWidget *parent)
    : BenchWindow(facility, SupervisorOptions{}, parent)
{
}

BenchWindow::BenchWindow(ControllerFacility &facility, SupervisorOptions options, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      supervisor_(facility, std::move(options)), callGuard_(*this, supervisor_)
{
    // The controller's host takes about as long to start as this window takes to build: let it
    // start meanwhile, for load() to take.
    supervisor_.prepare();
    setObjectName(QStringLiteral("KaleidonTest"));
    setWindowTitle(QStringLiteral("Kaleidon Test"));
    setAccessibleName(windowTitle());
    resize(376, 476);
    if (!supervisor_.isolated())
        applicationLook_.emplace();
    setFont(captionFont(font()));
    createControls();
    fitToStyle();
    fitCaptions();
    connect(GameNames, &QComboBox::currentTextChanged, GameNames,
            [this](const QString &name) { setPlainToolTip(GameNames, name); });
    chainTabOrder();
    controlPlaces_ = new ControlPlaces(*this, {dialogNotice_});
    connect(GameNames, &QComboBox::activated, this, guarded(&BenchWindow::GameNames_Click));
    connectRunControl();
    connectSettingsEdits();
    connectCabinetButtons();
    connectDialogs();
    createLogActions();
    connect(&callGuard_, &CallGuard::restartRequested, this, &BenchWindow::restartController);
}

BenchWindow::~BenchWindow() = default;

void BenchWindow::createControls()
{
    GameNames = place(new GameSelector(this), "GameNames", {8, 8, 73, 21}, QStringLiteral("Game"));
    GameNames->setEditable(false);
    // Qt on Linux names a drop-down list by its current entry, and a screen reader names the list
    // after the label that labels it. The layout has no caption for the selector, so its label
    // is never shown: it is there to say what the selector selects.
    QLabel *gameNamesLabel = label(this, "GameNamesLabel", QStringLiteral("Game"), GameNames->geometry());
    gameNamesLabel->setBuddy(GameNames);
    gameNamesLabel->hide();
    StartButton = button<QPushButton>(this, "StartButton", QStringLiteral("Start"), {88, 8, 65, 25});
    StopButton = button<QPushButton>(this, "StopButton", QStringLiteral("Stop"), {160, 8, 65, 25});
    PauseButton = button<QPushButton>(this, "PauseButton", QStringLiteral("Pause"), {232, 8, 65, 25});
    ResumeButton = button<QPushButton>(this, "ResumeButton", QStringLiteral("Resume"), {304, 8, 65, 25});
    ResumeButton->setDefault(true);
    auto *log = place(new SolenoidListView(this), "SolenoidList", {8, 40, 361, 95}, QStringLiteral("Solenoid log"));
    SolenoidList = log;
    setLogLines(SolenoidLogModel::defaultLines());
    announcer_ = new Announcer(this);
    new NewLinesAnnouncement(*log, *announcer_);
    EscapeButton = button<CabinetButton>(this, "EscapeButton", QStringLiteral("Escape"), {47, 144, 65, 25});
    DownButton = button<CabinetButton>(this, "DownButton", QStringLiteral("Down"), {119, 144, 65, 25});
    UpButton = button<CabinetButton>(this, "UpButton", QStringLiteral("Up"), {191, 144, 65, 25});
    EnterButton = button<CabinetButton>(this, "EnterButton", QStringLiteral("Enter"), {263, 144, 65, 25});

    ROMLabel = label(this, "ROMLabel", QStringLiteral("ROMs"), {7, 176, 49, 17});
    RomDirs = directoryField(this, "RomDirs", {63, 176, 225, 19}, ROMLabel);
    Pathes = button<QPushButton>(this, "Pathes", QStringLiteral("Pathes"), {296, 176, 73, 25});
    CfgLabel = label(this, "CfgLabel", QStringLiteral("Cfg"), {7, 200, 49, 17});
    CfgDir = directoryField(this, "CfgDir", {63, 200, 225, 19}, CfgLabel);
    NVRamLabel = label(this, "NVRamLabel", QStringLiteral("NVRAM"), {7, 224, 49, 17});
    NVRamDir = directoryField(this, "NVRamDir", {63, 224, 225, 19}, NVRamLabel);
    SampleLabel = label(this, "SampleLabel", QStringLiteral("Samples"), {7, 248, 49, 17});
    SampleDirs = directoryField(this, "SampleDirs", {63, 248, 225, 19}, SampleLabel);
    Label5 = label(this, "Label5", QStringLiteral("Images"), {8, 272, 49, 17});
    ImgDir = directoryField(this, "ImgDir", {64, 272, 225, 19}, Label5);

    EnableKeyboard = checkBox(this, "EnableKeyboard", QStringLiteral("Enable Keyboard"), {8, 304, 121, 17});
    ShowTitle = checkBox(this, "ShowTitle", QStringLiteral("Show Title"), {8, 320, 121, 17});
    ShowFrame = checkBox(this, "ShowFrame", QStringLiteral("Show Frame"), {136, 320, 89, 17});
    ShowFrame->setChecked(true);
    ShowFrame->setEnabled(false);
    ShowDMDOnly = checkBox(this, "ShowDMDOnly", QStringLiteral("Show DMD Only"), {8, 336, 121, 17});
    DoubleSize = checkBox(this, "DoubleSize", QStringLiteral("Double Size"), {8, 352, 121, 17});

    // MechNo and MechResult have no label of their own; their names say what they hold.
    MechNo = place(new QLineEdit(QStringLiteral("0"), this), "MechNo", {280, 304, 33, 19},
                   QStringLiteral("Mech number"));
    MechResult = place(new QLabel(this), "MechResult", {320, 304, 41, 17}, QStringLiteral("Mech value"));
    MechResult->setFrameStyle(QFrame::Box | QFrame::Plain);
    MechResult->setLineWidth(1);
    GetMech = button<QPushButton>(this, "GetMech", QStringLiteral("GetMech"), {280, 328, 81, 25});
    // The value is GetMech's answer: tied to it, it is not read as a stray text with the window.
    MechResult->setBuddy(GetMech);

    Label1 = label(this, "Label1", QStringLiteral("Border Size X"), {8, 376, 73, 17});
    BorderSizeX = textBox(this, "BorderSizeX", QStringLiteral("Text1"), {88, 376, 65, 19}, Label1);
    Label3 = label(this, "Label3", QStringLiteral("Window Pos X"), {200, 376, 73, 17});
    WindowPosX = textBox(this, "WindowPosX", QStringLiteral("Text1"), {280, 376, 65, 19}, Label3);
    Label2 = label(this, "Label2", QStringLiteral("Border Size Y"), {8, 400, 73, 17});
    BorderSizeY = textBox(this, "BorderSizeY", QStringLiteral("Text1"), {88, 400, 65, 19}, Label2);
    Label4 = label(this, "Label4", QStringLiteral("Window Pos Y"), {200, 400, 73, 17});
    WindowPosY = textBox(this, "WindowPosY", QStringLiteral("Text1"), {280, 400, 65, 19}, Label4);
    Label6 = label(this, "Label6", QStringLiteral("HandleMech"), {8, 424, 61, 13});
    Label6->adjustSize();  // sizes itself to its caption
    HandleMech = textBox(this, "HandleMech", QStringLiteral("0"), {88, 424, 33, 19}, Label6);

    CheckRoms = button<QPushButton>(this, "CheckRoms", QStringLiteral("Check ROMS"), {96, 448, 81, 25});
    Options = button<QPushButton>(this, "Options", QStringLiteral("Options"), {184, 448, 89, 25});
    About = button<QPushButton>(this, "About", QStringLiteral("About"), {280, 448, 81, 25});
    dialogNotice_ = new DialogNotice(this, *announcer_);
}

void BenchWindow::setLogLines(int lines)
{
    // The view keeps neither the model nor the selection it had: both go with the new log.
    const std::unique_ptr<SolenoidLogModel> before(std::exchange(solenoidLog_, nullptr));
    const std::unique_ptr<QItemSelectionModel> selection(before ? SolenoidList->selectionModel() : nullptr);
    solenoidLog_ = new SolenoidLogModel(SolenoidList, std::clamp(lines, 1, SolenoidLogModel::maxLines) + 1);
    SolenoidList->setModel(solenoidLog_);
}

void BenchWindow::fitToStyle()
{
    fitControlsToStyle(*this, findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly),
                       {EnableKeyboard, ShowTitle, ShowFrame, ShowDMDOnly, DoubleSize});
}

void BenchWindow::fitCaptions()
{
    for (QWidget *control : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (const auto *label = qobject_cast<QLabel *>(control))
            fitCaption(*control, label->text());
        else if (const auto *button = qobject_cast<QAbstractButton *>(control))
            fitCaption(*control, button->text());
    }
    // The selector's caption is its current entry: "<Default>" fits, and any entry shows in full
    // as its tooltip, for game names longer than the selector is wide.
    fitCaption(*GameNames, defaultGameEntry);
}

void BenchWindow::chainTabOrder()
{
    const QWidget *order[] = {
        EnterButton, StartButton, StopButton, UpButton, DownButton, EscapeButton, SolenoidList,
        PauseButton, ResumeButton, Options, GameNames, About, EnableKeyboard, ShowTitle,
        ShowDMDOnly, GetMech, MechNo, ShowFrame, DoubleSize, BorderSizeX, BorderSizeY,
        WindowPosX, WindowPosY, CheckRoms, Pathes, HandleMech,
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));
}

void BenchWindow::focusFirstInTabOrder()
{
    QWidget *candidate = EnterButton;
    do {
        if (candidate->isEnabled() && candidate->focusPolicy() & Qt::TabFocus) {
            candidate->setFocus(Qt::TabFocusReason);
            return;
        }
        candidate = candidate->nextInFocusChain();
    } while (candidate != EnterButton);
}

bool BenchWindow::load()
{
    QString traceError;
    if (!supervisor_.openTrace(&traceError)) {
        showMessage(nullptr, QStringLiteral("The call trace cannot be written: %1").arg(traceError));
        return false;
    }
    // The host sends the controller's events at the pace this window shows them.
    supervisor_.setFrameInterval(FramePacer::frameInterval(screen()));
    tellPluginNotices();
    try {
        loadFromController();
        keepTheApplicationsLook();
    } catch (...) {
        keepTheApplicationsLook();
        callGuard_.reportCurrentFailure(false);
        supervisor_.release();
        return false;
    }
    focusFirstInTabOrder();
    if (recorder_)
        recorder_->startRecording();
    return true;
}

void BenchWindow::tellPluginNotices()
{
    const QStringList notices = supervisor_.pluginNotices();
    if (notices.isEmpty())
        return;
    for (const QString &notice : notices)
        std::fprintf(stderr, "kaleidon-test: %s\n", qPrintable(notice));
    // Beside the window, once it is shown: an author who never reads standard error sees it too.
    auto *notice = new SideNotice(this, QStringLiteral("PluginNotice"), QStringLiteral("Controller plugins"));
    QMetaObject::invokeMethod(
        notice, [notice, text = u"• "_qs + notices.join(u"\n• "_qs)] { notice->tell(text); }, Qt::QueuedConnection);
}

void BenchWindow::restartController()
{
    // Asked for just before the window closed: there is nothing left to restart.
    if (unloaded_)
        return;
    if (recorder_)
        recorder_->restarting();
    callGuard_.runWithoutController([this] {
        try {
            loadFromController();
        } catch (...) {
            supervisor_.release();
            throw;
        }
    });
    if (recorder_)
        recorder_->startRecording();
    keepTheApplicationsLook();
}

void BenchWindow::keepTheApplicationsLook()
{
    lookKeepingQueued_ = false;
    if (!applicationLook_)
        return;
    const QStringList changed = applicationLook_->putBack();
    QStringList untold;
    for (const QString &change : changed) {
        if (!lookChangesTold_.contains(change))
            untold << change;
    }
    if (changed.contains(u"style sheet"_qs) || changed.contains(u"font"_qs)) {
        // A style sheet gives each control a font of its own, which outlives the sheet: every
        // control takes the window's again, and the captions are fitted anew.
        for (QWidget *control : findChildren<QWidget *>())
            control->setFont(QFont());
        setFont(captionFont(QApplication::font()));
        fitCaptions();
    }
    // A sheet's sizes (a smallest width, a padding) move the controls out of their places.
    if (changed.contains(u"style sheet"_qs)) {
        controlPlaces_->restore();
    }
    if (untold.isEmpty())
        return;
    lookChangesTold_ << untold;
    std::fprintf(stderr,
                 "kaleidon-test: the controller changed the application's %s; in-process it shares the bench's "
                 "application, so the bench put its own back (give your own windows their look instead)\n",
                 qPrintable(untold.join(QStringLiteral(", "))));
}

void BenchWindow::loadFromController()
{
    SetRunState(0);
    GameNames->clear();  // a restart fills the selector anew
    supervisor_.start();
    connectControllerEvents();
    EnableKeyboard->setChecked(controller().KeyboardEnabled() != 0);
    ShowDMDOnly->setChecked(controller().DmdOnly() != 0);
    ShowTitle->setChecked(controller().TitleShown() != 0);
    DoubleSize->setChecked(controller().DoubleSized() != 0);
    GameNames->addItem(defaultGameEntry);  // also when GameList fails
    const GameListShape games = readGameList(controller().GameList(QString()));
    fillGameNames(games.names);
    GameNames->setCurrentIndex(GameNames->findText(defaultGameEntry, Qt::MatchExactly | Qt::MatchCaseSensitive));
    GameNames_Click();
    // Said once, when the window is filled: a breach does not stop the bench.
    if (!games.violations.isEmpty())
        showMessage(this, QStringLiteral("The controller broke its contract in GameList(\"\"):\n%1\n\n"
                                         "The bench goes on with the games it could take.")
                              .arg(games.violations.join(u'\n')));
}

void BenchWindow::fillGameNames(const QStringList &games)
{
    // The selector's entries are sorted, case ignored, names that compare equal in the order the
    // controller gave them. The list goes in whole: a long one costs its sort, where an insertion
    // at each name's place cost the selector a move of every entry after it.
    QStringList names{defaultGameEntry};
    names += games;
    std::stable_sort(names.begin(), names.end(), [](const QString &left, const QString &right) {
        return QString::compare(left, right, Qt::CaseInsensitive) < 0;
    });
    GameNames->clear();
    GameNames->addItems(names);
}

void BenchWindow::GameNames_Click()
{
    const QString picked = GameNames->currentText();
    if (picked == defaultGameEntry) {
        StartButton->setEnabled(false);
        controller().SetSelectedGame(QString());
    } else {
        StartButton->setEnabled(true);
        controller().SetSelectedGame(picked);
    }
    RefreshSettings();
}

void BenchWindow::SetRunState(int state)
{
    StartButton->setEnabled(!GameNames->currentText().isEmpty() && state == 0);
    for (QWidget *runButton : std::initializer_list<QWidget *>{StopButton, EscapeButton, DownButton, UpButton,
                                                               EnterButton, PauseButton, ResumeButton})
        runButton->setEnabled(state == 1);
}

void BenchWindow::RefreshSettings()
{
    showDirectory(RomDirs, controller().RomPath());
    showDirectory(CfgDir, controller().ConfigPath());
    showDirectory(NVRamDir, controller().NvramPath());
    showDirectory(SampleDirs, controller().SamplePath());
    showDirectory(ImgDir, controller().ImagePath());
    showSettingText(BorderSizeX, decimalText(controller().BorderX()));
    showSettingText(BorderSizeY, decimalText(controller().BorderY()));
    showSettingText(WindowPosX, decimalText(controller().WindowX()));
    showSettingText(WindowPosY, decimalText(controller().WindowY()));
}

kaleidon::Controller &BenchWindow::controller() const
{
    if (recorder_)
        return *recorder_;
    return *supervisor_.controller();
}

void BenchWindow::recordScript(const QString &file)
{
    // Named from the folder the bench was started in: a controller running in the bench's own
    // process may change the current folder before the recording is saved.
    recordingFile_ = QFileInfo(file).absoluteFilePath();
    recorder_ = std::make_unique<ScriptRecorder>([this]() -> kaleidon::Controller & { return *supervisor_.controller(); });
}

QString BenchWindow::saveRecording() const
{
    return recorder_ ? recorder_->save(recordingFile_) : QString();
}

void BenchWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close this window: it is the cabinet's Escape, not a dialog's.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BenchWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A change of the application's look reaches the window as a change of its own: once the
    // controller's call (or its dialog) is back in an event loop, what it changed goes back.
    const bool lookChange = event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange
                            || event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange;
    if (lookChange && applicationLook_ && !std::exchange(lookKeepingQueued_, true))
        QMetaObject::invokeMethod(this, &BenchWindow::keepTheApplicationsLook, Qt::QueuedConnection);
    // The window has no maximise box, yet a window manager or a compositor may maximise it all the
    // same (by a key, a double click on its title, or a box it draws regardless), leaving the
    // controls in a corner: it goes back to its size at once. A smallest size equal to the
    // largest would not do: Weston ends a client whose window keeps its size when maximised.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); }, Qt::QueuedConnection);
    }
}

void BenchWindow::showEvent(QShowEvent *event)
{
    // Not QDialog's: it centres the window, which also tells the window manager that the place
    // was chosen by the user. The window's place is the window manager's to choose.
    QWidget::showEvent(event);
    // The controller's dialogs, in a process of their own, stay above this window. Told once the
    // window is shown, when its native window exists: asked for before, the native window would
    // be made ahead of the first show, which takes longer than making it then.
    if (supervisor_.isolated())
        supervisor_.setParentWindow(winId());
}

void BenchWindow::closeEvent(QCloseEvent *event)
{
    if (callGuard_.deferClose(event))
        return;
    Form_Unload();
    QDialog::closeEvent(event);
}

void BenchWindow::Form_Unload()
{
    // Dropping the reference releases the controller; no stop request is sent first.
    unloaded_ = true;
    supervisor_.release();
}

int runBenchWindow(ControllerFacility &facility, const SupervisorOptions &options, const ScriptOptions &scripts,
                   std::optional<int> logLines)
{
    BenchWindow window(facility, options);
    if (logLines)
        window.setLogLines(*logLines);
    std::optional<script::Script> played;
    if (!scripts.play.isEmpty()) {
        QFile file(scripts.play);
        const script::ParseResult parsed = file.open(QIODevice::ReadOnly) ? script::parse(file.readAll())
                                                                          : script::ParseResult{std::nullopt, file.errorString()};
        if (!parsed.script) {
            std::fprintf(stderr, "kaleidon-test: cannot play %s: %s\n", qPrintable(scripts.play), qPrintable(parsed.error));
            return 2;
        }
        played = parsed.script;
    }
    if (!scripts.recordTo.isEmpty())
        window.recordScript(scripts.recordTo);
    if (!window.load())
        return 1;
    // Closing the window ends the program, even while the controller keeps a window of its own
    // open; not quit(), which asks that window too and would go on if it refused to close.
    QObject::connect(&window, &QDialog::finished, qApp, [] { QCoreApplication::exit(0); });
    window.show();
    if (played) {
        QObject::connect(&window, &BenchWindow::scriptFinished, [&scripts, total = played->steps.size()](int steps) {
            std::fprintf(stderr, "kaleidon-test: played %d of %lld steps of %s\n", steps, qlonglong(total),
                         qPrintable(scripts.play));
        });
        window.playScript(*played);
    }
    const int status = QApplication::exec();
    if (const QString error = window.saveRecording(); !error.isEmpty()) {
        std::fprintf(stderr, "kaleidon-test: the recorded script was not kept: %s\n", qPrintable(error));
        return 1;
    }
    return status;
}
