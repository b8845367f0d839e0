// SPDX-License-Identifier: MIT
// A controller plugin that misbehaves on demand, for the tests of a supervised controller.
//
// KALEIDON_FAULT="<Operation>:<fault>" picks, at run time, what goes wrong and where. Operations:
// factory, GameList, StartEmulation, StopEmulation, GetSwitch, SetSwitch, ShowOptionsDialog, ShowAboutDialog, ShowPathsDialog,
// SetBorderX, SetBorderY, SetWindowX, SetWindowY, destructor. Faults:
//   segfault        a write through a null pointer
//   abort           std::abort()
//   stackoverflow   recurses until the calling thread's stack overflows
//   threadoverflow  a thread of the controller recurses until its stack overflows; the call waits for it
//   exit3           std::exit(3), as ported emulator code does
//   terminate       std::terminate()
//   throw42         throw 42 (not an exception class at all)
//   runtime_error   throw std::runtime_error
//   error           throw kaleidon::ControllerError(-7, "refused by the fault table"), as the contract allows
//   hostcode        throw kaleidon::ControllerError with the value of the host's "crashed" code, which a
//                   controller is as free to pick as any other
//   block           sleeps 10 s, then returns
//   sleep           sleeps KALEIDON_FAULT_MS (default 300) ms, then returns: a slow controller
//   sleeponce       sleeps as sleep does only the first time any process makes the call, as told by
//                   the file KALEIDON_FAULT_ONCE_FILE, which it creates: a call slow once, as on a busy machine
//   nestedloop      runs an event loop of its own for KALEIDON_FAULT_MS (default 300) ms, then returns
//   crashlater      returns, and a thread of the controller crashes 200 ms later (between calls)
//   elsewhere       changes the host's working folder to KALEIDON_FAULT_FOLDER, then writes through a null pointer
//   elsewherelater  changes the host's working folder to KALEIDON_FAULT_FOLDER and returns; a thread of the
//                   controller crashes 200 ms later
//   crashbetween    returns, and a thread of the controller crashes once the host's thread is back in
//                   its event loop, which waits for it: always after the call returned, before the next
//   events          raises KALEIDON_FAULT_EVENTS (default 1000) solenoid events from the calling
//                   thread, numbered from 0, then returns
//   eventslater     returns, and a thread of the controller raises three solenoid events 50 ms later
//   flood           starts a thread that raises KALEIDON_FAULT_EVENTS solenoid events as fast as it can
//   stream          starts a thread that raises KALEIDON_FAULT_EVENTS solenoid events, numbered from 0,
//                   a fifth of a millisecond apart
//   endless         starts a thread that raises solenoid events as fast as it can until StopEmulation,
//                   which notes in the recording file how many it raised: "raised(<count>)"
//   fork            starts "sleep 1000" as a child and notes "forked(<pid>)" in the recording file
//   daemon          starts "sleep 1001" detached: a child in a session of its own forks it and exits;
//                   notes "forked(<pid>)" of the detached process
//   closechannel    closes the host's end of its channel to the bench, and returns: the host runs on
//   exec            execs "sleep 1000" in place of the host
//   chatter         starts a thread that writes to standard error without end, as fast as it can
//   chattychild     starts a detached process (a session of its own) that writes onto the host's channel
//                   for ever, and notes "channel-closed" in the recording file once it cannot
//   deepreply       writes onto the host's channel a reply whose result is a list nested 30,000 deep
//   hugelist        writes onto the host's channel a reply whose result says it holds 4 billion values
//   cutshort        writes onto the host's channel a reply whose result's text ends before its length says
//   longtext        RomPath (and GameList) returns a path (a game name) of KALEIDON_FAULT_CHARS characters;
//                   any other operation throws a ControllerError whose description is that long
//   longlater       returns, and from then on RomPath returns a path of KALEIDON_FAULT_CHARS characters
//   longlist        GameList returns names of 4,095 characters, KALEIDON_FAULT_CHARS characters in all,
//                   one more counted for each name
//   longwhat        throws std::runtime_error whose text is KALEIDON_FAULT_CHARS bytes
//   race            two threads of the controller add to one plain counter at once: a data race, which
//                   ThreadSanitizer reports in a plugin built with it
//   overflow        reads one element past the end of a heap block of KALEIDON_FAULT_SIZE (default 4)
//                   elements, which AddressSanitizer reports in a plugin built with it
//   dialog          shows a modal dialog for 300 ms and notes in the recording file the window it was
//                   shown above: "transient-for(<window id>)", 0 for none
//   restyle         sets the application's style sheet, style, palette, font, layout direction and
//                   default locale, as a controller may for its own windows, then returns
// With KALEIDON_GAME_LIST set, GameList returns the shape of that name (GameListShapes.h).
// Picking a game raises three solenoid events (1 on, 2 on, 1 off), so that a log has lines before a fault.
// With KALEIDON_RECORDING_FILE set, every call is appended to that file as it is made.
#include "FakeController.h"
#include "GameListShapes.h"
#include "HostLaunch.h"
#include "WireFormat.h"

