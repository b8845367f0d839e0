// SPDX-License-Identifier: MIT
// Finding and creating controllers: plugin files, their order, and what a failure says.
#include "ControllerFacility.h"
#include "FakeController.h"
#include "BenchWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Set by the build. Controller plugins lie in its kaleidon-controllers subfolder, and the tests
// count on it being one of Qt's library paths.
const QString pluginRoot = QStringLiteral(KALEIDON_TEST_PLUGIN_ROOT);

// The game list tells which controller was made: the recording plugin lists the single game "from
// the plugin path", so its presence or absence shows where create() went.
QStringList gamesOf(kaleidon::Controller &controller)
{
    return controller.GameList(QString()).toStringList();
}

// What create() throws for programId.
kaleidon::ControllerError failureOf(const ControllerFacility &facility, const QString &programId)
{
    try {
        facility.create(programId);
    } catch (const kaleidon::ControllerError &error) {
        return error;
    }
    return kaleidon::ControllerError(0, QStringLiteral("nothing was thrown"));
}

// Keeps Qt's plugin directories as the test found them, whatever the test does to them.
class LibraryPathsGuard
{
public:
    // Runs on every way out of the test, including the early return of a failed QVERIFY, so later
    // tests still find pluginRoot on the path.
    ~LibraryPathsGuard() { QCoreApplication::setLibraryPaths(saved_); }

private:
    // Taken as the guard is constructed, so the guard has to be declared before the paths are
    // changed.
    QStringList saved_ = QCoreApplication::libraryPaths();
};

// Plugin files copied under names of a test's choosing, into folders of their own.
class PluginFolders
{
public:
    // Copies source into the folder numbered folder (0 is searched first) as name.
    bool place(int folder, const QString &name, const QString &source)
    {
        // The parameter hides the method of the same name, hence this->. A folder that exists
        // already is no failure, but QFile::copy does not overwrite: placing the same name twice
        // in one folder returns false.
        const QString path = this->folder(folder);
        return QDir().mkpath(path) && QFile::copy(source, QDir(path).filePath(name));
    }
    QString folder(int number) const { return root_.filePath(QString::number(number)); }
    // In the order they are searched. Folder 1 exists on disk only once something has been placed
    // in it, so a row with an empty second list also searches a path that is not there.
    QStringList folders() const { return {folder(0), folder(1)}; }

private:
    // Deletes the copies when it is destroyed, so anything that uses the plugin files should be
    // declared after the PluginFolders that holds them.
    QTemporaryDir root_;
};

// Built from pluginRoot, so it must stay below it: the constants of one source file are
// initialized in the order they are defined.
const QString recordingPlugin = pluginRoot + u"/kaleidon-controllers/libkaleidon_recording_plugin.so"_qs;
// Serves Kaleidon.Broken, not the identifier the folder tests ask for, which makes it the
// neighbour that must be neither chosen nor counted as passed over.
const QString brokenPlugin = pluginRoot + u"/kaleidon-controllers/libkaleidon_broken_plugin.so"_qs;
const QString faultyPlugin = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);

}  // namespace

// QtTest runs the private slots in the order declared here and fills a test's rows from the slot
// of the same name ending in _data. The tests share one process, so whatever one changes in Qt's
// global state must be put back before the next.
class FacilityTest : public QObject
{
    Q_OBJECT

private slots:
    void aPluginOnQtsPluginPathComesFirst();
    void theSimulatorIsFoundInTheBenchsOwnFolder();
    void anInProcessFactoryComesBeforeAnyFile();
    void failuresNameTheIdentifier_data();
    void failuresNameTheIdentifier();
    void aPluginRecordsItsSdkVersion();
    void pluginCompatibility_data();
    void pluginCompatibility();
    void theBenchStartsUpOnAPluginFromQtsPluginPath();
    void ofAFoldersPluginsTheFirstByNameIsLoaded_data();
    void ofAFoldersPluginsTheFirstByNameIsLoaded();
};

