// SPDX-License-Identifier: MIT
// Starting a child with fork and exec: what it is handed, what it is not, and how its end is told.
#include "ChildProcess.h"
#include "HostLaunch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Builds the spawn that most tests here start from: /bin/sh with the script as one -c argument, so
// the script needs no further quoting. PATH is the single variable the child is meant to see; a
// test that needs another appends it, and one that needs another program overwrites executable
// afterwards.
ChildSpawn shell(const QString &script, const QString &outputFile = {})
{
    ChildSpawn spawn;
    spawn.executable = "/bin/sh";
    // The program's own name is left out: the in-place test further down expects the executable to
    // be put in front of these as argv[0].
    spawn.arguments = {"-c", script.toStdString()};
    spawn.environment = {"PATH=/usr/bin:/bin"};
    spawn.outputFile = outputFile.toStdString();
    return spawn;
}

// A file that cannot be opened reads as empty, so output that was never written shows up as a
// failed comparison in the caller.
QByteArray contentsOf(const QString &file)
{
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

// What a pipe's writers wrote until they closed it.
QByteArray drain(int readEnd)
{
    QByteArray all;
    char buffer[256];
    // read blocks while some process still holds the write end and returns 0 once the last one is
    // closed. The caller must therefore have closed its own copies first, or this loop never ends.
    // An error (-1) ends it too.
    for (ssize_t got; (got = ::read(readEnd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, got);
    return all;
}

// Each row of a test with and without a namespace of the child's own.
void addContainedColumn()
{
    // A test using these rows fetches the column by this name and type and copies it into the
    // spawn.
    QTest::addColumn<bool>("contained");
    QTest::newRow("plain") << false;
    QTest::newRow("contained") << true;
}

}  // namespace

// Qt Test runs each private slot as a test, and takes the rows for a slot from the one named the
// same with _data added. The pairing is by name, so the two must be renamed together. A failed
// check returns from the slot at once, skipping whatever cleanup follows it.
class ChildProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void descriptorsReachTheirPlacesAndNoOthersPass_data();
    void descriptorsReachTheirPlacesAndNoOthersPass();
    void theChildGetsExactlyTheEnvironmentGiven();
    void outputIsAppendedToTheFilesNamed();
    void aChildThatCannotBeStartedSaysWhy_data();
    void aChildThatCannotBeStartedSaysWhy();
    void howTheChildEndedIsTold_data();
    void howTheChildEndedIsTold();
    void theDescriptorTellsTheEndWithoutAWait();
    void theChildStepRunsBeforeExec();
    void aChildRunInPlaceOfExecGetsWhatExecWouldGiveIt_data();
    void aChildRunInPlaceOfExecGetsWhatExecWouldGiveIt();
    void aChildStillRunningIsEndedWithItsHolder_data();
    void aChildStillRunningIsEndedWithItsHolder();
    void aContainedChildIsWhoItWasAndTakesItsDescendantsAlong();
};

void ChildProcessTest::descriptorsReachTheirPlacesAndNoOthersPass_data()
{
    addContainedColumn();
}

// A script writes a different word to each place and then becomes ls. The pipes show whether each
// word came out at the right end, and the listing shows which descriptors were open in the child.
void ChildProcessTest::descriptorsReachTheirPlacesAndNoOthersPass()
{
    QFETCH(bool, contained);
    // Two pipes whose write ends trade places in the child (each sits on the other's place),
    // and a descriptor left without close-on-exec that the child must not get.
    int first[2], second[2];
    // Close-on-exec covers the pipes' original ends, so they do not reach the child's program by
    // themselves. The copies dup2 makes at 40 and 41 do not carry that flag.
    QVERIFY(::pipe2(first, O_CLOEXEC) == 0 && ::pipe2(second, O_CLOEXEC) == 0);
    const int a = 40, b = 41;
    // F_GETFD fails on a number that is not open. Were 40 or 41 in use, dup2 would silently close
    // what this process has there.
    QVERIFY(::fcntl(a, F_GETFD) < 0 && ::fcntl(b, F_GETFD) < 0);
    QVERIFY(::dup2(first[1], a) == a && ::dup2(second[1], b) == b);
    ::close(first[1]);
    ::close(second[1]);
    const int stray = ::open("/dev/null", O_RDONLY);
    QVERIFY(stray >= 0);
    QTemporaryDir dir;
    const QString listing = dir.filePath(QStringLiteral("fds"));
    // With a = 40 and b = 41 the script reads "echo first >&41; echo second >&40".
    ChildSpawn spawn = shell(QStringLiteral("echo first >&%2; echo second >&%1; exec ls /proc/self/fd").arg(a).arg(b), listing);
    spawn.executable = "/bin/bash";  // dash redirects single-digit descriptors only
    // Each pair is the descriptor here and its place in the child: 40, the first pipe, goes to 41,
    // where the script writes "first". Plain dup2 calls in list order would fail, since copying 40
    // onto 41 destroys the source of the second pair before it is used.
    spawn.descriptors = {{a, b}, {b, a}};
    spawn.contained = contained;
    std::string error;
    std::optional<ChildProcess> child = ChildProcess::start(spawn, &error);
    ::close(a);
    ::close(b);
    QVERIFY2(child, error.c_str());
    QVERIFY(child->waitForExit(10s));
    ::close(stray);
    // This process closed its write ends right after the start and the child has ended, so both
    // reads come to an end of file. A write end still open here would leave drain waiting.
    QCOMPARE(drain(first[0]), QByteArray("first\n"));
    QCOMPARE(drain(second[0]), QByteArray("second\n"));
    ::close(first[0]);
    ::close(second[0]);
    // What ls has open: what it was handed, and (3) the folder it lists.
    QCOMPARE(contentsOf(listing).split('\n'),
             QByteArrayList({"0", "1", "2", "3", QByteArray::number(a), QByteArray::number(b), ""}));
}

void ChildProcessTest::theChildGetsExactlyTheEnvironmentGiven()
{
    // The variable stays set in this process for the tests that run after this one.
    qputenv("KALEIDON_NOT_HANDED", "parent's");
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("env"));
    // The form ${NAME-unset} gives "unset" for a variable that does not exist, but not for one
    // that exists and is empty, so an emptied variable would not pass for an absent one.
    ChildSpawn spawn = shell(QStringLiteral("echo \"${GIVEN-unset} ${KALEIDON_NOT_HANDED-unset}\""), output);
    spawn.environment.push_back("GIVEN=a value with spaces");
    std::string error;
    std::optional<ChildProcess> child = ChildProcess::start(spawn, &error);
    QVERIFY2(child, error.c_str());
    QVERIFY(child->waitForExit(10s));
    QCOMPARE(contentsOf(output), QByteArray("a value with spaces unset\n"));
}