#include <kaleidon/ControllerFactory.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QObject>
#include <QPalette>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <poll.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a controller may do to the whole application for its own windows' sake.
void restyleTheApplication()
{
    qApp->setStyleSheet(QStringLiteral("QWidget { font-size: 30px; color: red; } QPushButton { min-width: 300px; }"));
    QApplication::setStyle(QStringLiteral("Windows"));
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::magenta);
    QApplication::setPalette(palette);
    QFont font(QStringLiteral("Courier"));
    font.setPointSize(20);
    QApplication::setFont(font);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
}

struct Fault
{
    QString operation;
    QString kind;
};

Fault configuredFault()
{
    const QString text = qEnvironmentVariable("KALEIDON_FAULT");
    return {text.section(QLatin1Char(':'), 0, 0), text.section(QLatin1Char(':'), 1)};
}

int number(const char *variable, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok ? value : fallback;
}

// Writes a reply frame whose result's bytes writeResult makes, as a controller that found the host's
// channel could, ahead of the host's own reply.
void writeHostileReply(const std::function<void(QDataStream &)> &writeResult)
{
    // A reply with no result, its invalid value's 5 bytes cut off, then the crafted result, and
    // the header's length patched to match.
    QByteArray result;
    QDataStream body(&result, QIODevice::WriteOnly);
    writeResult(body);
    QByteArray frame = wire::encode(wire::Reply{0, false, QVariant(), 0, {}}).chopped(5) + result;
    QDataStream patch(&frame, QIODevice::ReadWrite);
    patch.device()->seek(3);
    patch << quint32(frame.size() - 7);
    for (qsizetype written = 0; written < frame.size();) {
        const ssize_t now = ::write(hostChannelFd, frame.constData() + written, std::size_t(frame.size() - written));
        if (now > 0) {
            written += now;
        } else if (errno == EAGAIN) {  // the host's end does not block: wait until the bench has read
            pollfd channel{hostChannelFd, POLLOUT, 0};
            ::poll(&channel, 1, 1000);
        } else {
            return;
        }
    }
}

// Notes the calling process's id, as the test sees it (/proc's), in the recording file; safe
// between fork and exec.
void noteOwnPid()
{
    const char *file = std::getenv("KALEIDON_RECORDING_FILE");
    if (!file)
        return;
    char self[32] = {};
    if (::readlink("/proc/self", self, sizeof self - 1) <= 0)
        return;
    char line[48];
    const int length = std::snprintf(line, sizeof line, "forked(%s)\n", self);
    const int descriptor = ::open(file, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (descriptor >= 0) {
        ssize_t written = ::write(descriptor, line, std::size_t(length));
        (void)written;
        ::close(descriptor);
    }
}

// Starts "sleep seconds", a child of this process, or detached from it as a daemon detaches.
void startSleep(const char *seconds, bool detached)
{
    const pid_t child = ::fork();
    if (child != 0) {
        if (detached)
            ::waitpid(child, nullptr, 0);
        return;
    }
    if (detached) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
    }
    noteOwnPid();
    ::execlp("sleep", "sleep", seconds, static_cast<char *>(nullptr));
    ::_exit(127);
}