// Each file is written "name=plugin", and the results are given relative to the folders' common
// root, so "0/libmine.so" is libmine.so in the folder searched first.
void FacilityTest::ofAFoldersPluginsTheFirstByNameIsLoaded_data()
{
    QTest::addColumn<QStringList>("first");   // "name=plugin" in the folder searched first
    QTest::addColumn<QStringList>("second");  // and in the one searched after it
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QStringList>("passedOver");
    // The words after the equals sign are the keys of the sources table in the test. A key that is
    // missing there gives an empty source path, the copy fails, and the row stops at place().
    const QString recording = u"=recording"_qs, faulty = u"=faulty"_qs, broken = u"=broken"_qs;
    QTest::newRow("one plugin") << QStringList{u"libmine.so"_qs + recording} << QStringList{} << "0/libmine.so"
                                << QStringList{};
    // An author's old build beside the new one: the names decide, not the order the files were made in.
    QTest::newRow("an old build beside the new one")
        << QStringList{u"libmine-old.so"_qs + faulty, u"libmine-new.so"_qs + recording} << QStringList{}
        << "0/libmine-new.so" << QStringList{u"0/libmine-old.so"_qs};
    // Placed in the order c, a, b, so neither the first nor the last file made is the right
    // answer. The files passed over are expected in name order too: b, then c.
    QTest::newRow("three builds") << QStringList{u"libc.so"_qs + faulty, u"liba.so"_qs + recording, u"libb.so"_qs + faulty}
                                  << QStringList{} << "0/liba.so" << QStringList{u"0/libb.so"_qs, u"0/libc.so"_qs};
    // The broken plugin gets the earlier name on purpose: only files serving the identifier
    // compete, so libb.so is loaded and liba.so is not reported.
    QTest::newRow("beside a plugin for another identifier")
        << QStringList{u"liba.so"_qs + broken, u"libb.so"_qs + recording} << QStringList{} << "0/libb.so" << QStringList{};
    // A later folder's plugin is one an earlier folder's replaces, as the simulator is: not told.
    QTest::newRow("replacing a later folder's") << QStringList{u"libz.so"_qs + recording}
                                                << QStringList{u"liba.so"_qs + faulty} << "0/libz.so" << QStringList{};
}

// Lays out the row's files, then checks that the choice, the file create() loads and the notice
// for the user all agree.
void FacilityTest::ofAFoldersPluginsTheFirstByNameIsLoaded()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, loaded);
    QFETCH(QStringList, passedOver);
    const QHash<QString, QString> sources{
        {u"recording"_qs, recordingPlugin}, {u"faulty"_qs, faultyPlugin}, {u"broken"_qs, brokenPlugin}};
    PluginFolders folders;
    for (int folder : {0, 1}) {
        // Splits "libmine-old.so=faulty" at the equals sign: section 0 is the name of the copy,
        // the rest picks the plugin copied.
        for (const QString &file : folder == 0 ? first : second)
            QVERIFY(folders.place(folder, file.section(u'=', 0, 0), sources.value(file.section(u'=', 1))));
    }
    ControllerFacility facility;
    facility.setSearchPaths(folders.folders());
    // The root is private to PluginFolders, so it is reached as the parent of folder 0. The path
    // then reads <root>/0/../0/libmine.so, which is why both sides go through cleanPath before
    // they are compared.
    const auto inFolders = [&](const QString &file) { return QDir(folders.folder(0) + u"/.."_qs).filePath(file); };
    const PluginChoice choice = facility.pluginChoiceFor(controllerProgramId);
    QCOMPARE(QDir::cleanPath(choice.file), QDir::cleanPath(inFolders(loaded)));
    QStringList passed;
    // Every path is taken relative to folder 0. A file wrongly reported from folder 1 would come
    // out as "0/../1/liba.so" and match no row.
    for (const QString &file : choice.passedOver)
        passed << QDir(folders.folder(0)).relativeFilePath(file).prepend(u"0/"_qs);
    QCOMPARE(passed, passedOver);
    QCOMPARE(facility.pluginFileFor(controllerProgramId), choice.file);
    // What create() loads is the file chosen: the recording plugin lists one game of its own.
    QCOMPARE(gamesOf(*facility.create(controllerProgramId)), QStringList{u"from the plugin path"_qs});
    const QString notice = ControllerFacility::passedOverNotice(choice, controllerProgramId);
    QCOMPARE(notice.isEmpty(), passedOver.isEmpty());
    // The full text is compared only when one file is passed over, and it spells out the names of
    // the "old build" row, the only such row. Another row with a single file passed over needs
    // this text to follow its names.
    if (passedOver.size() == 1)
        QCOMPARE(notice, folders.folder(0) + u" holds 2 plugins that serve \"Kaleidon.Controller\": libmine-new.so is "
                                              "loaded, the first by file name, and libmine-old.so is passed over"_qs);
}

