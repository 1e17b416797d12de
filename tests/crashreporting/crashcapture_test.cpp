/*
 * Crashes a helper program in different ways and checks the record its crash handler leaves
 * behind. A test gives the helper a kind of crash and a temporary folder, waits for the process to
 * end, then reads session.flgrecord and the files beside it from that folder. The thread lists in
 * a record run in parallel: one index picks a thread's frames, its name and its queue name. Two
 * tests also take gdb's view of a crash and compare stacks with it, and they are skipped where gdb
 * is missing.
 */
#include "crashreporting/flgcrashfile.h"
#include "crashreporting/flgfile.h"
#include "crashreporting/flghost.h"

#include "gdbframes.h"

#include <gtest/gtest.h>

#include <iostream>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It stands outside the unnamed namespace so that it
// refers to the C library's variable, which hands the child this process's environment.
extern char **environ;

namespace
{

// How the child ended. The defaults also describe a child that never started: not signaled, exit
// code -1.
struct Outcome {
    bool signaled = false;
    int signal = 0;
    int exitCode = -1;
};

// The folder of the built programs comes from the environment, so VERMILOX_BIN_DIR must be set
// when the tests are run directly.
QString helperPath()
{
    return QDir(qEnvironmentVariable("VERMILOX_BIN_DIR"))
        .filePath(QStringLiteral("vx_crash_helper"));
}

// Runs the crash helper as a child and reports how it ended; its standard error goes to the
// file "stderr" in the folder.
Outcome runHelper(const QString &kind, const QString &folder)
{
    const QByteArray program = QFile::encodeName(helperPath());
    const QByteArray kindBytes = kind.toUtf8();
    const QByteArray folderBytes = QFile::encodeName(folder);
    // posix_spawn wants pointers to non-const char but does not change the text, hence the casts.
    // The pointers reach into the byte arrays above, which must live until the call returns, and
    // the list has to end with a null.
    char *argv[]
        = { const_cast<char *>(program.constData()), const_cast<char *>(kindBytes.constData()),
              const_cast<char *>(folderBytes.constData()), nullptr };
    pid_t pid = 0;
    Outcome outcome;
    const QByteArray errors = QFile::encodeName(folder + QStringLiteral("/stderr"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as the child's standard error before the helper's own code runs, so output
    // from the very start is caught as well.
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. Going on after a failure would call waitpid
    // with pid 0, which waits for any child in the process group.
    if (spawned != 0)
        return outcome;
    int status = 0;
    waitpid(pid, &status, 0);
    // The status holds either a signal or an exit code, and the macros that extract them are
    // meaningful only after the matching test, so the other field gets its neutral value.
    outcome.signaled = WIFSIGNALED(status);
    outcome.signal = outcome.signaled ? WTERMSIG(status) : 0;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A file that cannot be opened reads as empty text, so a check on its content fails in the calling
// test.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(CrashCapture, EachFatalSignalLeavesACompleteRecord)
{
    struct Case {
        const char *kind;
        int signal;
        const char *name;
        const char *codeName;
    };
    // The helper's argument, the signal that must end it, and the two names the record must give.
    // An uncaught exception ends in abort(), so it shares SIGABRT with the plain abort.
    const Case cases[] = {
        { "null", SIGSEGV, "SIGSEGV", "SEGV_MAPERR" },
        { "abort", SIGABRT, "SIGABRT", "ABORT" },
        { "divide", SIGFPE, "SIGFPE", "UNKNOWN" },
        { "illegal", SIGILL, "SIGILL", "ILL_ILLOPN" },
        { "trap", SIGTRAP, "SIGTRAP", "UNKNOWN" },
        { "exception", SIGABRT, "SIGABRT", "ABORT" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir folder;
        const Outcome outcome = runHelper(QString::fromLatin1(c.kind), folder.path());
        EXPECT_TRUE(outcome.signaled);
        // The process must die by the original signal, so that whoever waits for it still sees a
        // crash and not an ordinary exit.
        EXPECT_EQ(outcome.signal, c.signal);

        const QVariantMap record = FLGFileReadRecord(folder.filePath("session.flgrecord"));
        // The record states how many lines it should have. Comparing that and the lines found with
        // 21 shows that writing did not stop half-way.
        EXPECT_EQ(record.value("file_lines").toInt(), 21);
        EXPECT_EQ(record.value("schema").toMap().value("expected_lines").toInt(), 21);
        EXPECT_TRUE(QFile::exists(folder.filePath("crash_marker")));

        const QVariantMap signal = record.value("signal").toMap();
        EXPECT_EQ(signal.value("name").toString(), c.name);
        EXPECT_EQ(signal.value("code_name").toString(), c.codeName);
        EXPECT_EQ(signal.value("number").toInt(), c.signal);
        EXPECT_FALSE(signal.value("preexisting_handlers").toBool());
        EXPECT_TRUE(record.value("mach_exception").toMap().isEmpty());
        // The handler's first line names the signal and where its information lay.
        const QString errors = readText(folder.filePath("stderr"));
        // Multiline mode lets ^ and $ match at line ends, since standard error can hold other
        // text. At least four hex digits are required, so a null pointer printed as 0x0 does not
        // match.
        const QRegularExpression line(
            QStringLiteral("^signal %1, info 0x[0-9a-f]{4,}, uapVoid 0x[0-9a-f]{4,}$")
                .arg(c.signal),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(errors).hasMatch()) << errors.toStdString();

        const QVariantMap identity = record.value("identity").toMap();
        EXPECT_EQ(identity.value("generator").toString(), "Faultledger Mac SDK/2.2.5");
        EXPECT_EQ(identity.value("identifier").toString(), "0123456789AB-CDEF-0123-456789ABCDEF");
        // Equal times are allowed, because the helper can crash within the same clock step in
        // which it started.
        EXPECT_GE(
            identity.value("ended_at").toULongLong(), identity.value("started_at").toULongLong());
        EXPECT_FALSE(identity.value("install_id").toString().isEmpty());

        // The crashed thread is one of the listed threads and has a backtrace.
        const quint64 crashed = record.value("crashed_thread").toULongLong();
        const QVariantList threads = record.value("threads").toList();
        EXPECT_EQ(record.value("thread_count").toULongLong(), quint64(threads.size()));
        // The crashed thread is stored as a zero-based index into the list, so it must be below
        // the size before it is used.
        ASSERT_LT(crashed, quint64(threads.size()));
        EXPECT_FALSE(threads[int(crashed)].toList().isEmpty());
        EXPECT_EQ(record.value("thread_names").toList().size(), threads.size());
        EXPECT_EQ(record.value("dispatch_queue_names").toList().size(), threads.size());
        // Frames run from the innermost outwards, so the first one must be the instruction pointer
        // at the crash. The register name rip ties this test to x86-64.
        EXPECT_EQ(record.value("thread_state").toMap().value("rip"),
            threads[int(crashed)].toList().value(0).toMap().value("address"));

        // The executable is among the images, sorted by address, with the file's build-id.
        const QVariantMap executable = record.value("executable").toMap();
        EXPECT_EQ(executable.value("architecture").toString(), "x86_64");
        EXPECT_EQ(executable.value("uuid").toString(), executable.value("uuids").toString());
        EXPECT_EQ(executable.value("uuid").toString().size(), 32);
        EXPECT_GT(executable.value("size").toULongLong(), 0u);
        const QVariantList images = record.value("binary_images").toList();
        ASSERT_GT(images.size(), 1);
        bool foundExecutable = false;
        for (qsizetype i = 0; i < images.size(); ++i) {
            const QVariantMap image = images[i].toMap();
            if (i > 0) {
                // Neighbours may share an address, so the order is checked as "not smaller".
                EXPECT_LE(images[i - 1].toMap().value("address").toULongLong(),
                    image.value("address").toULongLong());
            }
            if (image.value("address") == executable.value("address")) {
                foundExecutable = true;
                EXPECT_EQ(image.value("uuid"), executable.value("uuid"));
                EXPECT_EQ(image.value("path"), executable.value("path"));
            }
        }
        // Without this the checks inside the loop could pass unnoticed by never running.
        EXPECT_TRUE(foundExecutable);
        EXPECT_EQ(record.value("process_stats").toMap().size(), 8);
        EXPECT_TRUE(record.value("storage").toMap().contains("total"));

        // The custom log went beside the record; the attributes survived their quotes.
        EXPECT_EQ(record.value("log").toMap().value("last_offset").toULongLong(),
            quint64(QFile(folder.filePath("session.crash.flglog")).size()));
        EXPECT_TRUE(readText(folder.filePath("session.crash.flglog"))
                        .contains(QStringLiteral(" $ about to crash: %1").arg(c.kind)));
        EXPECT_FALSE(QFile::exists(folder.filePath("session.flglog")));
        const QVariantMap attributes = record.value("custom_attributes").toMap();
        EXPECT_EQ(attributes.value("key with \\ and \"").toString(), "a \"quoted\" value");
        EXPECT_EQ(attributes.value("Build-Type").toString(), "Direct");
    }
}

TEST(CrashCapture, UncaughtExceptionIsRecorded)
{
    QTemporaryDir folder;
    // The outcome is not looked at, as the "exception" case of the test above already checks the
    // signal.
    runHelper(QStringLiteral("exception"), folder.path());
    const QVariantMap exception
        = FLGFileReadRecord(folder.filePath("session.flgrecord")).value("exception").toMap();
    EXPECT_EQ(exception.value("name").toString(), "std::runtime_error");
    // The reason is stored percent-encoded, so that quotes and the like cannot break the record:
    // %22 stands for a quote and %25 for the percent sign itself.
    EXPECT_EQ(QByteArray::fromPercentEncoding(exception.value("reason").toString().toUtf8()),
        "bad \"state\" 100%");
    EXPECT_FALSE(exception.value("backtrace").toList().isEmpty());
}

TEST(CrashCapture, PreviousHandlerRunsAfterTheRecord)
{
    QTemporaryDir folder;
    const Outcome outcome = runHelper(QStringLiteral("previous-handler"), folder.path());
    // The previous handler returns; abort() then ends the process by the same signal.
    EXPECT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.signal, SIGABRT);
    // The text, and not just the file's existence, carries the order: the helper's handler leaves
    // "after-record".
    EXPECT_EQ(readText(folder.filePath("previous-handler")), "after-record");
    const QVariantMap record = FLGFileReadRecord(folder.filePath("session.flgrecord"));
    EXPECT_EQ(record.value("file_lines").toInt(), 21);
    // The counterpart of the false expected in the signal test, where the helper had no handler of
    // its own installed.
    EXPECT_TRUE(record.value("signal").toMap().value("preexisting_handlers").toBool());
}

// The helper's parked threads: name, address of the function each one parks in, and the
// return address into that function that its stack must show.
struct ParkedThread {
    QString name;
    quint64 entry = 0;
    quint64 returnAddress = 0;
};

// Reads lines of the form "name entry return", with the addresses in decimal: "worker 4096 4120"
// gives entry 4096 and return address 4120. A line without exactly three fields is dropped, so a
// thread name must not contain spaces; the caller's check for three threads notices a loss.
QList<ParkedThread> readParkedThreads(const QString &path)
{
    QList<ParkedThread> parked;
    const QStringList lines = readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() == 3)
            parked.append({ fields[0], fields[1].toULongLong(), fields[2].toULongLong() });
    }
    return parked;
}

// Keeps the order of the frames, innermost first. An entry without an address becomes 0.
QList<quint64> frameAddresses(const QVariant &frames)
{
    QList<quint64> addresses;
    for (const QVariant &frame : frames.toList())
        addresses.append(frame.toMap().value("address").toULongLong());
    return addresses;
}

TEST(CrashCapture, EveryThreadsStackIsRecorded)
{
    QTemporaryDir folder;
    const Outcome outcome = runHelper(QStringLiteral("threads"), folder.path());
    ASSERT_TRUE(outcome.signaled) << "exit code " << outcome.exitCode;
    EXPECT_EQ(outcome.signal, SIGSEGV);

    const QVariantMap record = FLGFileReadRecord(folder.filePath("session.flgrecord"));
    ASSERT_EQ(record.value("file_lines").toInt(), 21);
    const QVariantList threads = record.value("threads").toList();
    const QVariantList names = record.value("thread_names").toList();
    ASSERT_EQ(names.size(), threads.size());
    EXPECT_EQ(record.value("thread_count").toULongLong(), quint64(threads.size()));

    const quint64 crashed = record.value("crashed_thread").toULongLong();
    ASSERT_LT(crashed, quint64(threads.size()));
    // The name must be found at the crashed thread's index, which ties the name list to the stack
    // list.
    EXPECT_EQ(names[int(crashed)].toString(), "crashing-main");
    EXPECT_EQ(record.value("thread_state").toMap().value("rip").toULongLong(),
        frameAddresses(threads[int(crashed)]).value(0));

    const QList<ParkedThread> parked = readParkedThreads(folder.filePath("parked"));
    ASSERT_EQ(parked.size(), 3);
    for (const ParkedThread &thread : parked) {
        SCOPED_TRACE(thread.name.toStdString());
        const qsizetype index = names.indexOf(thread.name);
        ASSERT_GE(index, 0);
        // First and last position agree, so the name occurs once and the stack examined below
        // belongs to this thread alone.
        EXPECT_EQ(names.lastIndexOf(thread.name), index);
        // The thread that blocks every signal cannot be held, but it waits in the kernel, where
        // its stack is read from outside: it is walked as far as the others.
        const QList<quint64> addresses = frameAddresses(threads[index]);
        // Checks the helper's own data first: a return address lies behind the function's entry,
        // and numbers that failed to parse would both be 0 and fail here.
        ASSERT_GT(thread.returnAddress, thread.entry);
        EXPECT_TRUE(addresses.contains(thread.returnAddress));
        // The walk goes on past the parking function towards the thread's start.
        EXPECT_GT(addresses.size(), addresses.indexOf(thread.returnAddress) + 1);
    }

    // The threads crash reporting started itself (its queue among them) were held as well. The
    // start-up workers are unnamed and may be ending just as the list is taken, so they are left
    // out.
    for (qsizetype i = 0; i < threads.size(); ++i) {
        const QString name = names[i].toString();
        // A new Linux thread inherits its creator's name, so unnamed threads carry the program's.
        // Linux keeps 15 characters of it, and this name has exactly 15, so it arrives uncut.
        if (name != QLatin1String("vx_crash_helper")) {
            EXPECT_FALSE(threads[i].toList().isEmpty()) << name.toStdString();
        }
    }
}

TEST(CrashCapture, TwoThreadsCrashingAtOnceStillEndTheProcess)
{
    // Whichever thread writes the record, the other must neither wait for it forever nor
    // write a second one: the process ends by the fault either way.
    QTemporaryDir folder;
    // If the two threads blocked each other, this call would not return, because runHelper waits
    // without a time limit.
    const Outcome outcome = runHelper(QStringLiteral("two-crashes"), folder.path());
    EXPECT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.signal, SIGSEGV);
}

TEST(CrashCapture, EveryThreadHasExactlyTheFramesGdbSeesAtTheCrash)
{
    if (!gdbAvailable())
        GTEST_SKIP() << "gdb is not installed";
    // Threads parked in a futex (one through the C library's condition variable, whose wait
    // ends in a tail call), one that blocks every signal, a Qt worker idle in its event loop,
    // and the main thread in its own.
    QTemporaryDir folder;
    const QByteArray program = QFile::encodeName(helperPath());
    const QByteArray folderBytes = QFile::encodeName(folder.path());
    // Spawned here and not through runHelper, which returns after the process has ended: gdb needs
    // the pid while the helper is still alive.
    char *argv[] = { const_cast<char *>(program.constData()), const_cast<char *>("wait"),
        const_cast<char *>(folderBytes.constData()), nullptr };
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ), 0);
    QDeadlineTimer deadline(60000);
    // The helper creates "ready" once its threads are in place, and looking at the stacks earlier
    // would find them still on their way. The wait gives up after 60 seconds.
    while (!QFile::exists(folder.filePath("ready")) && !deadline.hasExpired())
        QThread::msleep(20);
    const GdbCrashView seen = gdbViewOfCrash(pid);
    int status = 0;
    // If gdb saw nothing, the helper may still be waiting, and waitpid would then block for good.
    // It is killed and reaped before the assertion below can leave the test.
    if (seen.threads.isEmpty())
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ASSERT_FALSE(seen.threads.isEmpty()) << "gdb did not see the crash handler at work";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);

    const QVariantMap record = FLGFileReadRecord(folder.filePath("session.flgrecord"));
    // One list of addresses per thread, in the record's order, so that its indexes match
    // thread_names and crashed_thread. Addresses can be compared directly because gdb looked at
    // this same process.
    QList<QList<quint64>> recorded;
    for (const QVariant &thread : record.value("threads").toList()) {
        QList<quint64> pcs;
        for (const QVariant &frame : thread.toList())
            pcs << frame.toMap().value("address").toULongLong();
        recorded << pcs;
    }
    // Filled with the threads the comparison left out, which would otherwise not count as
    // failures.
    QStringList skipped;
    const QStringList failures
        = compareWithCrashView(seen, recorded, record.value("thread_names").toStringList(),
            record.value("crashed_thread").toLongLong(), &skipped);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Every thread here is held or parked for good: none may be left out.
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u'\n').toStdString();
    EXPECT_EQ(recorded.size(), 7); // the main thread, the SDK's queue and the five waiting threads
}