// Starts a detached process that writes onto the host's channel, which it inherited, until it can
// no longer, then notes so.
void startChattyChild()
{
    const pid_t child = ::fork();
    if (child != 0) {
        ::waitpid(child, nullptr, 0);
        return;
    }
    ::setsid();
    if (::fork() != 0)
        ::_exit(0);
    const char junk[512] = {};
    while (::send(hostChannelFd, junk, sizeof junk, MSG_NOSIGNAL) > 0 || errno == EAGAIN || errno == EINTR)
        ::usleep(1000);
    const char *file = std::getenv("KALEIDON_RECORDING_FILE");
    const int descriptor = file ? ::open(file, O_WRONLY | O_APPEND | O_CREAT, 0644) : -1;
    if (descriptor >= 0) {
        const char line[] = "channel-closed\n";
        ssize_t written = ::write(descriptor, line, sizeof line - 1);
        (void)written;
    }
    ::_exit(0);
}

[[noreturn]] void crash()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
    std::abort();  // not reached
}

// Never true: it keeps the recursion below from being endless to the compiler.
volatile int deepestFrame = -1;

// Each frame holds a block of its own, so that the stack overflows after a few thousand calls.
[[gnu::noinline]] int overflowStack(int depth)
{
    volatile char block[1024];
    block[0] = char(depth);
    if (depth == deepestFrame)
        return 0;
    return overflowStack(depth + 1) + block[0];
}

}  // namespace

class FaultyController : public FakeController
{
public:
    FaultyController()
    {
        const Fault fault = configuredFault();
        if (fault.operation == u"RomPath" && fault.kind == u"longtext")
            setValue(QStringLiteral("RomPath"), longPath());
        const QString recording = qEnvironmentVariable("KALEIDON_RECORDING_FILE");
        if (!recording.isEmpty()) {
            setCallObserver([recording](const QString &call) {
                QFile file(recording);
                if (file.open(QIODevice::Append | QIODevice::Text))
                    file.write(call.toUtf8() + '\n');
            });
        }
    }
    ~FaultyController() override
    {
        joinThreads();
        misbehave(QStringLiteral("destructor"));
    }

