/*
 * Tests the automation actions that clean text and files, the transformer between cleaner names
 * and tokens that they share, and helpers of the command-line tools. The transformer tests work on
 * the small list built in nameInfo(). The action tests stop the engine first and check at the end
 * that it is still not running, which shows that nothing was handed to it; the input comes back as
 * the result and the reason in the error argument. Some tests change state of the whole process,
 * such as the registered transformer and an environment variable.
 */
#include "extras/automator/batchapply.h"
#include "extras/automator/commandlinetool.h"
#include "extras/automator/textapply.h"
#include "extras/automator/vermilox7nametokentransformer.h"

#include "automatortestsupport.h"
#include "platform/core/log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using namespace automatortest;

namespace
{

// The keys of the list file the transformer reads.
QVariantMap nameInfo()
{
    // The reverse table is keyed by lower-case names, so a lookup has to fold the name first: "MY
    // CLEANER" finds "my cleaner" and gives "0B5E-UUID". "#GONE" has no entry and a second
    // "Library" group follows, both for libraryList() to cope with.
    return {
        { "^^TOKENINFO^^",
            QVariantMap {
                { "#UPPER", QVariantMap { { "name", "UPPERCASE" } } },
                { "#LOWER", QVariantMap { { "name", "lowercase" } } },
                { "0B5E-UUID", QVariantMap { { "name", "My Cleaner" } } },
            } },
        { "^^REVERSE_TOKENINFO^^",
            QVariantMap { { "uppercase", "#UPPER" }, { "lowercase", "#LOWER" },
                { "my cleaner", "0B5E-UUID" } } },
        { "^^MASTER^^",
            QVariantList {
                QVariantMap { { "name", ":Case" }, { "list", QStringList { "#LOWER" } } },
                QVariantMap { { "name", "Library" },
                    { "list",
                        QStringList { "#LABEL:Case", "#UPPER", "#SPACER", "#LOWER", "#GONE" } } },
                QVariantMap { { "name", "Library" }, { "list", QStringList { "#LOWER" } } },
            } },
        { "^^TEXT-ENCODING^^", QStringList { "Unicode (UTF-8)", "Western (Mac OS Roman)" } },
    };
}

TEST(NameTokenTransformer, NamesAndTokensBothWays)
{
    const Vermilox7NameTokenTransformer transformer(nameInfo());
    EXPECT_TRUE(transformer.allowsReverseTransformation());
    struct Case {
        const char *token;
        const char *name;
    };
    const Case cases[] = {
        { "#UPPER", "UPPERCASE" }, { "0B5E-UUID", "My Cleaner" },
        { "#NO_ENTRY", "#NO_ENTRY" }, // shown as it is
    };
    for (const Case &c : cases) {
        EXPECT_EQ(transformer.transformedValue(QString(c.token)), c.name) << c.token;
        EXPECT_EQ(transformer.reverseTransformedValue(QString(c.name)), c.token) << c.name;
    }
    EXPECT_EQ(transformer.tokenForName("MY CLEANER"), "0B5E-UUID");
    EXPECT_EQ(transformer.tokenForName("No Such Name"), "No Such Name");
    // A null value stays null; only text without an entry is given back as it came.
    EXPECT_TRUE(transformer.transformedValue(QVariant()).isNull());
    EXPECT_TRUE(transformer.reverseTransformedValue(QVariant()).isNull());
}

TEST(NameTokenTransformer, LibraryListAndEncodings)
{
    const Vermilox7NameTokenTransformer transformer(nameInfo());
    // The first "Library" group, without its heading and separator rows.
    const QVariantList expected {
        QVariantMap { { "name", "UPPERCASE" }, { "token", "#UPPER" } },
        QVariantMap { { "name", "lowercase" }, { "token", "#LOWER" } },
        QVariantMap { { "name", "#GONE" }, { "token", "#GONE" } },
    };
    // "#GONE" has no name in the table and is listed under its token instead of being left out;
    // the second "Library" group adds nothing.
    EXPECT_EQ(transformer.libraryList(), expected);
    EXPECT_EQ(transformer.textEncodingList(),
        (QStringList { "Unicode (UTF-8)", "Western (Mac OS Roman)" }));

    const Vermilox7NameTokenTransformer empty(QVariantMap {});
    EXPECT_TRUE(empty.libraryList().isEmpty());
    EXPECT_TRUE(empty.textEncodingList().isEmpty());
}

TEST(NameTokenTransformer, OneTransformerServesBothActions)
{
    // Clears any earlier registration, so that the transformer found below does not stem from a
    // test that ran before. Creating the second action must then leave that same object in place.
    VXValueTransformer::setValueTransformer(nullptr, Vermilox7NameTokenTransformer::RegisteredName);
    const textapply text;
    const auto registered = VXValueTransformer::valueTransformerForName(
        Vermilox7NameTokenTransformer::RegisteredName);
    ASSERT_TRUE(registered);
    const batchapply files;
    EXPECT_EQ(
        VXValueTransformer::valueTransformerForName(Vermilox7NameTokenTransformer::RegisteredName),
        registered);
    EXPECT_EQ(files.clArray(), text.clArray());
}

TEST(CommandLine, CleanerByTokenOrName)
{
    const Vermilox7NameTokenTransformer transformer(nameInfo());
    struct Case {
        const char *given;
        const char *token; // null: unknown
    };
    // Stricter than the transformer, which gives unknown text back unchanged: here a token without
    // an entry, an unknown name and an empty string have no result, so a caller can tell a wrong
    // cleaner from a real one.
    const Case cases[] = {
        { "#UPPER", "#UPPER" },
        { "UPPERCASE", "#UPPER" },
        { "my cleaner", "0B5E-UUID" },
        { "#NO_ENTRY", nullptr },
        { "Nothing Like It", nullptr },
        { "", nullptr },
    };
    for (const Case &c : cases) {
        const std::optional<QString> token = VXCommandLine::cleanerToken(transformer, c.given);
        EXPECT_EQ(token.has_value(), c.token != nullptr) << c.given;
        // Tested again because the expectation above does not end the test, and an empty optional
        // must not be dereferenced.
        if (token && c.token) {
            EXPECT_EQ(*token, c.token) << c.given;
        }
    }
}

// A mapped input gives the file's bytes and copies them on while the file is unchanged; a file
// shortened while it is mapped is answered as unreadable instead of ending the program with
// SIGBUS, and a bus error elsewhere still is one.
TEST(CommandLine, MappedInputSurvivesAFileCutShort)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Three blocks of 4096 bytes and 6 bytes more, 12294 in all. With pages of that size the tail
    // lies on a fourth page, which is wholly past the end once the file is cut to 10 bytes.
    const QByteArray text = QByteArray(3 * 4096, 'a') + "caf\xc3\xa9\n";
    ASSERT_EQ(file.write(text), text.size());
    // QFile buffers what is written; the mapping goes by the descriptor and would miss bytes still
    // held in the buffer.
    ASSERT_TRUE(file.flush());

