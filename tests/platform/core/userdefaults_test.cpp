/*
 * Tests UserDefaults as a layered store: registered values in memory, stored values over them, and
 * a property list file per domain that several accessors and processes share. The fixture points
 * XDG_CONFIG_HOME at a temporary folder before a test body runs, so the accessors, the helper
 * processes and the direct file reads meet on the same file. Most checks change a value, call
 * synchronize and then compare the file, the announced keys or the reported problems. The problem
 * reporter is set through a free function, outside any accessor, so the tests that install one
 * clear it at their end.
 */
#include "platform/core/defaultsfileproblems.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "tests/support/fulldisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace userdefaults_cases
{

using namespace vx;

namespace
{

    // Records the keys a UserDefaults announces.
    class ChangeLog
    {
    public:
        explicit ChangeLog(UserDefaults &defaults)
        {
            // The lambda captures this, so the connection is tied to m_context and ends with it.
            QObject::connect(&defaults, &UserDefaults::valueChanged, &m_context,
                [this](const QString &key) { keys.append(key); });
        }
        QStringList keys;

    private:
        // Declared after keys and therefore destroyed before it: the connection is cut while the
        // list still exists.
        QObject m_context;
    };

    // Each test gets its own configuration folder; helper processes inherit it.
    class UserDefaultsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The old value has to be read before it is overwritten, because TearDown puts it
            // back.
            m_saved = qgetenv("XDG_CONFIG_HOME");
            qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        }
        void TearDown() override { qputenv("XDG_CONFIG_HOME", m_saved); }

        // Spells out the expected place of a domain's file, so a change to the folder or file
        // naming shows up as failures here.
        QString domainFile(const QString &domain) const
        {
            return m_config.filePath("Vermilox/" + domain + ".plist");
        }

        // Reads the file without going through UserDefaults, so values held only in memory cannot
        // satisfy a check. A root that is not a dictionary comes out as an empty map.
        QVariantMap onDisk(const QString &domain) const
        {
            return PropertyList::readFile(domainFile(domain)).toMap();
        }

        // The helper program has to be built into the same folder as the test program.
        static QString helperPath()
        {
            return QCoreApplication::applicationDirPath() + "/vx_defaults_helper";
        }

        // Runs the helper to the end and answers what it printed.
        static QString runHelper(const QStringList &arguments)
        {
            // EXPECT is used rather than ASSERT because a fatal assertion returns without a value,
            // which a function answering a QString cannot do. A helper that fails to start also
            // makes waitForFinished answer false.
            QProcess helper;
            helper.start(helperPath(), arguments);
            EXPECT_TRUE(helper.waitForFinished(30000));
            EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
            return QString::fromUtf8(helper.readAllStandardOutput());
        }

        // The test framework builds a new fixture object for each test, so the folder starts empty
        // and is removed with the fixture.
        QTemporaryDir m_config;
        QByteArray m_saved;
    };

} // namespace

TEST_F(UserDefaultsTest, RegisteredDefaultsStayInMemory)
{
    UserDefaults defaults("com.quillfen.test.registration");
    // AppName is registered but never set, which lets the checks below tell the two layers apart.
    defaults.registerDefaults({ { "VXAgentLife", 5 }, { "AppName", "Vermilox" } });
    EXPECT_EQ(defaults.integerForKey("VXAgentLife"), 5);

    defaults.setInteger(9, "VXAgentLife");
    defaults.setBool(true, "ClipWorkspaceEnabled");
    EXPECT_EQ(defaults.integerForKey("VXAgentLife"), 9);
    ASSERT_TRUE(defaults.synchronize());
    // The whole map is compared, so a registered value leaking into the file would fail here as an
    // extra key.
    EXPECT_EQ(onDisk("com.quillfen.test.registration"),
        (QVariantMap { { "VXAgentLife", qint64(9) }, { "ClipWorkspaceEnabled", true } }));

    // Removing the stored value brings the registered one back, on disk too.
    ChangeLog changed(defaults);
    // The visible value goes from 9 back to the registered 5, and that counts as a change to
    // announce.
    defaults.removeObject("VXAgentLife");
    EXPECT_EQ(defaults.integerForKey("VXAgentLife"), 5);
    EXPECT_EQ(changed.keys, QStringList { "VXAgentLife" });
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(onDisk("com.quillfen.test.registration"),
        (QVariantMap { { "ClipWorkspaceEnabled", true } }));
    // dictionaryRepresentation includes the registered layer, while persistentDomain holds stored
    // values only.
    EXPECT_EQ(defaults.dictionaryRepresentation().value("AppName"), QVariant("Vermilox"));
    EXPECT_FALSE(defaults.persistentDomain().contains("AppName"));
}

