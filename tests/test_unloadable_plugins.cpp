// SPDX-License-Identifier: MIT
// A file in a plugin folder that cannot be loaded is told, with its cause, wherever an author looks:
// on standard error, beside the window, in the trace and in kaleidon-check's reports; and what
// runs in its place is named, so that nobody takes it for the author's controller.
#include "BenchWindow.h"
#include "BothModes.h"
#include "ControllerFacility.h"
#include "SideNotice.h"
#include "TraceFormat.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

namespace {

const QString recordingPlugin = QStringLiteral(KALEIDON_RECORDING_PLUGIN_FILE);

QByteArray contentsOf(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Where the Qt metadata of a plugin file begins: the header that follows the note's owner name.
qsizetype metadataAt(const QByteArray &plugin)
{
    const qsizetype owner = plugin.indexOf(QByteArrayLiteral("qt-project!\0"));
    return owner < 0 ? -1 : owner + 12;
}

// A working plugin's bytes, changed as a broken build or a mistaken copy would have them.
using Breakage = std::function<QByteArray(QByteArray)>;

QByteArray withByte(QByteArray bytes, qsizetype at, char value)
{
    bytes[at] = value;
    return bytes;
}

// Makes file as the row says; false when this machine cannot make it (root reads every file).
using Maker = std::function<bool(const QString &file)>;

Maker written(const Breakage &breakage)
{
    return [breakage](const QString &file) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(breakage(contentsOf(recordingPlugin))) > 0;
    };
}

// Standard error, written to a file of its own while it lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    // What was written since, and standard error back where it was.
    QString text()
    {
        restore();
        return QString::fromLocal8Bit(contentsOf(file_.fileName()));
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// An author's plugin folder, searched first, and the one searched after it, which holds the
// plugin that runs in place of a broken file of the first (as the simulator does).
struct Folders
{
    QTemporaryDir root;
    QString authors() const { return root.filePath(u"plugins/kaleidon-controllers"_qs); }
    QString later() const { return root.filePath(u"later"_qs); }
    QString broken() const { return QDir(authors()).filePath(u"libmine.so"_qs); }
    QString fallback() const { return QDir(later()).filePath(u"libfallback.so"_qs); }
    bool make() const
    {
        return QDir().mkpath(authors()) && QDir().mkpath(later()) && QFile::copy(recordingPlugin, fallback());
    }
};

const QList<TraceRecord> linesOf(const Trace &trace, const QString &what)
{
    QList<TraceRecord> lines;
    for (const TraceRecord &record : trace.records)
        if (record.what == what)
            lines << record;
    return lines;
}

// A kind of file an author may find in a plugin folder that the bench cannot load, and the
// loader's words for it. An empty cause: nothing is broken, and nothing new is told.
struct Kind
{
    const char *name;
    Maker make;
    QString cause;
};

QList<Kind> kinds()
{
    const QByteArray plugin = contentsOf(recordingPlugin);
    const qsizetype iid = plugin.indexOf(QByteArrayLiteral("org.kaleidon.ControllerFactory/1"), metadataAt(plugin));
    return {
        {"nothing broken", [](const QString &) { return true; }, {}},
        {"truncated", written([](QByteArray bytes) { return bytes.left(4096); }),
         u"is not a valid ELF object"_qs},
        {"not a library at all", written([](QByteArray) { return QByteArrayLiteral("not a library\n"); }),
         u"is not a valid ELF object (file too small)"_qs},
        {"a library that is no Qt plugin",
         [](const QString &file) { return QFile::copy(QStringLiteral(KALEIDON_SDK_LIBRARY_FILE), file); },
         u"is not a Qt plugin (metadata not found)"_qs},
        // e_machine (offset 18) and the class (offset 4) of the ELF header.
        {"built for another processor",
         written([](QByteArray bytes) { return withByte(withByte(bytes, 18, char(0xb7)), 19, 0); }),
         u"is for a different processor"_qs},
        {"built for 32 bits", written([](QByteArray bytes) { return withByte(bytes, 4, 1); }),
         u"is for a different word size"_qs},
        // A factory of another interface than the bench's, as a mistyped interface id makes it.
        {"a plugin of another interface", written([iid](QByteArray bytes) { return withByte(bytes, iid + 29, 'X'); }),
         u"It is a Qt plugin of another interface (org.kaleidon.ControllerFactorX/1), not a controller plugin."_qs},
        {"unreadable",
         [](const QString &file) {
             return ::geteuid() != 0 && QFile::copy(recordingPlugin, file) && QFile::setPermissions(file, {});
         },
         u"Permission denied"_qs},
        {"a link to nothing",
         [](const QString &file) { return QFile::link(QFileInfo(file).dir().filePath(u"gone/libmine.so"_qs), file); },
         u"It is a symbolic link to "_qs},
    };
}

void addKindColumns()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QString>("cause");
}

}  // namespace

class UnloadablePluginsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aFileThatCannotBeLoadedIsToldWhereTheAuthorLooks_data();
    void aFileThatCannotBeLoadedIsToldWhereTheAuthorLooks();
    void kaleidonCheckDoesNotCheckWhatRunsInItsPlace_data();
    void kaleidonCheckDoesNotCheckWhatRunsInItsPlace();
};

void UnloadablePluginsTest::initTestCase()
{
    QVERIFY2(metadataAt(contentsOf(recordingPlugin)) > 0, "the recording plugin carries Qt's metadata note");
}

void UnloadablePluginsTest::aFileThatCannotBeLoadedIsToldWhereTheAuthorLooks_data()
{
    addKindColumns();
    QTest::addColumn<bool>("isolated");
    for (const Kind &kind : kinds()) {
        for (const bool isolated : {true, false})
            QTest::addRow("%s, %s", kind.name, isolated ? "isolated" : "in-process") << kind.make << kind.cause << isolated;
    }
}

void UnloadablePluginsTest::aFileThatCannotBeLoadedIsToldWhereTheAuthorLooks()
{
    QFETCH(Maker, make);
    QFETCH(QString, cause);
    QFETCH(bool, isolated);
    Folders folders;
    QVERIFY(folders.make());
    if (!make(folders.broken()))
        QSKIP("this user reads every file");
    ControllerFacility facility;
    facility.setSearchPaths({folders.authors(), folders.later()});
    SupervisorOptions options;
    options.isolated = isolated;
    options.traceFile = folders.root.filePath(u"trace.jsonl"_qs);
    StandardErrorCapture standardError;
    {
        BenchWindow window(facility, options);
        QVERIFY(window.load());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // What runs is the later folder's plugin, which lists one game of its own.
        QVERIFY(window.findChild<QComboBox *>(u"GameNames"_qs)->findText(u"from the plugin path"_qs) >= 0);
        QTest::qWait(50);  // the notice is shown once the window is
        const auto *notice = window.findChild<SideNotice *>(u"PluginNotice"_qs);
        if (cause.isEmpty()) {
            QVERIFY(!notice);
        } else {
            QVERIFY(notice);
            QTRY_VERIFY(notice->isVisible());
            const QString told = notice->text();
            QVERIFY2(told.startsWith(u"• "_qs + folders.broken() + u" cannot be loaded, so "_qs + folders.fallback()
                                     + u" runs in its place: "_qs),
                     qPrintable(told));
            QVERIFY2(told.contains(cause), qPrintable(told));
        }
    }
    const QString errors = standardError.text();
    QString error;
    const std::optional<Trace> trace = readTraceFile(options.traceFile, &error);
    QVERIFY2(trace, qPrintable(error));
    const QList<TraceRecord> lines = linesOf(*trace, u"plugin-not-loaded"_qs);
    if (cause.isEmpty()) {
        QVERIFY2(!errors.contains(u"kaleidon-test:"_qs), qPrintable(errors));
        QVERIFY(lines.isEmpty());
        return;
    }
    QCOMPARE(lines.size(), 1);
    const QJsonObject line = lines.first().details;
    QCOMPARE(line.value(u"file").toString(), folders.broken());
    QCOMPARE(line.value(u"loaded").toString(), folders.fallback());
    QVERIFY2(line.value(u"cause").toString().contains(cause), qPrintable(line.value(u"cause").toString()));
    const QString message = line.value(u"message").toString();
    QVERIFY2(message.endsWith(line.value(u"cause").toString()), qPrintable(message));
    QVERIFY2(errors.contains(u"kaleidon-test: "_qs + message + u'\n'), qPrintable(errors));
}