    std::unique_ptr<VXCommandLine::MappedFile> mapped
        = VXCommandLine::MappedFile::map(file.handle());
    ASSERT_TRUE(mapped);
    EXPECT_TRUE(mapped->bytes() == text);
    // The answer has three states: valid UTF-8, not UTF-8, and nullopt when the bytes could not be
    // read.
    EXPECT_EQ(mapped->isMappedUtf8(), true);

    // Copied from the file while it is as it was mapped; a change, even of the same size, is
    // noticed before anything is written.
    QTemporaryFile copy;
    ASSERT_TRUE(copy.open());
    EXPECT_EQ(mapped->copyUnchangedTo(copy.handle()), true);
    QFile copied(copy.fileName());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copied.readAll() == text);
    // Written straight to the descriptor, turning the first "a" into "b" at an unchanged length,
    // so comparing sizes would not reveal it.
    ASSERT_EQ(::pwrite(file.handle(), "b", 1, 0), 1);
    // Emptied first, so that a size of 0 after the refused copy shows that nothing was written.
    ASSERT_TRUE(copy.resize(0));
    EXPECT_EQ(mapped->copyUnchangedTo(copy.handle()), std::nullopt);
    EXPECT_EQ(copy.size(), 0);

    ASSERT_EQ(::ftruncate(file.handle(), 10), 0);
    EXPECT_EQ(mapped->isMappedUtf8(), std::nullopt);
    // Runs in a child process, which the signal ends in place of the test program. The byte read
    // is the "c" of the tail, on the page that is gone, and it is read directly, outside the
    // methods that answer for a shortened file; volatile keeps the read from being optimised away.
    EXPECT_EXIT(
        {
            volatile char byte = mapped->bytes().at(3 * 4096);
            (void)byte;
        },
        ::testing::KilledBySignal(SIGBUS), "");

    QTemporaryFile empty;
    ASSERT_TRUE(empty.open());
    // A mapping of length zero is not possible, so an empty file gives no object and callers have
    // to check for null.
    EXPECT_FALSE(VXCommandLine::MappedFile::map(empty.handle()));
}

