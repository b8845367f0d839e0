// SPDX-License-Identifier: MIT
// Hosts forked from a warm launcher, as kaleidon-check starts them: they get what an exec would
// have given them (arguments, environment, descriptors), end as exec'd ones end, keep nothing the
// controller started beyond their end, and are exec'd after all when the launcher cannot serve
// them (a dynamic loader setting of their own) or has gone.
#include "HostLaunch.h"
#include "HostProcesses.h"
#include "IsolatedController.h"
#include "WarmLauncher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The parent of process pid, from /proc's stat; 0 when gone.
pid_t parentOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    return pid_t(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toInt());
}

IsolationOptions faultyHost(const QStringList &environment)
{
    IsolationOptions options;
    options.pluginFile = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);
    options.environment = QStringList{u"QT_QPA_PLATFORM=offscreen"_qs} + environment;
    return options;
}

kaleidon::ControllerError failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const kaleidon::ControllerError &error) {
        return error;
    }
    return kaleidon::ControllerError(0, u"no failure"_qs);
}

// Whether process pid has ended (a zombie has).
bool ended(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// The process this test started for the launcher.
pid_t launcherProcess()
{
    for (const QString &child : childProcesses()) {
        QFile name(QStringLiteral("/proc/%1/cmdline").arg(child));
        if (name.open(QIODevice::ReadOnly) && name.readAll().contains("--launcher"))
            return pid_t(child.toInt());
    }
    return 0;
}

}  // namespace

class WarmLauncherTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aHostIsForkedWhereTheLauncherServesIt_data();
    void aHostIsForkedWhereTheLauncherServesIt();
    void aForkedHostsEndIsTold_data();
    void aForkedHostsEndIsTold();
    void hostsAreExecdOnceTheLauncherHasGone();
};

void WarmLauncherTest::initTestCase()
{
    std::string error;
    QVERIFY2(WarmLauncher::startShared(defaultHostExecutable().toStdString(), &error), error.c_str());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitized launcher ends at once: every host is exec'd");
#endif
    if (!hostsAreContained() && childProcesses().size() != 1)
        QSKIP("the kernel refuses the hosts' namespaces here");
}

void WarmLauncherTest::cleanupTestCase()
{
    WarmLauncher::stopShared();
}

void WarmLauncherTest::aHostIsForkedWhereTheLauncherServesIt_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("forked");
    QTest::newRow("the launcher's own settings") << QStringList() << true;
    QTest::newRow("a setting of the controller's") << QStringList{u"KALEIDON_SETUP=given"_qs} << true;
    QTest::newRow("a dynamic loader setting of its own") << QStringList{u"LD_BIND_NOW=1"_qs} << false;
}

// Forked or exec'd, the host serves its controller alike, with the environment asked for.
void WarmLauncherTest::aHostIsForkedWhereTheLauncherServesIt()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, forked);
    QTemporaryDir scratch;
    // The fault the plugin reads from its environment: proof that the host has the one asked for.
    IsolationOptions options = faultyHost(environment + QStringList{u"KALEIDON_FAULT=GetSwitch:error"_qs});
    const std::unique_ptr<ControllerProxy> controller = startIsolatedController(options);
    const pid_t host = pid_t(controller->hostPid());
    const pid_t keeper = parentOf(host);
    QVERIFY(isKeeper(QString::number(keeper)));
    QCOMPARE(parentOf(keeper) == launcherProcess(), forked);
    QCOMPARE(parentOf(keeper) == ::getpid(), !forked);
    QFile name(QStringLiteral("/proc/%1/comm").arg(host));
    QVERIFY(name.open(QIODevice::ReadOnly));
    QCOMPARE(name.readAll().trimmed(), QByteArray("kaleidon-contro"));
    QCOMPARE(controller->GameList(QString()).toStringList(), (QStringList{u"beta"_qs, u"Alpha"_qs}));
    QVERIFY(failureOf([&] { controller->GetSwitch(1); }).description().contains(u"refused by the fault table"_qs));
    const HostShutdown ended = controller->shutdown();
    QVERIFY2(ended.exitedCleanly, qPrintable(ended.how));
}

void WarmLauncherTest::aForkedHostsEndIsTold_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("hostSignal");  // sent to the host while its controller's process runs; 0: none
    QTest::addColumn<QString>("how");
    QTest::newRow("a crash") << "StartEmulation:segfault" << 0 << segfaultCause;
    QTest::newRow("killed, a child in a session of its own running") << "StartEmulation:daemon" << SIGKILL
                                                                      << "signal 9 (Killed)";
}

void WarmLauncherTest::aForkedHostsEndIsTold()
{
    QFETCH(QString, fault);
    QFETCH(int, hostSignal);
    QFETCH(QString, how);
    QTemporaryDir scratch;
    const QString recording = scratch.filePath(u"calls.txt"_qs);
    const std::unique_ptr<ControllerProxy> controller = startIsolatedController(
        faultyHost({u"KALEIDON_FAULT="_qs + fault, u"KALEIDON_RECORDING_FILE="_qs + recording}));
    QCOMPARE(parentOf(parentOf(pid_t(controller->hostPid()))), launcherProcess());
    pid_t started = 0;
    if (hostSignal == 0) {
        QVERIFY(failureOf([&] { controller->StartEmulation(0, 99); }).description().endsWith(how));
    } else {
        controller->StartEmulation(0, 99);
        QTRY_VERIFY((started = notedProcess(recording)) > 0);
        QCOMPARE(::kill(pid_t(controller->hostPid()), hostSignal), 0);
        QVERIFY(failureOf([&] { controller->GetSwitch(1); }).description().endsWith(how));
    }
    QCOMPARE(controller->shutdown().how, how);
    if (started > 0)
        QTRY_VERIFY2(::kill(started, 0) != 0, "a process the controller started outlived its host");
}

// Killed, the launcher is not asked again: the next host is exec'd, and serves as well.
void WarmLauncherTest::hostsAreExecdOnceTheLauncherHasGone()
{
    const pid_t launcher = launcherProcess();
    QVERIFY(launcher > 0);
    QCOMPARE(::kill(launcher, SIGKILL), 0);
    QTRY_VERIFY(ended(launcher));
    for (int round = 0; round < 2; ++round) {
        const std::unique_ptr<ControllerProxy> controller = startIsolatedController(faultyHost({}));
        QCOMPARE(parentOf(parentOf(pid_t(controller->hostPid()))), ::getpid());
        QCOMPARE(controller->GameList(QString()).toStringList(), (QStringList{u"beta"_qs, u"Alpha"_qs}));
    }
}

QTEST_GUILESS_MAIN(WarmLauncherTest)
#include "test_warm_launcher.moc"
