#include "platform/core/log.h"
#include "platform/core/pasteboard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace
{

const QString Text = QLatin1String(PasteboardTypeString);
const QString RTF = QLatin1String(PasteboardTypeRTF);

// Every test gets a store of its own: a fresh runtime folder for this process and its helpers.
class PasteboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;
};

TEST_F(PasteboardTest, TypesDataStringsAndItemsKeepTheirOrder)
{
    Pasteboard pb = Pasteboard::named(QStringLiteral("vermILOXApp"));
    EXPECT_EQ(pb.changeCount(), 0);
    EXPECT_TRUE(pb.items().isEmpty());

    EXPECT_EQ(pb.declareTypes({ RTF, Text }), 1);
    EXPECT_EQ(pb.types(), (QStringList { RTF, Text }));
    EXPECT_TRUE(pb.dataForType(RTF).isNull()); // declared, no data yet
    ASSERT_TRUE(pb.setString(QStringLiteral("caf\u00e9"), Text));
    ASSERT_TRUE(pb.setData(QByteArray(), RTF)); // empty data is data
    EXPECT_EQ(pb.stringForType(Text), QStringLiteral("caf\u00e9"));
    EXPECT_FALSE(pb.dataForType(RTF).isNull());
    EXPECT_TRUE(pb.dataForType(QStringLiteral("public.png")).isNull());
    EXPECT_EQ(pb.changeCount(), 1); // setting data is not a new owner

    PasteboardItem second, third;
    second.setString(QStringLiteral("two"), Text);
    third.setData(QByteArray("\0\1", 2), QLatin1String(PasteboardTypeAttributedStringArray));
    third.setString(QStringLiteral("three"), Text);
    ASSERT_TRUE(pb.writeItems({ second, third }));
    const QList<PasteboardItem> items = pb.items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].types(), (QStringList { RTF, Text }));
    EXPECT_EQ(items[1], second);
    EXPECT_EQ(items[2], third);
    EXPECT_EQ(pb.types(),
        (QStringList { RTF, Text, QLatin1String(PasteboardTypeAttributedStringArray) }));
    EXPECT_EQ(pb.stringForType(Text), QStringLiteral("caf\u00e9")); // the first item that has it

    EXPECT_EQ(pb.clearContents(), 2);
    EXPECT_TRUE(pb.items().isEmpty());
    ASSERT_TRUE(pb.setString(QStringLiteral("after clear"), Text)); // makes the first item
    EXPECT_EQ(pb.items().size(), 1);
    EXPECT_EQ(Pasteboard::named(QStringLiteral("vermILOXApp")).stringForType(Text),
        QStringLiteral("after clear"));
}