TEST(CrashCapture, AFaultInsideALibraryKeepsWholeStacksWithImagesAndSymbols)
{
    if (!gdbAvailable())
        GTEST_SKIP() << "gdb is not installed";
    QTemporaryDir folder;
    // The helper runs twice, once under gdb and once alone. Separate folders keep the files of one
    // run from being taken for those of the other.
    QTemporaryDir gdbFolder;
    const QList<GdbThread> seen = gdbThreadsAtFault(helperPath(),
        { QStringLiteral("qt"), gdbFolder.path() }, QProcessEnvironment::systemEnvironment());
    ASSERT_FALSE(seen.isEmpty()) << "gdb saw no fault";

    const Outcome outcome = runHelper(QStringLiteral("qt"), folder.path());
    ASSERT_TRUE(outcome.signaled);
    EXPECT_EQ(outcome.signal, SIGSEGV);

    // The record as the next start converts it.
    FLGCrashFile file(folder.filePath("session.flgrecord"));
    ASSERT_TRUE(file.isValid());
    file.symbolicateWithUUIDMap(FLGBinaryImageMap());
    QList<GdbThread> recorded;
    QVariantList images = file.sortedBinaryImageData();
    const QString helper = QFileInfo(helperPath()).canonicalFilePath();
    int helperFrames = 0;
    for (const FLGThread &thread : file.threads) {
        // Name, number of frames and whether it crashed: values that can be compared between two
        // runs, unlike addresses, which may differ from process to process.
        recorded.append({ thread.pthreadName, int(thread.frames.size()), thread.crashed() });
        for (const FLGStackFrame &frame : thread.frames) {
            QString imagePath;
            for (const QVariant &entry : images) {
                const QVariantMap image = entry.toMap();
                const quint64 base = image.value("address").toULongLong();
                // Both ends are included: an image at 0x1000 of size 0x200 takes 0x1000 to 0x1200.
                // The loop does not stop at a match, so where two images touch, the later one in
                // the list gets the shared address.
                if (base <= frame.address
                    && frame.address <= base + image.value("size").toULongLong())
                    imagePath = image.value("path").toString();
            }
            EXPECT_FALSE(imagePath.isEmpty())
                << thread.pthreadName.toStdString() << " " << frame.address;
            // Canonical paths resolve symbolic links, so the helper is recognised even when the
            // record and the environment spell its path differently.
            if (QFileInfo(imagePath).canonicalFilePath() == helper) {
                ++helperFrames;
                EXPECT_FALSE(frame.symbol.isEmpty()) << frame.address;
            }
        }
    }
    // At least three frames must lie in the helper, otherwise the symbol check above would have
    // proved little.
    EXPECT_GT(helperFrames, 2);
    // Printed on success as well, so that a test log shows both views of the stacks.
    std::cerr << "gdb:    " << describeThreads(seen).toStdString()
              << "\nrecord: " << describeThreads(recorded).toStdString() << std::endl;
    const QStringList failures = compareWithGdb(seen, recorded);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();

    // The crashed thread runs from the fault inside the library down to main.
    for (const FLGThread &thread : file.threads) {
        if (!thread.crashed())
            continue;
        ASSERT_GT(thread.frames.size(), 5);
        EXPECT_TRUE(thread.frames.first().symbol.contains(QStringLiteral("objectName")))
            << thread.frames.first().symbol.toStdString();
        bool reachesMain = false;
        // One exact match is enough, and "main" need not be the outermost frame, as the C
        // library's start-up code lies beyond it.
        for (const FLGStackFrame &frame : thread.frames)
            reachesMain |= frame.symbol == u"main";
        EXPECT_TRUE(reachesMain);
    }
}

} // namespace
