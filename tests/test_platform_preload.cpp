// SPDX-License-Identifier: MIT
// Which of Qt's platform plugins the bench loads before its host is forked: only those Qt is
// certain to load itself, and Qt's own choice, with nothing asked for, is the one foreseen.
#include "PlatformPreload.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

// The tests check certainPlatformPlugins, which takes a lookup for environment values, a program's
// arguments and a list of search folders and returns the plugin files to load early. The table
// test hands it invented values and temporary folders, so the real environment has no part in
// those rows. The last test asks the same function about this very process and compares the answer
// with what Qt did when it started. That works only because main clears the variables before it
// creates the application.
const QString xcb = u"platforms/libqxcb.so"_qs;
const QString compose = u"platforminputcontexts/libcomposeplatforminputcontextplugin.so"_qs;

using Environment = QHash<QString, QString>;

// Search folders as Qt lists them: a folder of the user's own (QT_PLUGIN_PATH), Qt's plugin folder
// and the program's folder, each holding the files named for it.
class PluginFolders
{
public:
    // Builds the three folders on disk before a path is handed out. The program folder gets no
    // files but still exists, so the list never names a missing folder.
    PluginFolders(const QStringList &user, const QStringList &qt)
    {
        make(u"user"_qs, user);
        make(u"qt"_qs, qt);
        make(u"program"_qs, {});
    }
    // The order is part of the test: the user's folder comes before Qt's, so a plugin of the same
    // name there stands ahead of Qt's own.
    QStringList libraryPaths() const { return {path(u"user"_qs), path(u"qt"_qs), path(u"program"_qs)}; }
    QString path(const QString &folder) const { return root_.filePath(folder); }

private:
    void make(const QString &folder, const QStringList &files)
    {
        QDir().mkpath(path(folder));
        for (const QString &file : files) {
            // Opening a file for writing doesn't create its parent folders, so they are made
            // first: for platforms/libqxcb.so in "qt" that is <root>/qt/platforms.
            QDir().mkpath(QFileInfo(path(folder) + u'/' + file).path());
            // Nothing is written, so the file stays empty: the rows rest on which names lie in
            // which folder, not on plugins that could be loaded.
            QFile(path(folder) + u'/' + file).open(QIODevice::WriteOnly);
        }
    }
    // Deletes the whole tree when the object ends, so a PluginFolders must live as long as its
    // paths are in use.
    QTemporaryDir root_;
};

}  // namespace

class PlatformPreloadTest : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnlyWhatQtIsCertainToLoad_data();
    void loadsOnlyWhatQtIsCertainToLoad();
    void qtPicksTheForeseenPlatformWhenNothingIsAsked();
};