void FacilityTest::aPluginOnQtsPluginPathComesFirst()
{
    // A precondition on the environment the test is started with: Qt reads QT_PLUGIN_PATH into its
    // library paths, and without pluginRoot there the checks below mean nothing.
    QVERIFY2(QCoreApplication::libraryPaths().contains(pluginRoot), "QT_PLUGIN_PATH is set by the test");
    ControllerFacility facility;
    QCOMPARE(facility.searchPaths().first(), QDir(pluginRoot).filePath(u"kaleidon-controllers"_qs));
    std::unique_ptr<kaleidon::Controller> controller = facility.create(controllerProgramId);
    QCOMPARE(gamesOf(*controller), QStringList{u"from the plugin path"_qs});
}

void FacilityTest::theSimulatorIsFoundInTheBenchsOwnFolder()
{
    LibraryPathsGuard guard;
    // Takes the recording plugin out of the running, as it would otherwise be found first. This
    // comes before the facility is constructed, so the facility cannot have seen the old paths.
    QCoreApplication::removeLibraryPath(pluginRoot);
    ControllerFacility facility;
    const QString ownFolder = facility.searchPaths().last();
    QVERIFY2(QDir(ownFolder).entryList(QDir::Files).contains(u"libkaleidon-simulator.so"_qs), qPrintable(ownFolder));
    std::unique_ptr<kaleidon::Controller> controller = facility.create(controllerProgramId);
    QVERIFY(controller);
    // The simulator's own games are not spelled out: a list that is not empty and lacks the
    // recording plugin's game is enough to tell the two apart.
    QVERIFY(!gamesOf(*controller).isEmpty());
    QVERIFY(!gamesOf(*controller).contains(u"from the plugin path"_qs));
}

void FacilityTest::anInProcessFactoryComesBeforeAnyFile()
{
    // pluginRoot is still on the library paths here, so the recording plugin could serve the same
    // identifier; getting "in process" shows that the factory was preferred.
    ControllerFacility facility;
    facility.registerFactory(controllerProgramId, []() -> std::unique_ptr<kaleidon::Controller> {
        auto controller = std::make_unique<FakeController>();
        controller->setGameList(QStringList{u"in process"_qs});
        return controller;
    });
    QCOMPARE(gamesOf(*facility.create(controllerProgramId)), QStringList{u"in process"_qs});
}

