// The real application killed (SIGKILL) once it has taken a cleaner file: the cleaner is in the
// data package on disk, and a script naming it runs it, not the built-in cleaner of the same
// name. The programs run on the test's session bus with data and settings folders of their own.

#include "platform/core/propertylist.h"
#include "platform/dbus/runningapplications.h"
#include "tests/support/spinuntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// The test program compiles its files in batches: the cases keep to a namespace of their own.
namespace cleanerstore_faults
{

const QString Application = QStringLiteral("com.quillfen.vermilox7");
// Shares its name with a built-in cleaner (which makes "Quiet Words" of the text).
const QString Name = QStringLiteral("Title Case");
const QString Token = QStringLiteral("7A1C4E2B-3D5F-4A6B-9C8D-0E1F2A3B4C5D");

QString programs()
{
    return qEnvironmentVariable("VERMILOX_BIN_DIR", QCoreApplication::applicationDirPath());
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    return vxtest::spinUntilPolling(condition, timeoutMs, 20);
}

// A person's cleaner under a built-in's name, of one step: upper case.
QVariantMap shoutingCleaner()
{
    const QVariantMap step { { "identifier", "vermilox.applycleaner" }, { "enabled", true },
        { "collapsed", false }, { "show_note", false }, { "user_note", "" }, { "user_size", 0.0 },
        { "parameters", QVariantMap { { "cleaner_name", "#CONVERT_TO_UPPERCASE" } } } };
    const QVariantMap main { { "name", "main" }, { "uuid", "1B2C3D4E-5F60-4718-8293-A4B5C6D7E8F9" },
        { "actions", QVariantList { step } } };
    return { { "name", Name }, { "uuid", Token }, { "version", qint64(4) },
        { "min_required", "7.0" }, { "revision", qint64(1) }, { "description", "Shouts." },
        { "sub_list", QVariantList { main } } };
}

class KilledAfterImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid() && config.isValid());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ASSERT_FALSE(vx::RunningApplications::isRunning(Application))
            << "another engine runs on the test's bus";
    }
    void TearDown() override
    {
        vx::RunningApplications::terminate(Application, 10000);
        for (QProcess *process : { &application, &engine })
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
    }

    void configure(QProcess &process, const QString &program, const QStringList &arguments)
    {
        process.setProgram(programs() + u'/' + program);
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    QString support() const { return data.path() + QStringLiteral("/Vermilox"); }

    // The custom-cleaner tokens the shared list file publishes.
    QStringList published() const
    {
        return vx::PropertyList::readFile(
            support() + QStringLiteral("/vermilox7_plugin_info.plist"))
            .toMap()
            .value(QStringLiteral("^^TOKENINFO^^"))
            .toMap()
            .keys();
    }

    // The cleaners the data package on disk holds, by token.
    QStringList stored() const
    {
        QStringList tokens;
        const QVariantMap member = vx::PropertyList::readFile(
            support() + QStringLiteral("/vermilox7.vermiloxdata/Contents/custom_cleaners.plist"))
                                       .toMap();
        for (const QVariant &cleaner : member.value(QStringLiteral("data")).toList())
            tokens.append(cleaner.toMap().value(QStringLiteral("uuid")).toString());
        return tokens;
    }

    QByteArray textapply(const QByteArray &text)
    {
        QProcess tool;
        configure(tool, QStringLiteral("textapply"), { QStringLiteral("--cleaner"), Name });
        tool.setProcessChannelMode(QProcess::SeparateChannels);
        tool.start();
        tool.write(text);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(60000))
            return "(textapply did not finish)";
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return tool.readAllStandardOutput();
    }

    QTemporaryDir data;
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess application;
    QProcess engine;
};

// "vermilox7 FILE" handed to the running application, which is killed as soon as it has told
// the other programs of the cleaner: the package holds it, and the next engine runs it.
TEST_F(KilledAfterImport, TheImportedCleanerIsOnDiskAndRuns)
{
    configure(application, QStringLiteral("vermilox7"), {});
    application.start();
    ASSERT_TRUE(application.waitForStarted(10000));
    ASSERT_TRUE(vx::RunningApplications::waitUntilRunning(Application, 30000));

    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("Title Case.vxcleaner"));
    ASSERT_TRUE(vx::PropertyList::writeFile(file, shoutingCleaner()));
    QProcess launch;
    configure(launch, QStringLiteral("vermilox7"), { file });
    launch.start();
    ASSERT_TRUE(launch.waitForFinished(30000));
    ASSERT_EQ(launch.exitCode(), 0);
    // The import has landed once the other programs can see it; then the application dies.
    ASSERT_TRUE(waitFor([&] { return published().contains(Token); }));
    application.kill();
    ASSERT_TRUE(application.waitForFinished(10000));
    ASSERT_TRUE(vx::RunningApplications::waitUntilGone(Application, 10000));

    EXPECT_TRUE(stored().contains(Token)) << stored().join(u' ').toStdString();
    configure(engine, QStringLiteral("vermilox7"), { QStringLiteral("--agent") });
    engine.start();
    ASSERT_TRUE(engine.waitForStarted(10000));
    ASSERT_TRUE(vx::RunningApplications::waitUntilRunning(Application, 30000));
    EXPECT_TRUE(published().contains(Token));
    EXPECT_EQ(textapply("quiet words\n"), "QUIET WORDS\n");
}

} // namespace cleanerstore_faults