void PlatformPreloadTest::loadsOnlyWhatQtIsCertainToLoad_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("userFiles");
    QTest::addColumn<QStringList>("qtFiles");
    QTest::addColumn<QStringList>("loaded");  // files in Qt's folder

    // The same two names in two roles: qtOwn is what lies in Qt's folder, both is what should be
    // returned. The expected lists are compared in order, so the platform stands before the input
    // context.
    const QStringList qtOwn{xcb, compose};
    const QStringList both{xcb, compose};
    QTest::newRow("nothing asked") << Environment{} << QStringList{} << QStringList{} << qtOwn << both;
    QTest::newRow("X11 asked for") << Environment{{u"QT_QPA_PLATFORM"_qs, u"xcb"_qs}} << QStringList{}
                                   << QStringList{} << qtOwn << both;
    QTest::newRow("an X11 session") << Environment{{u"XDG_SESSION_TYPE"_qs, u"x11"_qs}} << QStringList{}
                                    << QStringList{} << qtOwn << both;
    QTest::newRow("Wayland asked for") << Environment{{u"QT_QPA_PLATFORM"_qs, u"wayland"_qs}} << QStringList{}
                                       << QStringList{} << qtOwn << QStringList{};
    // The platform is still xcb, but the value isn't the bare name, and nothing is expected, not
    // even the input context.
    QTest::newRow("X11 with options") << Environment{{u"QT_QPA_PLATFORM"_qs, u"xcb:nograb"_qs}} << QStringList{}
                                      << QStringList{} << qtOwn << QStringList{};
    QTest::newRow("a list of platforms") << Environment{{u"QT_QPA_PLATFORM"_qs, u"wayland;xcb"_qs}}
                                         << QStringList{} << QStringList{} << qtOwn << QStringList{};
    QTest::newRow("a Wayland session") << Environment{{u"XDG_SESSION_TYPE"_qs, u"wayland"_qs}} << QStringList{}
                                       << QStringList{} << qtOwn << QStringList{};
    // The platform asked for outweighs the session type, which alone would give an empty list, as
    // in the row above.
    QTest::newRow("X11 asked for in a Wayland session")
        << Environment{{u"XDG_SESSION_TYPE"_qs, u"wayland"_qs}, {u"QT_QPA_PLATFORM"_qs, u"xcb"_qs}} << QStringList{}
        << QStringList{} << qtOwn << both;
    QTest::newRow("a platform plugin folder of the user's")
        << Environment{{u"QT_QPA_PLATFORM_PLUGIN_PATH"_qs, u"/opt/platforms"_qs}} << QStringList{} << QStringList{}
        << qtOwn << QStringList{};
    QTest::newRow("a platform on the command line")
        << Environment{} << QStringList{u"kaleidon-test"_qs, u"-platform"_qs, u"offscreen"_qs} << QStringList{}
        << qtOwn << QStringList{};
    QTest::newRow("a platform after two dashes")
        << Environment{} << QStringList{u"kaleidon-test"_qs, u"--platform"_qs, u"offscreen"_qs} << QStringList{}
        << qtOwn << QStringList{};
    // A second folder with a platform plugin leaves open which one is loaded, so the list is empty
    // although Qt's folder is complete.
    QTest::newRow("another folder with platforms") << Environment{} << QStringList{} << QStringList{xcb} << qtOwn
                                                   << QStringList{};
    QTest::newRow("another folder with controllers only")
        << Environment{} << QStringList{} << QStringList{u"kaleidon-controllers/libmine.so"_qs} << qtOwn << both;
    // Doubt about the input context drops only that file; the platform remains. Doubt about the
    // platform, as in the rows above, drops both.
    QTest::newRow("another folder with input contexts")
        << Environment{} << QStringList{} << QStringList{compose} << qtOwn << QStringList{xcb};
    QTest::newRow("another input context asked for") << Environment{{u"QT_IM_MODULE"_qs, u"ibus"_qs}}
                                                     << QStringList{} << QStringList{} << qtOwn << QStringList{xcb};
    QTest::newRow("the compose input context asked for") << Environment{{u"QT_IM_MODULE"_qs, u"compose"_qs}}
                                                         << QStringList{} << QStringList{} << qtOwn << both;
    QTest::newRow("no X11 plugin") << Environment{} << QStringList{} << QStringList{} << QStringList{compose}
                                   << QStringList{};
}

void PlatformPreloadTest::loadsOnlyWhatQtIsCertainToLoad()
{
    // The alias also keeps the comma of QHash<QString, QString> out of the macro's arguments.
    QFETCH(Environment, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, userFiles);
    QFETCH(QStringList, qtFiles);
    QFETCH(QStringList, loaded);
    const PluginFolders folders(userFiles, qtFiles);
    QStringList expected;
    // Paths are compared as text, so they are joined just as PluginFolders joins them, for example
    // <root>/qt/platforms/libqxcb.so.
    for (const QString &file : loaded)
        expected << folders.path(u"qt"_qs) + u'/' + file;
    const EnvironmentValue value = [&environment](const char *name) {
        // A name the row doesn't set gives a null string, which is how these rows express an unset
        // variable.
        return environment.value(QString::fromLatin1(name));
    };
    // An empty arguments column stands for a program started without options: its own name is put
    // in as the first argument.
    QCOMPARE(certainPlatformPlugins(value, arguments.isEmpty() ? QStringList{u"kaleidon-test"_qs} : arguments,
                                    folders.libraryPaths()),
             expected);
}

// This program runs with nothing asked of Qt (main below): the platform Qt then loads is the
// plugin foreseen for that case, and so is its input context.
void PlatformPreloadTest::qtPicksTheForeseenPlatformWhenNothingIsAsked()
{
    // The lookup answers null for every name, matching the variables main has removed.
    const QStringList foreseen = certainPlatformPlugins([](const char *) { return QString(); },
                                                        QCoreApplication::arguments(), QCoreApplication::libraryPaths());
    // An empty list would let the loop below pass without checking a single file.
    QVERIFY2(!foreseen.isEmpty(), "Qt's own plugin folder holds the X11 platform");
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_qs);
    // Linux lists here the files mapped into this process, so a plugin library that Qt has loaded
    // appears by its path.
    QFile maps(u"/proc/self/maps"_qs);
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    // The map shows resolved paths, while a plugin folder may be reached through a symbolic link,
    // hence the canonical path.
    for (const QString &file : foreseen)
        QVERIFY2(mapped.contains(QFileInfo(file).canonicalFilePath()), qPrintable(file));
}

int main(int argc, char *argv[])
{
    // As a user's program starts on an X server with no session type: Qt chooses for itself.
    for (const char *name : {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_IM_MODULE"})
        qunsetenv(name);
    // The constructor chooses and loads the platform plugin, so the variables must be gone by now.
    // It also takes the options it knows out of argc and argv, and the test runner gets the rest.
    QGuiApplication app(argc, argv);
    PlatformPreloadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform_preload.moc"