TEST(FilesAction, ExtensionList)
{
    struct Case {
        QVariant text;
        QStringList extensions;
    };
    // Runs of spaces count as one separator and the case is folded; empty, blank and null text all
    // give an empty list.
    const Case cases[] = {
        { QString("txt  RTF md"), { "txt", "rtf", "md" } },
        { QString("TXT"), { "txt" } },
        { QString(""), {} },
        { QString("   "), {} },
        { QVariant(), {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(batchapply::extensionList(c.text), c.extensions)
            << c.text.toString().toStdString();

    batchapply action;
    // Assigning through the returned reference replaces all parameters at once. The typed text
    // "Md" comes out as the list "extensions", while the other two keep their keys and values.
    action.parameters() = { { "cleanerName", "#UPPER" }, { "extensionListString", "Md" },
        { "destNameSuffix", "-x" } };
    const QVariantMap options = action.cleaningOptions();
    EXPECT_EQ(options.value("extensions").toStringList(), QStringList { "md" });
    EXPECT_EQ(options.value("cleanerName"), "#UPPER");
    EXPECT_EQ(options.value("destNameSuffix"), "-x");
}

// Input the actions do not work on flows on as it came, and nothing reaches the engine (which
// would have been started to receive it).
TEST(Actions, InputTheyCannotUseFlowsOnUntouched)
{
    ASSERT_TRUE(stopEngine());
    vx::LogCapture log;

    batchapply files;
    files.parameters().insert("cleanerName", "#UPPER");
    vx::Error error;
    // A plain string is refused even though it looks like a path.
    EXPECT_EQ(files.runWithInput(QString("/tmp/a.txt"), &error), QString("/tmp/a.txt"));
    EXPECT_EQ(error.code, VXBundleAction::UnsupportedInputError);

    textapply text;
    // Cleared so that a code left by the previous call cannot satisfy the next check.
    error = {};
    EXPECT_EQ(
        text.runWithInput(QString("no cleaner chosen"), &error), QString("no cleaner chosen"));
    EXPECT_EQ(error.code, VXBundleAction::MissingCleanerError);
    EXPECT_TRUE(log.contains("Unable to find cleaner and/or text content"));

    // With a cleaner chosen, the list is the only thing wrong, so the error is about the input and
    // no longer about the cleaner.
    text.parameters().insert("cleanerName", "#UPPER");
    const QVariant list = QVariantList { "a", "b" };
    error = {};
    EXPECT_EQ(text.runWithInput(list, &error), list);
    EXPECT_EQ(error.code, VXBundleAction::UnsupportedInputError);
    EXPECT_TRUE(log.contains("Unable to find text content"));

    EXPECT_FALSE(engineRuns());
}

// Text that cannot be handed over is not passed off as cleaned.
TEST(Actions, APasteboardThatCannotBeWrittenIsAFailure)
{
    ASSERT_TRUE(stopEngine());
    QTemporaryDir runtime;
    // A plain file under this name keeps a directory from being created there, which makes the
    // write fail.
    QFile blocker(runtime.filePath("vermilox")); // where the pasteboard store would go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The variable belongs to the whole process, so it is put back below for the tests that
    // follow.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    textapply text;
    text.parameters().insert("cleanerName", "#UPPER");
    vx::LogCapture log;
    vx::Error error;
    EXPECT_EQ(text.runWithInput(QString("abc"), &error), QString("abc"));
    EXPECT_EQ(error.code, VXBundleAction::PasteboardError);
    error = {};
    // Rich text has to come back in its own type, not flattened to a plain string.
    const vx::AttributedString rich("abc");
    EXPECT_EQ(
        text.runWithInput(QVariant::fromValue(rich), &error).value<vx::AttributedString>(), rich);
    EXPECT_EQ(error.code, VXBundleAction::PasteboardError);

    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_FALSE(engineRuns());
}

} // namespace