    // Does what the fault table says for operation, if anything.
    void misbehave(const QString &operation)
    {
        const Fault fault = configuredFault();
        if (fault.operation != operation)
            return;
        const QString &kind = fault.kind;
        if (kind == u"segfault")
            crash();
        if (kind == u"abort")
            std::abort();
        if (kind == u"stackoverflow")
            overflowStack(0);
        if (kind == u"threadoverflow")
            std::thread([] { overflowStack(0); }).join();
        if (kind == u"exit3")
            std::exit(3);
        if (kind == u"terminate")
            std::terminate();
        if (kind == u"throw42")
            throw 42;
        if (kind == u"runtime_error")
            throw std::runtime_error("the fault table says so");
        if (kind == u"error")
            throw kaleidon::ControllerError(-7, QStringLiteral("refused by the fault table"));
        if (kind == u"hostcode")
            throw kaleidon::ControllerError(0x4B540002, QStringLiteral("refused with a code of its own choosing"));
        if (kind == u"block")
            std::this_thread::sleep_for(std::chrono::seconds(10));
        if (kind == u"sleep" || (kind == u"sleeponce" && QFile(qEnvironmentVariable("KALEIDON_FAULT_ONCE_FILE")).open(QIODevice::NewOnly)))
            std::this_thread::sleep_for(std::chrono::milliseconds(number("KALEIDON_FAULT_MS", 300)));
        if (kind == u"nestedloop") {
            QEventLoop loop;
            QTimer::singleShot(number("KALEIDON_FAULT_MS", 300), &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (kind == u"crashbetween") {
            // Queued now, run once the call has returned and its reply is on its way: whatever
            // comes in meanwhile waits behind it, so no later call can begin first.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { std::thread(crash).join(); }, Qt::QueuedConnection);
        }
        if (kind == u"elsewhere" || kind == u"elsewherelater") {
            if (::chdir(qgetenv("KALEIDON_FAULT_FOLDER").constData()) != 0)
                std::abort();
            if (kind == u"elsewhere")
                crash();
        }
        if (kind == u"crashlater" || kind == u"elsewherelater") {
            worker_ = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                crash();
            });
        }
        if (kind == u"events")
            raiseEvents(number("KALEIDON_FAULT_EVENTS", 1000));
        if (kind == u"eventslater") {
            joinThreads();
            worker_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                raiseEvents(3);
            });
        }
        if (kind == u"dialog")
            showDialog();
        if (kind == u"restyle")
            restyleTheApplication();
        if (kind == u"longtext")
            throw kaleidon::ControllerError(-7, QString(longTextSize(), u'e'));
        if (kind == u"longwhat")
            throw std::runtime_error(std::string(std::size_t(longTextSize()), 'w'));
        if (kind == u"longlater" && value(QStringLiteral("RomPath")).toString().size() != longTextSize())
            setValue(QStringLiteral("RomPath"), longPath());
        if (kind == u"race")
            race();
        if (kind == u"overflow") {
            const std::vector<int> block(std::size_t(number("KALEIDON_FAULT_SIZE", 4)), 1);
            overflowRead_ = block.data()[block.size()];
        }
        if (kind == u"stream") {
            joinThreads();
            const int events = number("KALEIDON_FAULT_EVENTS", 1000);
            worker_ = std::thread([this, events] {
                for (int i = 0; i < events; ++i) {
                    emitSolenoid(i, 1);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
        if (kind == u"endless") {
            joinThreads();
            endless_ = true;
            worker_ = std::thread([this] {
                qint64 raised = 0;
                for (; endless_.load(std::memory_order_relaxed); ++raised)
                    emitSolenoid(qint32(raised & 0xffff), qint32(raised & 1));
                raised_ = raised;
            });
        }
        if (kind == u"fork")
            startSleep("1000", false);
        if (kind == u"daemon")
            startSleep("1001", true);
        if (kind == u"closechannel")
            ::close(hostChannelFd);
        if (kind == u"exec")
            ::execlp("sleep", "sleep", "1000", static_cast<char *>(nullptr));
        if (kind == u"chatter") {
            std::thread([] {
                static const std::string chunk(4096, 'c');
                for (;;) {
                    if (::write(2, chunk.data(), chunk.size()) < 0)
                        return;
                }
            }).detach();
        }
        if (kind == u"chattychild")
            startChattyChild();
        if (kind == u"deepreply")
            writeHostileReply([](QDataStream &out) {
                for (int i = 0; i < 30000; ++i)
                    out << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
                out << quint32(QMetaType::Int) << qint8(0) << qint32(7);
            });
        if (kind == u"hugelist")
            writeHostileReply(
                [](QDataStream &out) { out << quint32(QMetaType::QVariantList) << qint8(0) << quint32(0xfffffff0); });
        if (kind == u"cutshort")
            writeHostileReply(
                [](QDataStream &out) { out << quint32(QMetaType::QString) << qint8(0) << quint32(1000) << quint32(0); });
        if (kind == u"flood") {
            joinThreads();
            const int events = number("KALEIDON_FAULT_EVENTS", 1000);
            worker_ = std::thread([this, events] { raiseEvents(events); });
        }
    }

    QVariant GameList(const QString &filter) override
    {
        const Fault fault = configuredFault();
        if (fault.operation == u"GameList" && fault.kind == u"longtext")
            return QStringList{QStringLiteral("Alpha"), QString(longTextSize(), u'g')};
        if (fault.operation == u"GameList" && fault.kind == u"longlist")
            return longGameList();
        misbehave(QStringLiteral("GameList"));
        const QString shape = qEnvironmentVariable("KALEIDON_GAME_LIST");
        return shape.isEmpty() ? FakeController::GameList(filter) : gameListShapes::shape(shape);
    }
    void SetSelectedGame(const QString &name) override
    {
        FakeController::SetSelectedGame(name);
        if (!name.isEmpty()) {
            emitSolenoid(1, 1);
            emitSolenoid(2, 1);
            emitSolenoid(1, 0);
        }
    }
    void StartEmulation(qint32 first, qint32 second) override
    {
        FakeController::StartEmulation(first, second);
        misbehave(QStringLiteral("StartEmulation"));
    }
    void StopEmulation() override
    {
        const bool wasEndless = endless_.exchange(false);
        joinThreads();
        if (wasEndless)
            note(QStringLiteral("raised(%1)").arg(raised_));
        FakeController::StopEmulation();
        misbehave(QStringLiteral("StopEmulation"));
    }
    qint32 GetSwitch(qint32 number) override
    {
        const qint32 state = FakeController::GetSwitch(number);
        misbehave(QStringLiteral("GetSwitch"));
        return state;
    }
    void SetSwitch(qint32 number, qint32 state) override
    {
        FakeController::SetSwitch(number, state);
        misbehave(QStringLiteral("SetSwitch"));
    }
    void ShowOptionsDialog(qint32 argument) override
    {
        FakeController::ShowOptionsDialog(argument);
        misbehave(QStringLiteral("ShowOptionsDialog"));
    }
    void ShowAboutDialog(qint32 argument) override
    {
        FakeController::ShowAboutDialog(argument);
        misbehave(QStringLiteral("ShowAboutDialog"));
    }
    void ShowPathsDialog(qint32 argument) override
    {
        FakeController::ShowPathsDialog(argument);
        misbehave(QStringLiteral("ShowPathsDialog"));
    }
    void SetBorderX(qint32 pixels) override
    {
        FakeController::SetBorderX(pixels);
        misbehave(QStringLiteral("SetBorderX"));
    }
    void SetBorderY(qint32 pixels) override
    {
        FakeController::SetBorderY(pixels);
        misbehave(QStringLiteral("SetBorderY"));
    }
    void SetWindowX(qint32 x) override
    {
        FakeController::SetWindowX(x);
        misbehave(QStringLiteral("SetWindowX"));
    }
    void SetWindowY(qint32 y) override
    {
        FakeController::SetWindowY(y);
        misbehave(QStringLiteral("SetWindowY"));
    }

private:
    static qsizetype longTextSize() { return number("KALEIDON_FAULT_CHARS", 1000); }
    static QString longPath()
    {
        QString path(longTextSize(), u'r');  // made in place: the controller's own text, once
        path[0] = u'/';
        return path;
    }
    // Names of 4,095 characters, each counted one more, and one shorter name for what is left.
    static QStringList longGameList()
    {
        constexpr qsizetype counted = 4096;
        QStringList names;
        qsizetype left = longTextSize();
        for (; left >= counted; left -= counted)
            names << QString(counted - 1, QChar(char16_t(u'a' + names.size() % 26)));
        if (left > 0)
            names << QString(left - 1, u'z');
        return names;
    }
    void showDialog()
    {
        QDialog dialog;
        QTimer::singleShot(300, &dialog, &QDialog::accept);
        QTimer::singleShot(100, &dialog, [&dialog] {
            const QWindow *parent = dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
            note(QStringLiteral("transient-for(%1)").arg(parent ? parent->winId() : 0));
        });
        dialog.exec();
    }
    static void note(const QString &line)
    {
        QFile file(qEnvironmentVariable("KALEIDON_RECORDING_FILE"));
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write(line.toUtf8() + '\n');
    }
    void race()
    {
        racy_ = 0;
        std::thread other([this] {
            for (int i = 0; i < 1000; ++i)
                ++racy_;
        });
        for (int i = 0; i < 1000; ++i)
            ++racy_;
        other.join();
    }
    void raiseEvents(int events)
    {
        for (int i = 0; i < events; ++i)
            emitSolenoid(i, i & 1);
    }
    void joinThreads()
    {
        if (worker_.joinable())
            worker_.join();
    }

    std::thread worker_;
    std::atomic<bool> endless_{false};  // the endless flood goes on
    qint64 raised_ = 0;                 // events the endless flood raised, once it is joined
    int racy_ = 0;                      // what the race adds to, from two threads with no lock
    int overflowRead_ = 0;              // what the overflow read, kept so that the read stays
};

class FaultyPlugin : public QObject, public kaleidon::ControllerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "faulty.json")
    Q_INTERFACES(kaleidon::ControllerFactory)

public:
    std::unique_ptr<kaleidon::Controller> createController(const QString &) override
    {
        auto controller = std::make_unique<FaultyController>();
        controller->misbehave(QStringLiteral("factory"));
        return controller;
    }
};

#include "FaultyPlugin.moc"