void UnloadablePluginsTest::kaleidonCheckDoesNotCheckWhatRunsInItsPlace_data()
{
    addKindColumns();
    for (const Kind &kind : kinds())
        QTest::newRow(kind.name) << kind.make << kind.cause;
}

// Found where the bench finds it (QT_PLUGIN_PATH), as an author's CI runs the check: with the
// author's file broken, the simulator would run in its place, and must not pass for it.
void UnloadablePluginsTest::kaleidonCheckDoesNotCheckWhatRunsInItsPlace()
{
    QFETCH(Maker, make);
    QFETCH(QString, cause);
    Folders folders;
    QVERIFY(folders.make());
    if (!make(folders.broken()))
        QSKIP("this user reads every file");
    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_PLUGIN_PATH"_qs, folders.root.filePath(u"plugins"_qs));
    check.setProcessEnvironment(environment);
    check.setWorkingDirectory(folders.root.path());
    const QString json = folders.root.filePath(u"report.json"_qs);
    check.start(QStringLiteral(KALEIDON_CHECK_EXECUTABLE), {u"--case"_qs, u"reads"_qs, u"--json"_qs, json});
    QVERIFY(check.waitForFinished(60000));
    const QString table = QString::fromUtf8(check.readAllStandardOutput());
    const QJsonObject report = QJsonDocument::fromJson(contentsOf(json)).object();
    if (cause.isEmpty()) {
        QVERIFY2(table.contains(u"\nPASSED: "_qs), qPrintable(table));
        QVERIFY(!report.value(u"about").toObject().contains(u"pluginsNotLoaded"));
        QCOMPARE(check.exitCode(), 0);
        return;
    }
    QVERIFY2(!table.contains(u"PASSED"_qs), qPrintable(table));
    QVERIFY2(table.contains(u"\nThe plugin found is not checked: "_qs + folders.broken() + u" cannot be loaded, so "_qs),
             qPrintable(table));
    QVERIFY2(table.contains(u"  plugin not loaded: "_qs + folders.broken()), qPrintable(table));
    QVERIFY2(table.contains(cause), qPrintable(table));
    QCOMPARE(check.exitCode(), 2);
    QCOMPARE(report.value(u"result").toString(), u"FAILED"_qs);
    const QJsonArray notLoaded = report.value(u"about").toObject().value(u"pluginsNotLoaded").toArray();
    QCOMPARE(notLoaded.size(), 1);
    QCOMPARE(notLoaded.first().toObject().value(u"file").toString(), folders.broken());
    QVERIFY(notLoaded.first().toObject().value(u"cause").toString().contains(cause));
    // A script played on the plugin found is refused as well.
    check.start(QStringLiteral(KALEIDON_CHECK_EXECUTABLE), {u"--script"_qs, QStringLiteral(KALEIDON_EXAMPLE_SCRIPT)});
    QVERIFY(check.waitForFinished(60000));
    const QString played = QString::fromUtf8(check.readAllStandardOutput());
    QVERIFY2(played.contains(folders.broken() + u" cannot be loaded, so "_qs), qPrintable(played));
    QCOMPARE(check.exitCode(), 2);
}

QTEST_MAIN(UnloadablePluginsTest)
#include "test_unloadable_plugins.moc"