TEST_F(UserDefaultsTest, TypedReadsConvertLikeThePlatform)
{
    UserDefaults defaults("com.quillfen.test.typed");
    // These values are only registered, so the typed reads convert them without any file being
    // written first.
    defaults.registerDefaults({ { "int", 42 }, { "real", 2.75 }, { "negativeReal", -2.75 },
        { "yes", "YES" }, { "true", "true" }, { "one", "1" }, { "no", "NO" },
        { "numericText", " 12abc" }, { "realText", "3.5e2 apples" }, { "flag", true },
        { "strings", QStringList { "a", "b" } }, { "mixed", QVariantList { "a", 1 } },
        { "data", QByteArray("\0\1", 2) }, { "dict", QVariantMap { { "k", 1 } } } });
    struct Case {
        const char *key;
        QString string;
        qint64 integer;
        double real;
        bool boolean;
    };
    // Reals are cut toward zero: 2.75 gives 2 and -2.75 gives -2. Text is read as far as it makes
    // a number, after leading spaces, so "3.5e2 apples" is 3 as an integer, stopping at the point,
    // but 350 as a double. "YES" has no leading number and reads as 0, yet is true as a boolean.
    // Data and missing keys give the empty or zero value of each type.
    const Case cases[] = {
        { "int", "42", 42, 42.0, true },
        { "real", "2.75", 2, 2.75, true },
        { "negativeReal", "-2.75", -2, -2.75, true },
        { "yes", "YES", 0, 0.0, true },
        { "true", "true", 0, 0.0, true },
        { "one", "1", 1, 1.0, true },
        { "no", "NO", 0, 0.0, false },
        { "numericText", " 12abc", 12, 12.0, true },
        { "realText", "3.5e2 apples", 3, 350.0, true },
        { "flag", "1", 1, 1.0, true },
        { "data", QString(), 0, 0.0, false },
        { "missing", QString(), 0, 0.0, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(defaults.stringForKey(c.key), c.string) << c.key;
        EXPECT_EQ(defaults.integerForKey(c.key), c.integer) << c.key;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(c.key), c.real) << c.key;
        EXPECT_EQ(defaults.boolForKey(c.key), c.boolean) << c.key;
    }
    EXPECT_EQ(defaults.stringArrayForKey("strings"), (QStringList { "a", "b" }));
    // One element that is not a string empties the whole string array; the untyped read below
    // still returns both elements.
    EXPECT_TRUE(defaults.stringArrayForKey("mixed").isEmpty());
    EXPECT_EQ(defaults.arrayForKey("mixed").size(), 2);
    EXPECT_TRUE(defaults.arrayForKey("dict").isEmpty());
    EXPECT_EQ(defaults.dictionaryForKey("dict"), (QVariantMap { { "k", qint64(1) } }));
    EXPECT_EQ(defaults.dataForKey("data"), QByteArray("\0\1", 2));
    EXPECT_TRUE(defaults.dataForKey("int").isEmpty());
    EXPECT_FALSE(defaults.objectForKey("missing").isValid());
}

TEST_F(UserDefaultsTest, AccessorsOfOneDomainShareValuesAndSignals)
{
    UserDefaults first("com.quillfen.test.shared");
    UserDefaults second("com.quillfen.test.shared");
    ChangeLog secondChanged(second);
    first.setObject(QStringList { "x" }, "list");
    // The string list is read back as a plain variant list. That is why setting a QVariantList
    // with the same content below counts as no change.
    EXPECT_EQ(second.objectForKey("list"), QVariant(QVariantList { "x" }));
    EXPECT_EQ(secondChanged.keys, QStringList { "list" });

    // Setting the same value again announces nothing.
    first.setObject(QVariantList { "x" }, "list");
    EXPECT_EQ(secondChanged.keys, QStringList { "list" });
}

