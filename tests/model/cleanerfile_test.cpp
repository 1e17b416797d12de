/*
 * Takes cleaners through VXCleanerFile and back: one written to a temporary folder and read again,
 * one read from a fixture, and several that must be refused. Failures are checked on each channel:
 * the return value, the vx::Error filled in for the caller and the single line in the log. The
 * fixtures lie in a folder named by an environment variable, and their contents have to match the
 * values expected here.
 */
#include "model/cleanerfile.h"
#include "model/modelservices.h"
#include "platform/core/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Builds the path below the "cleaners" folder of the fixtures. If the variable is unset, the path
// is taken from the working directory.
QString fixture(const QString &name)
{
    return QDir(qEnvironmentVariable("VERMILOX_TEST_FIXTURES")).filePath("cleaners/" + name);
}

} // namespace

TEST(CleanerFile, WrittenCleanerReadsBackEqual)
{
    VXModelServices::setNameForToken([](const QString &token) { return "Name of " + token; });
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    // Quotes, ampersand and angle brackets are markup in XML and have to be escaped by the writer.
    cleaner->setName("Quotes \"&\" <tags> \u00e9\U0001F600");
    // The character with code 1 has no legal form in XML 1.0, yet the comparison below demands
    // that it comes back.
    cleaner->setUserDescription("line 1\nline 2\t\x01");
    cleaner->setRevision(12);
    StepPtr apply = Step::atomWithIdentifier("vermilox.applycleaner");
    // As 32-bit numbers, -1 and 4294967295 would have the same bits; they stay apart only if all
    // 64 bits are kept.
    apply->setParameters({ { "cleaner_name", "#UPPER" }, { "count", qint64(-1) },
        { "limit", qint64(4294967295) }, { "data", QByteArray("\0\xff", 2) } });
    apply->setUserSize(17.25);
    cleaner->mainSubroutine()->addObject(apply);
    cleaner->addNewSubroutine()->addObject(Step::atomWithIdentifier("vermilox.trim"));

    QTemporaryDir dir;
    const QString path = dir.filePath("Quotes." + VXCleanerFile::Extension);
    vx::Error error;
    ASSERT_TRUE(VXCleanerFile::write(*cleaner, path, &error))
        << error.localizedDescription().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    VXCleanerPtr back = VXCleanerFile::read(path, &error);
    ASSERT_TRUE(back) << error.localizedDescription().toStdString();
    // The step read back holds the hint as a parameter and the original does not. Both
    // dictionaries still agree, because writing asks the lookup for the hint; the lookup therefore
    // has to stay installed until here.
    EXPECT_EQ(back->dictionary(), cleaner->dictionary());
    EXPECT_EQ(back->mainSubroutine()->objectAtIndex(0)->namedParam("cleaner_name_hint"),
        "Name of #UPPER");
    VXModelServices::setNameForToken({});
}

TEST(CleanerFile, ReadsAFileOfTheCurrentFormat)
{
    VXCleanerPtr cleaner = VXCleanerFile::read(fixture("tidy.vxcleaner"));
    ASSERT_TRUE(cleaner);
    EXPECT_EQ(cleaner->uuid(), "A7E3D1C2-5B4F-4A6E-9C8D-7F1E2D3C4B00");
    EXPECT_EQ(cleaner->name(), "Tidy & Trim");
    EXPECT_EQ(cleaner->author(), "Ann Author");
    EXPECT_EQ(cleaner->userVersion(), "1.0");
    EXPECT_EQ(cleaner->revision(), 3);
    ASSERT_EQ(cleaner->mainSubroutine()->count(), 2);
    const StepPtr apply = cleaner->mainSubroutine()->objectAtIndex(1);
    EXPECT_FALSE(apply->enabled());
    EXPECT_TRUE(apply->collapsed());
    EXPECT_TRUE(apply->showNote());
    EXPECT_EQ(apply->userNote(), "shout");
    EXPECT_EQ(apply->userSize(), 88.5);
    ASSERT_EQ(cleaner->subroutineArray().size(), 1);
    const StepPtr trim = cleaner->subroutineWithName("sub")->objectAtIndex(0);
    EXPECT_EQ(trim->namedParam("count"), QVariant(qint64(-1)));
    EXPECT_EQ(trim->namedParam("ratio"), QVariant(0.5));
}

TEST(CleanerFile, RefusesCorruptAndUnsupportedFiles)
{
    struct Case {
        QString file;
        QString reason;
    };
    // A file that does not exist is reported just like one that cannot be parsed. The reasons are
    // compared as beginnings only, since more text may follow them.
    const Case cases[] = {
        { "truncated.vxcleaner", "it is not a property list" },
        { "notadictionary.vxcleaner", "it does not hold a cleaner dictionary" },
        { "version3.vxcleaner", "its format version 3 is not supported (it requires version 6.0)" },
        { "badstructure.vxcleaner", "sub-routine 2 \"actions\" is not an array" },
        { "missing.vxcleaner", "it is not a property list" },
    };
    for (const Case &c : cases) {
        vx::LogCapture log;
        vx::Error error;
        EXPECT_FALSE(VXCleanerFile::read(fixture(c.file), &error)) << c.file.toStdString();
        // Stops the test unless there is exactly one line, as the next check reads the first.
        ASSERT_EQ(log.lines().size(), 1) << c.file.toStdString();
        EXPECT_TRUE(log.lines()[0].startsWith(
            "Could not read the cleaner file " + fixture(c.file) + ": " + c.reason))
            << log.lines()[0].toStdString();
        EXPECT_EQ(error.domain, "NSCocoaErrorDomain");
        EXPECT_TRUE(error.localizedDescription().startsWith(c.reason)) << c.file.toStdString();
    }
}

TEST(CleanerFile, FailedWriteIsReportedAndLeavesNoFile)
{
    QTemporaryDir dir;
    // The parent folder does not exist, so the write has to fail and must not create the folder by
    // itself.
    const QString path = dir.filePath("missing-folder/Tidy.vxcleaner");
    vx::LogCapture log;
    vx::Error error;
    EXPECT_FALSE(VXCleanerFile::write(*VXCleaner::defaultCleaner(), path, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Could not write the cleaner file " + path + ": "));
}