TEST_F(PasteboardTest, NamesAreSeparateAndStayInsideTheStore)
{
    const QStringList names
        = { QStringLiteral("vermiloxApp"), QStringLiteral("vermILOXApp"), QStringLiteral(".."),
              QStringLiteral("."), QStringLiteral("a/../../escape"), QStringLiteral("%2e%2e"),
              QString(300, QLatin1Char('n')), QString(300, QLatin1Char('n')) + QLatin1Char('x'),
              QStringLiteral("Vermilox\u00e9 \U0001F600") };
    for (const QString &name : names)
        ASSERT_TRUE(Pasteboard::named(name).setString(name, Text)) << name.toStdString();
    for (const QString &name : names)
        EXPECT_EQ(Pasteboard::named(name).stringForType(Text), name) << name.toStdString();

    // Everything lives in one folder per name inside the store, nothing beside it.
    EXPECT_EQ(QDir(m_runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("vermilox") });
    EXPECT_EQ(
        QDir(Pasteboard::storePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
        names.size());

    EXPECT_NE(Pasteboard::withUniqueName().name(), Pasteboard::withUniqueName().name());
    EXPECT_EQ(Pasteboard::find().name(), QStringLiteral("find"));
    EXPECT_EQ(Pasteboard::general().name(), QStringLiteral("general")); // no GUI: the store's
    EXPECT_THROW(Pasteboard::named(QString()), Exception);
}

TEST_F(PasteboardTest, ReleaseForgetsThePasteboard)
{
    Pasteboard pb = Pasteboard::withUniqueName();
    pb.clearContents();
    ASSERT_TRUE(pb.setString(QStringLiteral("x"), Text));
    ASSERT_TRUE(pb.releaseGlobally());
    EXPECT_TRUE(QDir(Pasteboard::storePath()).isEmpty());
    EXPECT_EQ(pb.changeCount(), 0);
    EXPECT_TRUE(pb.items().isEmpty());
    EXPECT_EQ(pb.clearContents(), 1); // used again, it starts afresh
}

TEST_F(PasteboardTest, StoreWithWrongModeOwnerOrKindIsRefused)
{
    struct Case {
        const char *what;
        std::function<bool(const QString &store)> spoil;
    };
    const Case cases[] = {
        { "mode 0755",
            [](const QString &store) {
                return ::chmod(QFile::encodeName(store).constData(), 0755) == 0;
            } },
        { "mode 0701",
            [](const QString &store) {
                return ::chmod(QFile::encodeName(store).constData(), 0701) == 0;
            } },
        { "another owner",
            [](const QString &store) {
                return ::geteuid() == 0
                    && ::chown(QFile::encodeName(store).constData(), 65534, 65534) == 0;
            } },
        { "a symbolic link",
            [](const QString &store) {
                const QString elsewhere = store + QStringLiteral("-elsewhere");
                return QDir().rename(store, elsewhere) && QFile::link(elsewhere, store);
            } },
    };
    for (const Case &c : cases) {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        Pasteboard pb = Pasteboard::named(QStringLiteral("vermiloxApp"));
        ASSERT_TRUE(pb.setString(QStringLiteral("kept"), Text));
        if (!c.spoil(Pasteboard::storePath())) {
            ADD_FAILURE() << "cannot set up " << c.what
                          << (::geteuid() == 0 ? "" : " (needs root)");
            continue;
        }
        LogCapture capture;
        Error error;
        EXPECT_TRUE(pb.stringForType(Text, &error).isNull()) << c.what;
        EXPECT_EQ(error.code, PasteboardStoreRefused) << c.what;
        EXPECT_EQ(pb.clearContents(&error), -1) << c.what;
        EXPECT_FALSE(pb.setString(QStringLiteral("lost"), Text, &error)) << c.what;
        EXPECT_FALSE(pb.releaseGlobally(&error)) << c.what;
        EXPECT_TRUE(capture.contains(QStringLiteral("refused"))) << c.what;

        // Nothing was written: with the store put right, the old contents are there.
        const QString store = QFileInfo(Pasteboard::storePath()).canonicalFilePath();
        ::chown(QFile::encodeName(store).constData(), ::geteuid(), ::getegid());
        ::chmod(QFile::encodeName(store).constData(), 0700);
        QFile::remove(Pasteboard::storePath());
        QDir().rename(store, Pasteboard::storePath());
        EXPECT_EQ(pb.stringForType(Text), QStringLiteral("kept")) << c.what;
        EXPECT_EQ(pb.changeCount(), 0) << c.what;
    }
}

TEST_F(PasteboardTest, DamagedContentsAreReportedAndReplacedByTheNextChange)
{
    Pasteboard pb = Pasteboard::named(QStringLiteral("damaged"));
    pb.clearContents();
    ASSERT_TRUE(pb.setString(QStringLiteral("fine"), Text));
    const QString contents = Pasteboard::storePath() + QStringLiteral("/damaged/contents");
    QFile file(contents);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    file.resize(bytes.size() - 3); // cut short mid-item
    file.close();

    LogCapture capture;
    Error error;
    EXPECT_TRUE(pb.items(&error).isEmpty());
    EXPECT_EQ(error.code, PasteboardStoreIOFailed);
    EXPECT_TRUE(capture.contains(QStringLiteral("damaged")));
    EXPECT_GT(pb.clearContents(), 0);
    ASSERT_TRUE(pb.setString(QStringLiteral("again"), Text));
    EXPECT_EQ(pb.stringForType(Text), QStringLiteral("again"));
}

// Two processes rewrite one pasteboard 1,000 times each while this one reads: every read sees
// whole items and a change count that never goes back, and no change is lost.
TEST_F(PasteboardTest, ConcurrentWritersNeverLeaveATornItem)
{
    const QString helper
        = qEnvironmentVariable("VERMILOX_BIN_DIR", QCoreApplication::applicationDirPath())
        + QStringLiteral("/vxipchelper");
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
    const QString name = QStringLiteral("vermiloxApp");
    constexpr int Writes = 1000;
    const qint64 start = Pasteboard::named(name).changeCount();

    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    QStringList problems;
    std::thread reader([&] {
        Pasteboard pb = Pasteboard::named(name);
        qint64 last = 0;
        while (!stop && problems.size() < 10) {
            Error error;
            const std::optional<PasteboardContents> c = pb.contents(&error);
            ++reads;
            if (!c) {
                problems.append(QStringLiteral("read failed: ") + error.localizedDescription());
                continue;
            }
            if (c->changeCount < last)
                problems.append(QStringLiteral("change count went from %1 to %2")
                                    .arg(last)
                                    .arg(c->changeCount));
            last = c->changeCount;
            for (const PasteboardItem &item : c->items) {
                const QByteArray text = item.dataForType(Text);
                const QByteArray digest
                    = item.dataForType(QStringLiteral("com.quillfen.test.digest"));
                if (text.isEmpty()
                    || digest != QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex())
                    problems.append(QStringLiteral("torn item with types ")
                        + item.types().join(QLatin1Char(',')));
            }
        }
    });

    QProcess writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers[i].start(helper,
            { QStringLiteral("write-pasteboard"), QStringLiteral("--name"), name,
                QStringLiteral("--count"), QString::number(Writes), QStringLiteral("--tag"),
                QStringLiteral("writer%1").arg(i) });
    }
    for (QProcess &writer : writers) {
        EXPECT_TRUE(writer.waitForFinished(120000));
        EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardOutput().toStdString();
    }
    stop = true;
    reader.join();

    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(Pasteboard::named(name).changeCount(), start + 2 * Writes);
    for (const PasteboardItem &item : Pasteboard::named(name).items())
        EXPECT_TRUE(item.dataForType(Text).startsWith("writer"));
}

} // namespace