TEST_F(UserDefaultsTest, ASecondProcessSeesWhatTheFirstSynchronized)
{
    const QString domain = "com.quillfen.test.twoprocesses";
    UserDefaults defaults(domain);
    defaults.setObject("written by the test", "fromTest");
    // The helper reads the domain in its own process, so the value has to be in the file before it
    // starts.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(runHelper({ domain, "get", "fromTest" }), "written by the test\n");

    // The helper writes another key while this process has an unsynchronized change: the
    // next synchronize keeps both and announces the helper's key.
    defaults.setObject("pending here", "mine");
    runHelper({ domain, "set", "theirs", "from the helper", "sync" });
    // Connected after "mine" was set, so the log holds only what synchronize itself announces: the
    // key that came from the other process.
    ChangeLog changed(defaults);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.stringForKey("theirs"), "from the helper");
    EXPECT_EQ(changed.keys, QStringList { "theirs" });
    EXPECT_EQ(onDisk(domain),
        (QVariantMap { { "fromTest", "written by the test" }, { "mine", "pending here" },
            { "theirs", "from the helper" } }));

    // A removal in another process reaches this one too.
    runHelper({ domain, "remove", "fromTest", "sync" });
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(defaults.objectForKey("fromTest").isValid());
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNoKey)
{
    // Each writer adds keys under its own prefix, w0-0 to w3-24, which makes 4 * 25 = 100 in
    // total. A writer that replaced the file from an outdated copy would drop keys of the others
    // and leave fewer.
    const QString domain = "com.quillfen.test.concurrent";
    constexpr int writers = 4;
    constexpr int keysEach = 25;
    std::vector<std::unique_ptr<QProcess>> helpers;
    // All helpers are started before any is waited for, so that their writes can overlap.
    for (int w = 0; w < writers; ++w) {
        helpers.push_back(std::make_unique<QProcess>());
        helpers.back()->start(
            helperPath(), { domain, "burst", QString("w%1-").arg(w), QString::number(keysEach) });
    }
    for (auto &helper : helpers) {
        ASSERT_TRUE(helper->waitForFinished(60000));
        EXPECT_EQ(helper->exitCode(), 0) << helper->readAllStandardError().toStdString();
    }
    const QVariantMap stored = onDisk(domain);
    EXPECT_EQ(stored.size(), writers * keysEach);
    for (int w = 0; w < writers; ++w)
        for (int k = 0; k < keysEach; ++k)
            EXPECT_EQ(stored.value(QString("w%1-%2").arg(w).arg(k)), QVariant(qint64(k)));
}

TEST_F(UserDefaultsTest, PendingChangesAreWrittenWhenTheLastAccessorGoes)
{
    {
        // The inner scope destroys the only accessor without a call to synchronize, so the write
        // has to come from its going away.
        UserDefaults defaults("com.quillfen.test.flush");
        defaults.setDouble(0.5, "ratio");
    }
    EXPECT_EQ(onDisk("com.quillfen.test.flush"), (QVariantMap { { "ratio", 0.5 } }));
}