// The output file exists beforehand and must keep its line; the error file does not and must be
// created. Separate files also show that the two streams are not mixed.
void ChildProcessTest::outputIsAppendedToTheFilesNamed()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out")), errors = dir.filePath(QStringLiteral("err"));
    QFile earlier(output);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\n");
    earlier.close();
    // read fails at once when standard input is at its end, which prints "no input". A child
    // reading this process's own input could wait there instead.
    ChildSpawn spawn = shell(QStringLiteral("echo out; echo err >&2; read line || echo no input"), output);
    spawn.errorFile = errors.toStdString();
    std::string error;
    std::optional<ChildProcess> child = ChildProcess::start(spawn, &error);
    QVERIFY2(child, error.c_str());
    QVERIFY(child->waitForExit(10s));
    QCOMPARE(contentsOf(output), QByteArray("earlier\nout\nno input\n"));
    QCOMPARE(contentsOf(errors), QByteArray("err\n"));
}

void ChildProcessTest::aChildThatCannotBeStartedSaysWhy_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("outputFile");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("contained");
    // Both kinds of child must give the same words, so each case is added twice; the suffix keeps
    // the row names distinct.
    for (const bool contained : {false, true}) {
        const char *how = contained ? ", contained" : "";
        QTest::addRow("no such file%s", how) << "/nonexistent/program" << QString() << "execve: No such file or directory"
                                             << contained;
        QTest::addRow("not in PATH%s", how) << "kaleidon-no-such-program" << QString()
                                            << "execve: No such file or directory" << contained;
        // The empty executable tells the test to make a file of its own, since the temporary
        // folder exists only while the test function runs.
        QTest::addRow("not executable%s", how) << "" << QString() << "execve: Permission denied" << contained;
        // The program could be run, which leaves the output file as the one thing to fail. The
        // message then starts with the file's path instead of "execve", and the test skips its
        // second half for this row.
        QTest::addRow("output unwritable%s", how) << "/bin/true" << "/nonexistent/out"
                                                  << "/nonexistent/out: No such file or directory" << contained;
    }
}