// A rewrite is one change: whatever a reader sees is the old items or the new ones, never the
// cleared pasteboard in between, and the change count moves once.
TEST_F(PasteboardTest, ReplaceContentsIsOneChange)
{
    Pasteboard pb = Pasteboard::named(QStringLiteral("replaced"));
    ASSERT_GT(pb.replaceWithString(QStringLiteral("old"), Text), 0);
    const qint64 before = pb.changeCount();
    PasteboardItem first, second;
    first.setString(QStringLiteral("one"), Text);
    second.setString(QStringLiteral("two"), Text);
    EXPECT_EQ(pb.replaceContents({ first, second }), before + 1);
    ASSERT_EQ(pb.items().size(), 2);
    EXPECT_EQ(pb.items().at(1).stringForType(Text), QStringLiteral("two"));
    // Declared-but-empty types cannot appear: the string and its type travel together.
    EXPECT_EQ(pb.replaceWithString(QStringLiteral("plain"), Text), before + 2);
    EXPECT_TRUE(pb.items().first().isComplete());
}

// A result computed from what was read lands only on that state: not over a newer change,
// and not on a pasteboard its owner released meanwhile (which would create it again).
TEST_F(PasteboardTest, ReplaceIfUnchangedWritesOnlyOverWhatWasRead)
{
    PasteboardItem result;
    result.setString(QStringLiteral("result"), Text);

    Pasteboard pb = Pasteboard::withUniqueName();
    const qint64 read = pb.replaceWithString(QStringLiteral("read"), Text);
    ASSERT_GT(read, 0);
    EXPECT_EQ(pb.replaceContentsIfUnchanged({ result }, read), read + 1);
    EXPECT_EQ(pb.stringForType(Text), QStringLiteral("result"));

    // Someone changed it after the read: theirs stays.
    ASSERT_EQ(pb.replaceWithString(QStringLiteral("newer"), Text), read + 2);
    EXPECT_EQ(pb.replaceContentsIfUnchanged({ result }, read + 1), 0);
    EXPECT_EQ(pb.stringForType(Text), QStringLiteral("newer"));
    EXPECT_EQ(pb.changeCount(), read + 2);

    // Released after the read: nothing comes back into the store.
    ASSERT_TRUE(pb.releaseGlobally());
    Error error;
    EXPECT_EQ(pb.replaceContentsIfUnchanged({ result }, read + 2, &error), 0);
    EXPECT_FALSE(error);
    EXPECT_TRUE(QDir(Pasteboard::storePath()).isEmpty());
}

// A pasteboard name holding "%1"-style markers is logged as it stands.
TEST_F(PasteboardTest, DamagedPasteboardNameIsLoggedUnmangled)
{
    const QString name = QStringLiteral("odd %1 %2 %3 name");
    Pasteboard pb = Pasteboard::named(name);
    ASSERT_TRUE(pb.setString(QStringLiteral("x"), Text));
    const QString folder = QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), ".~"));
    QFile file(Pasteboard::storePath() + u'/' + folder + QStringLiteral("/contents"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("garbage");
    file.close();
    LogCapture capture;
    Error error;
    EXPECT_FALSE(pb.contents(&error).has_value());
    EXPECT_TRUE(capture.contains(QStringLiteral("Pasteboard odd %1 %2 %3 name: the contents file")))
        << capture.lines().join(u'\n').toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("(7 bytes)")));
}