void FacilityTest::failuresNameTheIdentifier_data()
{
    // Each row names an identifier, the code expected and fragments that must all occur in the
    // description. The enumerators are cast to int because QtTest checks each value's type against
    // its column.
    QTest::addColumn<QString>("programId");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("says");
    const QString otherMajor = pluginRoot + u"/kaleidon-controllers/libkaleidon_other_major_plugin.so"_qs;
    const QString unversioned = pluginRoot + u"/kaleidon-controllers/libkaleidon_unversioned_plugin.so"_qs;
    // The folders searched hold a file that cannot be loaded, which may be the one meant to serve it.
    QTest::newRow("nobody serves it")
        << "Kaleidon.Nobody" << int(ControllerFacility::NotRegistered)
        << QStringList{u"No controller plugin serves \"Kaleidon.Nobody\""_qs,
                       u"\n"_qs + pluginRoot + u"/kaleidon-controllers/libnot-a-plugin.so cannot be loaded: "_qs,
                       u"is not a valid ELF object"_qs};
    QTest::newRow("its plugin does not load")
        << "Kaleidon.Broken" << int(ControllerFacility::LoadFailed)
        << QStringList{u"\"Kaleidon.Broken\" could not be loaded"_qs, u"kaleidon_symbol_nobody_defines"_qs};
    QTest::newRow("its plugin's root object is no factory")
        << "Kaleidon.NotAFactory" << int(ControllerFacility::LoadFailed)
        << QStringList{u"\"Kaleidon.NotAFactory\" could not be loaded"_qs,
                       u"its root object, of class NotAFactoryPlugin, is no kaleidon::ControllerFactory"_qs};
    QTest::newRow("its plugin makes nothing") << "Kaleidon.Null" << int(ControllerFacility::CreateFailed)
                                              << QStringList{u"\"Kaleidon.Null\" could not be created"_qs};
    // The code -5 is the plugin's own, not one of ControllerFacility's: an error thrown by the
    // plugin must arrive with its code and its words intact.
    QTest::newRow("its plugin fails, in its own words")
        << "Kaleidon.Failing" << -5 << QStringList{u"The recording controller refuses to start"_qs};
    // Neither library may be loaded: each ends the process when it is.
    QTest::newRow("its plugin is of another major version")
        << "Kaleidon.OtherMajor" << int(ControllerFacility::IncompatibleVersion)
        << QStringList{otherMajor, u"built for controller SDK 2.x; this bench speaks 1.x"_qs};
    QTest::newRow("its plugin predates the versions")
        << "Kaleidon.Unversioned" << int(ControllerFacility::IncompatibleVersion)
        << QStringList{unversioned, u"org.kaleidon.ControllerFactory/1.0"_qs, u"this bench speaks 1.x"_qs};
}

void FacilityTest::failuresNameTheIdentifier()
{
    QFETCH(QString, programId);
    QFETCH(int, code);
    QFETCH(QStringList, says);
    // A facility with default search paths, so the identifiers are looked up among the plugins
    // under pluginRoot.
    const kaleidon::ControllerError error = failureOf(ControllerFacility(), programId);
    QCOMPARE(error.code(), code);
    for (const QString &part : says)
        QVERIFY2(error.description().contains(part), qPrintable(error.description()));
}

// A plugin built without the CMake function records the SDK it was built with, by the interface
// id macro alone.
void FacilityTest::aPluginRecordsItsSdkVersion()
{
    // QPluginLoader reads the metadata from the file without loading the library, so none of the
    // plugin's code runs here.
    const QJsonObject metaData =
        QPluginLoader(pluginRoot + u"/kaleidon-controllers/libkaleidon_recording_plugin.so"_qs).metaData();
    // The interface id carries the major version alone, which is what compatibility is judged by;
    // the full version is recorded apart, under URI.
    QCOMPARE(metaData.value(u"IID"_qs).toString(), u"org.kaleidon.ControllerFactory/1"_qs);
    QCOMPARE(metaData.value(u"URI"_qs).toString(), u"1.0.0"_qs);
}

// The check every way of loading a plugin file passes through, on metadata as a file may carry it.
void FacilityTest::pluginCompatibility_data()
{
    QTest::addColumn<QJsonObject>("metaData");
    QTest::addColumn<QString>("refusal");  // empty: accepted

    // Leaves out the Qt version, so these rows turn on the interface id alone, and the accepted
    // one shows that a missing version is no ground for refusal.
    const auto withIid = [](const QString &iid) { return QJsonObject{{u"IID"_qs, iid}}; };
    QTest::newRow("this major version") << withIid(u"org.kaleidon.ControllerFactory/1"_qs) << QString();
    QTest::newRow("a later major version") << withIid(u"org.kaleidon.ControllerFactory/2"_qs)
                                           << u"built for controller SDK 2.x; this bench speaks 1.x."_qs;
    QTest::newRow("an earlier major version") << withIid(u"org.kaleidon.ControllerFactory/0"_qs)
                                              << u"built for controller SDK 0.x; this bench speaks 1.x."_qs;
    QTest::newRow("another plugin interface")
        << withIid(u"org.example.Codec/1"_qs) << u"(org.example.Codec/1): it is not a controller plugin"_qs;
    QTest::newRow("no metadata at all") << QJsonObject() << u"it is not a Qt plugin"_qs;
    // The Qt version a plugin was built with, as its metadata records it: 0xMMmmpp.
    const auto builtWith = [](int version) {
        // One byte each for major, minor and patch: 0x050f08 is 5.15.8, since 0x0f is 15, and
        // 0x066300 is 6.99.0, since 0x63 is 99. The message names only major and minor.
        return QJsonObject{{u"IID"_qs, u"org.kaleidon.ControllerFactory/1"_qs}, {u"version"_qs, version}};
    };
    QTest::newRow("this Qt") << builtWith(QT_VERSION) << QString();
    QTest::newRow("an earlier Qt of this major version") << builtWith(0x060000) << QString();
    // The version of the Qt library running now, which may be newer than QT_VERSION, the one
    // compiled against.
    const QString runsOn = u"this bench runs on Qt "_qs + QLibraryInfo::version().toString();
    QTest::newRow("Qt 5") << builtWith(0x050f08) << u"was built with Qt 5.15; "_qs + runsOn;
    QTest::newRow("a later Qt") << builtWith(0x066300) << u"was built with Qt 6.99; "_qs + runsOn;
}