// Checks both ways to learn of a failure: start gives no child and fills in the error, while begin
// gives a child whose failure comes out of confirmStarted with the same text.
void ChildProcessTest::aChildThatCannotBeStartedSaysWhy()
{
    QFETCH(QString, executable);
    QFETCH(QString, outputFile);
    QFETCH(QString, error);
    QFETCH(bool, contained);
    QTemporaryDir dir;
    if (executable.isEmpty()) {  // a file without the right to run it
        executable = dir.filePath(QStringLiteral("data"));
        QFile data(executable);
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("#!/bin/sh\n");
        // No execute bit is set for anyone, so execve is refused even for root. Leaving the block
        // closes the file, so its being open for writing cannot be the reason for the failure.
        data.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    ChildSpawn spawn;
    spawn.executable = executable.toStdString();
    spawn.outputFile = outputFile.toStdString();
    spawn.contained = contained;
    std::string said;
    QVERIFY(!ChildProcess::start(spawn, &said));
    QCOMPARE(QString::fromStdString(said), error);
    // Begun without a wait, the child's failed exec is told once it is confirmed.
    if (error.startsWith(u"execve")) {
        std::string confirmed;
        // begin succeeds although the exec is bound to fail; the child must then count as no
        // longer running once confirmStarted has returned false.
        std::optional<ChildProcess> begun = ChildProcess::begin(spawn, &confirmed);
        QVERIFY(begun);
        QVERIFY(!begun->confirmStarted(&confirmed));
        QCOMPARE(QString::fromStdString(confirmed), error);
        QVERIFY(!begun->running());
    }
}

void ChildProcessTest::howTheChildEndedIsTold_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("signalled");
    // The exit status where signalled is false, the signal's number where it is true.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("contained");
    for (const bool contained : {false, true}) {
        const char *how = contained ? ", contained" : "";
        QTest::addRow("exit 0%s", how) << "exit 0" << false << 0 << "exited with status 0" << contained;
        QTest::addRow("exit 3%s", how) << "exit 3" << false << 3 << "exited with status 3" << contained;
        // The shell signals itself. In a namespace of its own the child has id 2, as the last test
        // checks, and that matters here: the kernel does not let a namespace's first process be
        // killed by a signal from inside it.
        QTest::addRow("killed%s", how) << "kill -KILL $$" << true << int(SIGKILL) << "signal 9 (Killed)" << contained;
        QTest::addRow("terminated%s", how) << "kill -TERM $$" << true << int(SIGTERM) << "signal 15 (Terminated)"
                                           << contained;
        // The limit of 0 keeps the abort from leaving a core file behind.
        QTest::addRow("aborted%s", how) << "ulimit -c 0; kill -ABRT $$" << true << int(SIGABRT) << "signal 6 (Aborted)"
                                        << contained;
    }
}

void ChildProcessTest::howTheChildEndedIsTold()
{
    QFETCH(QString, script);
    QFETCH(bool, signalled);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(bool, contained);
    ChildSpawn spawn = shell(script);
    spawn.contained = contained;
    std::string error;
    std::optional<ChildProcess> child = ChildProcess::start(spawn, &error);
    QVERIFY2(child, error.c_str());
    QVERIFY(child->waitForExit(10s));
    QVERIFY(!child->running());
    QVERIFY(child->exit());
    QCOMPARE(child->exit()->signalled, signalled);
    QCOMPARE(child->exit()->code, code);
    QCOMPARE(describeExit(*child->exit()), description);
}

void ChildProcessTest::theDescriptorTellsTheEndWithoutAWait()
{
    std::string error;
    std::optional<ChildProcess> child = ChildProcess::start(shell(QStringLiteral("sleep 0.3; exit 5")), &error);
    QVERIFY2(child, error.c_str());
    QVERIFY(child->descriptor() >= 0);
    // The descriptor becomes readable when the child ends, so it can be watched in an event loop
    // along with others.
    pollfd ended{child->descriptor(), POLLIN, 0};
    // A result of 0 is a timeout: 50 ms pass while the child sleeps for 300.
    QCOMPARE(::poll(&ended, 1, 50), 0);  // still sleeping
    QVERIFY(::poll(&ended, 1, 10000) == 1);
    // No waitForExit comes before this, so running and exit have to learn of the end by
    // themselves.
    QVERIFY(!child->running());
    QCOMPARE(child->exit()->code, 5);
}