// A damaged settings file (cut short, emptied by a full disk) would refuse every later change:
// it is moved aside under a dated name, told once, and the domain is written again from what
// the program holds.
TEST_F(UserDefaultsTest, ADamagedFileIsMovedAsideToldOnceAndWrittenAgain)
{
    // The reporter keeps a reference to this local list, so it must be cleared before the list
    // goes out of scope.
    QList<DefaultsFileProblem> told;
    setDefaultsFileProblemReporter(
        [&told](const DefaultsFileProblem &problem) { told.append(problem); });
    // QFile does not create missing folders, and the damaged files are written before any accessor
    // exists.
    QDir().mkpath(m_config.filePath("Vermilox"));
    // Three ways to be unusable: XML that breaks off, no bytes at all, and a well-formed property
    // list whose root is an array instead of a dictionary.
    const struct {
        const char *domain;
        QByteArray bytes;
    } cases[] = {
        { "com.quillfen.test.cut", "<plist><dict><key>lost?</key>" },
        { "com.quillfen.test.emptied", "" },
        { "com.quillfen.test.notadict", PropertyList::write(QVariantList { 1 }) },
    };
    for (const auto &c : cases) {
        told.clear();
        QFile file(domainFile(c.domain));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();

        // The damage is found without a synchronize: by the checks below it is already reported
        // and the file is gone from its usual place.
        UserDefaults defaults(c.domain);
        defaults.registerDefaults({ { "fromDefaults", 7 } });
        ASSERT_EQ(told.size(), 1) << c.domain;
        EXPECT_EQ(told.first().kind, DefaultsFileProblem::Kind::Damaged);
        EXPECT_EQ(told.first().domain, c.domain);
        EXPECT_FALSE(QFileInfo::exists(domainFile(c.domain))) << c.domain;
        const QString aside = told.first().movedTo;
        // Only the start of the name is compared, because the rest depends on the time of the run.
        EXPECT_TRUE(aside.startsWith(domainFile(c.domain) + ".damaged-")) << aside.toStdString();
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);

        EXPECT_EQ(defaults.integerForKey("fromDefaults"), 7);
        defaults.setInteger(1, "changed");
        ASSERT_TRUE(defaults.synchronize()) << c.domain;
        // Only the new change is stored; the registered 7 stays out of the file.
        EXPECT_EQ(onDisk(c.domain), (QVariantMap { { "changed", qint64(1) } }));
        EXPECT_EQ(told.size(), 1) << c.domain;
    }

    // Damaged while the program runs (another program emptied it): the next save does the same.
    told.clear();
    // Here the accessor already holds the first value when the file is emptied. The save writes
    // that value again together with the second, so nothing known to the program is lost.
    UserDefaults running("com.quillfen.test.later");
    running.setInteger(1, "first");
    ASSERT_TRUE(running.synchronize());
    QFile emptied(domainFile("com.quillfen.test.later"));
    ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    emptied.close();
    running.setInteger(2, "second");
    ASSERT_TRUE(running.synchronize());
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(onDisk("com.quillfen.test.later"),
        (QVariantMap { { "first", qint64(1) }, { "second", qint64(2) } }));
    setDefaultsFileProblemReporter({});
}

// On a full disk a settings change fails, the file keeps its bytes and the change stays
// pending; once there is room again it is written.
TEST_F(UserDefaultsTest, OnAFullDiskTheFileKeepsItsBytesAndTheChangeWaits)
{
    vxtest::FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a tmpfs here; atomicfile_test injects the faults";
    // Replaces the folder chosen by SetUp, so the path is built from the disk and not with
    // domainFile, which points into m_config. TearDown still restores the value saved at the
    // start.
    qputenv("XDG_CONFIG_HOME", disk.path().toUtf8());
    const QString domain = "com.quillfen.test.fulldisk";
    const QString path = disk.filePath("Vermilox/" + domain + ".plist");
    QByteArray before;
    {
        // The accessor's scope ends before the disk is filled, so the first version is complete
        // and its bytes can serve as the reference.
        UserDefaults defaults(domain);
        defaults.setObject(QString("x").repeated(300), "Text");
        ASSERT_TRUE(defaults.synchronize());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }
    ASSERT_TRUE(disk.fill());
    QList<DefaultsFileProblem> told;
    setDefaultsFileProblemReporter(
        [&told](const DefaultsFileProblem &problem) { told.append(problem); });
    UserDefaults defaults(domain);
    // Each run sets a different number, so every synchronize has a new change to write and fails
    // anew, while the file must stay equal to the first version.
    for (int run = 0; run < 6; ++run) {
        defaults.setInteger(run, "Run");
        Error error;
        EXPECT_FALSE(defaults.synchronize(&error));
        EXPECT_EQ(error.code, 640);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
    // Told once, not at every try.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().kind, DefaultsFileProblem::Kind::NotSaved);
    EXPECT_EQ(told.first().error.code, 640);
    // Deleting the filler frees the space, and the same accessor can then save what it still
    // holds.
    QFile::remove(disk.filePath(".filler"));
    ASSERT_TRUE(defaults.synchronize());
    // The last of the six runs set 5, so the newest pending value is the one written.
    EXPECT_EQ(PropertyList::readFile(path).toMap().value("Run"), QVariant(qint64(5)));
    setDefaultsFileProblemReporter({});
}

TEST_F(UserDefaultsTest, RefusesValuesThatAreNotPropertyLists)
{
    UserDefaults defaults("com.quillfen.test.refuse");
    LogCapture capture;
    // The unsupported value sits inside a list, so the check has to look into containers. The
    // whole object is refused: the key stays unset and the refusal is logged.
    defaults.setObject(QVariantList { QUrl("file:///tmp") }, "url");
    EXPECT_FALSE(defaults.objectForKey("url").isValid());
    EXPECT_TRUE(capture.contains("non-property-list object"));
}

} // namespace userdefaults_cases