void FacilityTest::pluginCompatibility()
{
    QFETCH(QJsonObject, metaData);
    QFETCH(QString, refusal);
    // No such file exists: the check works on the metadata it is handed, and the path serves only
    // to be named in the message.
    const QString file = u"/plugins/libsome-controller.so"_qs;
    try {
        ControllerFacility::checkPluginCompatibility(metaData, file);
        // Reached only when nothing was thrown, so a row that expects a refusal fails here; the
        // catch block does the opposite for a row that expects acceptance.
        QVERIFY2(refusal.isEmpty(), "accepted");
    } catch (const kaleidon::ControllerError &error) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(error.description()));
        QCOMPARE(error.code(), int(ControllerFacility::IncompatibleVersion));
        QVERIFY2(error.description().contains(file) && error.description().contains(refusal),
                 qPrintable(error.description()));
    }
}

// The real program, with a controller placed in DIR/kaleidon-controllers and QT_PLUGIN_PATH=DIR.
void FacilityTest::theBenchStartsUpOnAPluginFromQtsPluginPath()
{
    QTemporaryDir scratch;
    const QString recording = scratch.filePath(u"calls.txt"_qs);
    // Declared after scratch and so destroyed before it: if a check fails early, QProcess kills
    // the program before the folder it records into is removed.
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_PLUGIN_PATH"_qs, pluginRoot);
    // The bench inherits this and the recording plugin, loaded inside it, writes its calls there,
    // one to a line; the file is the test's only view into the other process.
    environment.insert(u"KALEIDON_RECORDING_FILE"_qs, recording);
    bench.setProcessEnvironment(environment);
    bench.start(QStringLiteral(KALEIDON_TEST_EXECUTABLE), {});
    QVERIFY(bench.waitForStarted());
    // Reads the whole file anew each time. Until the plugin has created it the list is empty, so
    // the polling below simply goes on.
    const auto calls = [&recording] {
        QFile file(recording);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    // WindowY() is the last call expected at start-up, so its arrival marks the end of the
    // sequence.
    QTRY_VERIFY_WITH_TIMEOUT(calls().contains(u"WindowY()"_qs), 30000);
    QTest::qWait(200);  // a call after the last one of start-up would be a fault too
    bench.terminate();
    QVERIFY(bench.waitForFinished());
    // Compares the exact calls in their exact order, so a setting the bench newly reads at
    // start-up has to be added here at its place. The extra parentheses keep the commas of the
    // list from splitting the macro's arguments.
    QCOMPARE(calls(), (QStringList{
                          u"KeyboardEnabled()"_qs, u"DmdOnly()"_qs, u"TitleShown()"_qs, u"DoubleSized()"_qs,
                          u"GameList(\"\")"_qs, u"SetSelectedGame(\"\")"_qs, u"RomPath()"_qs, u"ConfigPath()"_qs,
                          u"NvramPath()"_qs, u"SamplePath()"_qs, u"ImagePath()"_qs, u"BorderX()"_qs,
                          u"BorderY()"_qs, u"WindowX()"_qs, u"WindowY()"_qs,
                      }));
}

// A QCoreApplication is enough, as no test here opens a window in this process; the bench started
// above is a program of its own.
QTEST_GUILESS_MAIN(FacilityTest)
#include "test_facility.moc"