void ChildProcessTest::theChildStepRunsBeforeExec()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("group"));
    // The step puts the child in a group of its own: the shell's group is its own id.
    ChildSpawn spawn = shell(QStringLiteral("ps -o pgid= -p $$ | tr -d ' '; echo $$"), output);
    // setpgid(0, 0) makes the caller the leader of a new group whose id is its own process id.
    // Without the step the shell would stay in the group it inherited, and the first line printed
    // would differ from the second.
    spawn.inChild = [] { ::setpgid(0, 0); };
    std::string error;
    std::optional<ChildProcess> child = ChildProcess::start(spawn, &error);
    QVERIFY2(child, error.c_str());
    QVERIFY(child->waitForExit(10s));
    const QByteArrayList lines = contentsOf(output).split('\n');
    // Two printed lines and the empty piece after the last newline.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QByteArray::number(child->pid()));
    QCOMPARE(lines.at(1), QByteArray::number(child->pid()));
}

namespace {

// Does nothing, but has to be a real handler: exec puts a caught signal back to its default and
// leaves an ignored one ignored, so SIG_IGN would not show the difference.
void noteSignal(int) {}

// Run in a forked child in place of exec: writes what it was given, waits for its release, exits 7.
int describeWhatTheChildHas(int argc, char **argv)
{
    std::printf("argv:");
    for (int i = 0; i < argc; ++i)
        std::printf(" %s", argv[i]);
    const char *given = std::getenv("GIVEN");
    std::printf("\nGIVEN=%s NOT_HANDED=%s\n", given ? given : "unset",
                std::getenv("KALEIDON_NOT_HANDED") ? "set" : "unset");
    // With no new action given, sigaction only reports the current one.
    struct sigaction usr1 {};
    ::sigaction(SIGUSR1, nullptr, &usr1);
    std::printf("SIGUSR1 %s\n", usr1.sa_handler == SIG_DFL ? "default" : "caught");
    // The kernel keeps 15 characters of a process name, so "kaleidon-child-program" reads back as
    // "kaleidon-child-". The text ends with its own newline, hence none in the format. The file
    // stays open until the function returns, so its descriptor is among those listed next.
    QFile name(QStringLiteral("/proc/self/comm"));
    std::printf("name %s", name.open(QIODevice::ReadOnly) ? name.readAll().constData() : "?");
    std::printf("descriptors");
    for (const QString &descriptor : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System, QDir::Name))
        std::printf(" %s", qPrintable(descriptor));
    std::printf("\n");
    // Standard output is a file here and so fully buffered. Flushing now puts the text there
    // however the process ends after this function returns.
    std::fflush(stdout);
    char release = 0;
    // Blocks until the test writes its byte, which gives 7. If the write end is closed without
    // one, read returns 0 and the status is 1.
    return ::read(3, &release, 1) == 1 ? 7 : 1;
}

}  // namespace

void ChildProcessTest::aChildRunInPlaceOfExecGetsWhatExecWouldGiveIt_data()
{
    addContainedColumn();
}

void ChildProcessTest::aChildRunInPlaceOfExecGetsWhatExecWouldGiveIt()
{
    QFETCH(bool, contained);
    // What this process has that the child must not keep: a caught signal, a descriptor open
    // without close-on-exec, a variable of its environment.
    ::signal(SIGUSR1, noteSignal);
    qputenv("KALEIDON_NOT_HANDED", "parent's");
    const int stray = ::open("/dev/null", O_RDONLY);
    int release[2];
    QVERIFY(stray >= 0 && ::pipe2(release, O_CLOEXEC) == 0);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out"));
    // Taken for its environment and output file; the program and its arguments are replaced below.
    ChildSpawn spawn = shell({}, output);
    spawn.executable = "/nonexistent/kaleidon-child-program";  // never exec'd: only its name is used
    spawn.arguments = {"--an", "argument"};
    spawn.environment.push_back("GIVEN=given");
    // The function reads its release from 3. That number may be taken in this process, since open
    // hands out the lowest free one and stray may have got it.
    spawn.descriptors = {{release[0], 3}};
    spawn.runInstead = describeWhatTheChildHas;
    spawn.contained = contained;
    std::string error;
    std::optional<ChildProcess> child = ChildProcess::begin(spawn, &error);
    ::close(release[0]);
    ::signal(SIGUSR1, SIG_DFL);
    QVERIFY2(child, error.c_str());
    // Started as soon as the function runs, not once it returns.
    QVERIFY2(child->confirmStarted(&error), error.c_str());
    // The function is still blocked on its read, so a child that had already ended would mean it
    // got no working descriptor at 3.
    QVERIFY(child->running());
    QCOMPARE(::write(release[1], "x", 1), 1);
    ::close(release[1]);
    QVERIFY(child->waitForExit(10s));
    ::close(stray);
    QCOMPARE(child->exit()->code, 7);
    // Its standard streams, the descriptor handed to it, and (the last) the folder it lists.
    QCOMPARE(contentsOf(output).split('\n'),
             QByteArrayList({"argv: /nonexistent/kaleidon-child-program --an argument", "GIVEN=given NOT_HANDED=unset",
                             "SIGUSR1 default", "name kaleidon-child-", "descriptors 0 1 2 3 4", ""}));
}

