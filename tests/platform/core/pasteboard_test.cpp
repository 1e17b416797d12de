#include "platform/core/atomicfile.h"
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
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace pasteboard_cases
{

using namespace vx;

namespace
{

    const QString Text = QLatin1String(PasteboardTypeString);
    const QString RTF = QLatin1String(PasteboardTypeRTF);

    // A runtime folder lives in memory on a desktop, where the store's fsyncs cost nothing; on a
    // disk they would make the many-writer tests slow without testing anything more.
    QString runtimeTemplate()
    {
        const QString memory = QStringLiteral("/dev/shm");
        return QFileInfo(memory).isWritable() ? memory + QStringLiteral("/vxpasteboard-test-XXXXXX")
                                              : QString();
    }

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

        QTemporaryDir m_runtime
            = runtimeTemplate().isEmpty() ? QTemporaryDir() : QTemporaryDir(runtimeTemplate());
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
        EXPECT_EQ(
            pb.stringForType(Text), QStringLiteral("caf\u00e9")); // the first item that has it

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

    // A device that fails under a change (full, or failing mid-way through a large item): the
    // change is reported, the pasteboard keeps what it held, and nothing half-written stays beside
    // it. A leftover of a killed writer goes at the next change.
    TEST_F(PasteboardTest, AFailedWriteIsReportedAndKeepsTheContents)
    {
        Pasteboard pb = Pasteboard::named(QStringLiteral("kept"));
        pb.clearContents();
        ASSERT_TRUE(pb.setString(QStringLiteral("old text"), Text));
        const QString folder = Pasteboard::storePath() + QStringLiteral("/kept");
        QFile contentsFile(folder + QStringLiteral("/contents"));
        ASSERT_TRUE(contentsFile.open(QIODevice::ReadOnly));
        const QByteArray before = contentsFile.readAll();
        contentsFile.close();
        const qint64 count = pb.changeCount();
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        struct ClearFaults {
            ~ClearFaults() { injectWriteFaultsForTesting({}); }
        } clear;
        const QByteArray large(3 * 1024 * 1024, 'x');
        const struct {
            const char *name;
            InjectedWriteFaults faults;
        } cases[] = {
            { "disk full at once", { ENOSPC, 0, 0, 0 } },
            { "I/O error mid-way", { EIO, 1024 * 1024, 0, 0 } },
            { "I/O error on fsync", { 0, 0, EIO, 0 } },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            injectWriteFaultsForTesting(c.faults);
            LogCapture capture;
            Error error;
            EXPECT_FALSE(pb.setData(large, RTF, &error));
            EXPECT_EQ(error.code, PasteboardStoreIOFailed);
            EXPECT_TRUE(capture.contains(QStringLiteral("cannot write")));
            injectWriteFaultsForTesting({});
            ASSERT_TRUE(contentsFile.open(QIODevice::ReadOnly));
            EXPECT_EQ(contentsFile.readAll(), before);
            contentsFile.close();
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), files);
            EXPECT_EQ(pb.changeCount(), count);
            EXPECT_EQ(pb.stringForType(Text), QStringLiteral("old text"));
        }

        QFile leftover(folder + QLatin1Char('/')
            + atomicWriteTemporaryPrefix(QStringLiteral("contents")) + QStringLiteral("killed"));
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        ASSERT_TRUE(pb.setData(large, RTF));
        EXPECT_EQ(pb.dataForType(RTF), large);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), files);
    }

    // Two processes rewrite one pasteboard 1,000 times each and a thread here touches it 1,000
    // times (writing the count in place) while another thread reads: every read sees whole items
    // and a change count that never goes back, and no change is lost.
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
                        || digest
                            != QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex())
                        problems.append(QStringLiteral("torn item with types ")
                            + item.types().join(QLatin1Char(',')));
                }
            }
        });

        constexpr int Touches = 1000;
        std::atomic<int> failedTouches = 0;
        std::thread toucher([&] {
            Pasteboard pb = Pasteboard::named(name);
            for (int i = 0; i < Touches; ++i)
                if (pb.touchContents() <= 0)
                    ++failedTouches;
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
        toucher.join();
        stop = true;
        reader.join();

        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(reads.load(), 0);
        EXPECT_EQ(failedTouches.load(), 0);
        EXPECT_EQ(Pasteboard::named(name).changeCount(), start + 2 * Writes + Touches);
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

// Touching moves the change count on and keeps every item byte for byte, large ones included;
// a pasteboard never written becomes an empty one. Replacing a damaged pasteboard starts its
// count afresh.
TEST_F(PasteboardTest, TouchKeepsTheItemsAndCountsAChange)
{
    Pasteboard pb = Pasteboard::named(QStringLiteral("touched"));
    PasteboardItem large, small;
    large.setData(QByteArray(3 * 1024 * 1024, 'x') + QByteArray("\0end", 4), Text);
    small.setString(QStringLiteral("two"), Text);
    small.declareType(RTF);
    const qint64 count = pb.replaceContents({ large, small });
    ASSERT_GT(count, 0);
    EXPECT_EQ(pb.touchContents(), count + 1);
    EXPECT_EQ(pb.changeCount(), count + 1);
    EXPECT_EQ(pb.items(), (QList<PasteboardItem> { large, small }));

    Pasteboard fresh = Pasteboard::named(QStringLiteral("never written"));
    EXPECT_EQ(fresh.touchContents(), 1);
    EXPECT_TRUE(fresh.items().isEmpty());

    QFile contents(Pasteboard::storePath() + QStringLiteral("/touched/contents"));
    ASSERT_TRUE(contents.open(QIODevice::WriteOnly | QIODevice::Truncate));
    contents.write("junk");
    contents.close();
    LogCapture capture;
    EXPECT_EQ(pb.replaceWithString(QStringLiteral("new"), Text), 1);
    EXPECT_EQ(pb.stringForType(Text), QStringLiteral("new"));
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

// The engine's "left as it was" answer follows the same rule as its result: a touch counts only
// over the state that was read, and a released pasteboard stays released.
TEST_F(PasteboardTest, TouchIfUnchangedCountsOnlyOverWhatWasRead)
{
    Pasteboard pb = Pasteboard::withUniqueName();
    const qint64 read = pb.replaceWithString(QStringLiteral("read"), Text);
    ASSERT_GT(read, 0);
    EXPECT_EQ(pb.touchContentsIfUnchanged(read), read + 1);
    EXPECT_EQ(pb.changeCount(), read + 1);
    EXPECT_EQ(pb.stringForType(Text), QStringLiteral("read"));

    EXPECT_EQ(pb.touchContentsIfUnchanged(read), 0);
    EXPECT_EQ(pb.changeCount(), read + 1);

    ASSERT_TRUE(pb.releaseGlobally());
    Error error;
    EXPECT_EQ(pb.touchContentsIfUnchanged(read + 1, &error), 0);
    EXPECT_FALSE(error);
    EXPECT_TRUE(QDir(Pasteboard::storePath()).isEmpty());

    ASSERT_GT(Pasteboard::named(QStringLiteral("damaged")).clearContents(), 0);
    QFile junk(Pasteboard::storePath() + QStringLiteral("/damaged/contents"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write("junk");
    junk.close();
    LogCapture capture;
    EXPECT_EQ(Pasteboard::named(QStringLiteral("damaged")).touchContentsIfUnchanged(0, &error), -1);
    EXPECT_TRUE(error);
}

// A mark tells whether the pasteboard still holds the very items marked: touches keep them, any
// other change (even to equal items) and a release do not.
TEST_F(PasteboardTest, AMarkTellsWhetherTheMarkedItemsAreStillThere)
{
    Pasteboard pb = Pasteboard::withUniqueName();
    EXPECT_FALSE(pb.markItems().isValid());
    ASSERT_GT(pb.replaceWithString(QStringLiteral("sent"), Text), 0);
    const PasteboardItemsMark mark = pb.markItems();
    ASSERT_TRUE(mark.isValid());
    EXPECT_TRUE(pb.stillHoldsItems(mark));
    ASSERT_GT(pb.touchContents(), 0);
    ASSERT_GT(Pasteboard::named(pb.name()).touchContentsIfUnchanged(pb.changeCount()), 0);
    EXPECT_TRUE(pb.stillHoldsItems(mark));

    ASSERT_GT(Pasteboard::named(pb.name()).replaceWithString(QStringLiteral("sent"), Text), 0);
    EXPECT_FALSE(pb.stillHoldsItems(mark));
    const PasteboardItemsMark again = pb.markItems();
    ASSERT_TRUE(pb.releaseGlobally());
    EXPECT_FALSE(pb.stillHoldsItems(again));
    EXPECT_FALSE(pb.stillHoldsItems(PasteboardItemsMark()));
}

// The data of a type goes to a descriptor as dataForType gives it: large data, through a pipe,
// to a file opened for appending (which the system copy refuses), and nothing at all for a
// type only declared or absent, or from a damaged file.
TEST_F(PasteboardTest, DataForTypeIsWrittenToADescriptor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto written = [&](const Pasteboard &pb, const QString &type, int flags, bool *found,
                             Error *error = nullptr) -> std::optional<QByteArray> {
        const QString path = folder.filePath(QStringLiteral("out"));
        QFile::remove(path);
        const int fd
            = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | flags, 0600);
        if (fd < 0)
            return std::nullopt;
        if (flags & O_APPEND)
            ::write(fd, "before:", 7);
        const bool ok = pb.writeDataForType(type, fd, found, error);
        ::close(fd);
        QFile out(path);
        if (!ok || !out.open(QIODevice::ReadOnly))
            return std::nullopt;
        return out.readAll();
    };

    Pasteboard pb = Pasteboard::named(QStringLiteral("streamed"));
    PasteboardItem first, second;
    first.declareType(RTF);
    first.setString(QStringLiteral("first"), QStringLiteral("com.quillfen.test.other"));
    QByteArray large(5 * 1024 * 1024 + 3, 'y');
    large[0] = '\0';
    large += "end";
    second.setData(large, Text);
    second.setData("rtf", RTF);
    ASSERT_GT(pb.replaceContents({ first, second }), 0);

    bool found = false;
    EXPECT_EQ(written(pb, Text, 0, &found), large);
    EXPECT_TRUE(found);
    EXPECT_EQ(written(pb, Text, O_APPEND, &found), QByteArray("before:") + large);
    EXPECT_TRUE(found);
    // The first item holding the type decides, though it holds no data for it.
    EXPECT_EQ(written(pb, RTF, 0, &found), QByteArray());
    EXPECT_FALSE(found);
    EXPECT_EQ(written(pb, QStringLiteral("absent"), 0, &found), QByteArray());
    EXPECT_FALSE(found);

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    QByteArray piped;
    std::thread drain([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            piped.append(buffer, n);
    });
    EXPECT_TRUE(pb.writeDataForType(Text, pipeEnds[1], &found));
    ::close(pipeEnds[1]);
    drain.join();
    ::close(pipeEnds[0]);
    EXPECT_EQ(piped, large);

    QFile contents(Pasteboard::storePath() + QStringLiteral("/streamed/contents"));
    ASSERT_TRUE(contents.open(QIODevice::ReadWrite));
    contents.resize(contents.size() - 1);
    contents.close();
    LogCapture capture;
    Error error;
    EXPECT_FALSE(written(pb, Text, 0, &found, &error).has_value());
    EXPECT_TRUE(error);
    EXPECT_FALSE(found);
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

} // namespace pasteboard_cases