void ChildProcessTest::aChildStillRunningIsEndedWithItsHolder_data()
{
    addContainedColumn();
}

void ChildProcessTest::aChildStillRunningIsEndedWithItsHolder()
{
    QFETCH(bool, contained);
    // Kept outside the block, because the child object is destroyed at the block's end and the id
    // is needed after that.
    pid_t pid = 0;
    {
        // exec makes sleep take the shell's place, so the id checked later is that of the sleeping
        // process itself.
        ChildSpawn spawn = shell(QStringLiteral("exec sleep 100"));
        spawn.contained = contained;
        std::string error;
        std::optional<ChildProcess> child = ChildProcess::start(spawn, &error);
        QVERIFY2(child, error.c_str());
        QVERIFY(child->running());
        // A wait that runs out must report false and leave the child alone.
        QVERIFY(!child->waitForExit(20ms));
        // start also succeeds where the kernel refuses the namespaces, and contained() then says
        // so. The row is skipped, as it would only repeat the plain one.
        if (contained && !child->contained())
            QSKIP("the kernel refuses the child's namespaces here");
        pid = child->pid();
    }
    // Killed and reaped: not even a zombie is left.
    QCOMPARE(::kill(pid, 0), -1);
    // Signal 0 only asks whether the process exists. ESRCH says it does not; a zombie would still
    // be found, and EPERM would mean a process is there.
    QCOMPARE(errno, ESRCH);
}

// The user's own ids, its id 2 in its namespace and its real one outside it; a grandchild in a
// session of its own, still running as the child ends, ends with it.
void ChildProcessTest::aContainedChildIsWhoItWasAndTakesItsDescendantsAlong()
{
    QTemporaryDir dir;
    // The grandchild writes its id to the second file, and the shell loops until that file has
    // content before it exits with 3. The grandchild is thus sure to be running when the shell
    // ends.
    const QString output = dir.filePath(QStringLiteral("out")), grandchild = dir.filePath(QStringLiteral("grandchild"));
    // The shell reads its own stat itself (a redirection of a built-in): its id as /proc names it.
    ChildSpawn spawn = shell(QStringLiteral("id -u; id -g; echo $$; read outer rest < /proc/self/stat; echo $outer; "
                                            "setsid sh -c 'read id rest < /proc/self/stat; echo $id > %1; exec sleep 100' & "
                                            "while [ ! -s %1 ]; do sleep 0.01; done; exit 3").arg(grandchild),
                             output);
    spawn.contained = true;
    std::string error;
    std::optional<ChildProcess> child = ChildProcess::start(spawn, &error);
    QVERIFY2(child, error.c_str());
    if (!child->contained())
        QSKIP("the kernel refuses the child's namespaces here");
    QVERIFY(child->waitForExit(10s));
    QCOMPARE(child->exit()->code, 3);
    const QByteArrayList lines = contentsOf(output).split('\n');
    // Four printed lines and the empty piece after the last newline.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QByteArray::number(::geteuid()));
    QCOMPARE(lines.at(1), QByteArray::number(::getegid()));
    QCOMPARE(lines.at(2), QByteArray::number(child->ownPid()));
    QCOMPARE(child->ownPid(), 2);  // the keeper is the first
    // The /proc the shell reads still counts in the outer namespace, so this line is the id this
    // process knows the child by, while $$ gave the inner one.
    QCOMPARE(lines.at(3), QByteArray::number(child->pid()));
    // A missing or empty file gives 0, and kill(0, 0) would ask about this process's own group, so
    // the id is checked first.
    const pid_t left = pid_t(contentsOf(grandchild).trimmed().toInt());
    QVERIFY(left > 0);
    // Asked once, with no retry: the grandchild must be gone by the time waitForExit returns.
    // Being in a session of its own, it is out of reach of a signal to the child's process group.
    QCOMPARE(::kill(left, 0), -1);
    QCOMPARE(errno, ESRCH);
}

// Runs without a GUI application, so no display is needed. The moc include belongs here because
// the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(ChildProcessTest)
#include "test_child_process.moc"
