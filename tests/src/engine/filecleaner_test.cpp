/*
 * Runs FileCleaner on real files in a temporary folder and compares the result path, the bytes on
 * disk and the lines logged. One group asks calcResultPath alone where a result would go; the
 * others clean plain text, RTF and RTFD files from start to finish. Two channels carry messages:
 * the LineLogger given to the cleaner, and the system log, which a test watches through
 * vx::LogCapture. Many tests also read the original back, because a refused or failed cleaning
 * must leave it as it was.
 */
#include "file_cleaning_support.h"

#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "src/engine/files/filecleaner.h"

#include <QSizeF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace FileCleaningOptions;

namespace
{

// Upper-casing changes any text with small letters in it, so a cleaned file can be told from one
// that was left alone. It also keeps the length of the texts used here, so positions in them still
// hold afterwards.
const QString upper = QStringLiteral("#CONVERT_TO_UPPERCASE");
const QString plainType = QStringLiteral("public.plain-text");

class FileCleanerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The cleaner gets a pointer to the fixture's logger, so the logger has to outlive it.
        cleaner.setLogger(&logger);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString logged() const { return logger.lines.join(u'\n'); }

    // The order of these members matters: they are destroyed from last to first, so the cleaner
    // goes before the logger it points to, and the folder is deleted last.
    QTemporaryDir dir;
    LineLogger logger;
    FileCleaner cleaner;
};

// One call of calcResultPath: the options and file name that go in, and the path and warning that
// should come out.
struct ResultPathCase {
    const char *name;
    QVariantMap options;
    const char *file;
    const char *expected; // relative to the test folder
    const char *warning; // nullptr: none
};

class ResultPath : public FileCleanerTest, public ::testing::WithParamInterface<ResultPathCase>
{
};

TEST_P(ResultPath, FollowsTheNameAndFolderOptions)
{
    const ResultPathCase &c = GetParam();
    // No source file has been written: the path is worked out from the name and the options,
    // whether or not the file exists.
    EXPECT_EQ(cleaner.calcResultPath(path(c.file), c.options), path(c.expected));
    if (c.warning)
        EXPECT_EQ(logger.lines, QStringList { c.warning });
    else
        EXPECT_TRUE(logger.lines.isEmpty()) << logged().toStdString();
}

// Leaves out AddTextToNameOptionKey, so a case has to choose where the text goes; "NoTextGiven"
// needs no choice, having no text to place.
const QVariantMap addText { { UseAddTextToNameKey, true }, { TextToAddKey, "-clean" },
    { UseDestinationFolderKey, true }, { DestFolderKey, "out" } };

// Works on its own copy and returns it, so calls can be nested to change several keys. An invalid
// value, written as {}, removes the key, which is how a case leaves an option out.
QVariantMap with(QVariantMap options, const QString &key, const QVariant &value)
{
    if (value.isValid())
        options.insert(key, value);
    else
        options.remove(key);
    return options;
}

// Prefix, base name, suffix and new extension are joined in that order: "x.txt" becomes "a_" + "x"
// + "_b" + ".md". The extension is given without its dot and replaces the old one.
const QVariantMap affixes { { UseDestinationFolderKey, true }, { DestFolderKey, "out" },
    { DestNamePrefixKey, "a_" }, { DestNameSuffixKey, "_b" }, { DestNameExtKey, "md" } };

// Placement 1 puts the text between base name and extension, 0 puts it in front, and another
// number such as 7 adds nothing. When a destination folder is asked for but none is given, the
// added text is dropped too and the original path comes back with a warning. A relative folder
// starts from the file's own folder, so "../out" for "sub/x.txt" leads to "out" beside "sub".
INSTANTIATE_TEST_SUITE_P(Options, ResultPath,
    ::testing::Values(ResultPathCase { "AfterBaseName", with(addText, AddTextToNameOptionKey, 1),
                          "notes.txt", "out/notes-clean.txt", nullptr },
        ResultPathCase { "InFront", with(addText, AddTextToNameOptionKey, 0), "notes.txt",
            "out/-cleannotes.txt", nullptr },
        ResultPathCase { "OtherOptionKeepsTheName", with(addText, AddTextToNameOptionKey, 7),
            "notes.txt", "out/notes.txt", nullptr },
        ResultPathCase { "AfterBaseNameWithoutExtension", with(addText, AddTextToNameOptionKey, 1),
            "README", "out/README-clean", nullptr },
        ResultPathCase { "NoDestinationFolderGiven",
            with(with(addText, AddTextToNameOptionKey, 1), DestFolderKey, {}), "notes.txt",
            "notes.txt",
            "WARNING: Use Destination Folder was specified, but no destination folder provided" },
        ResultPathCase { "NoTextGiven", with(addText, TextToAddKey, {}), "notes.txt",
            "out/notes.txt", "WARNING: Use Add Text to Name specified, but no text provided" },
        ResultPathCase { "Affixes", affixes, "x.txt", "out/a_x_b.md", nullptr },
        ResultPathCase { "AffixesOnAFileInASubFolder", with(affixes, DestFolderKey, "../out"),
            "sub/x.txt", "out/a_x_b.md", nullptr },
        // Without a folder a derived name puts the result beside the original, which stays.
        ResultPathCase { "AffixesWithoutFolderGoBeside",
            with(affixes, UseDestinationFolderKey, false), "sub/x.txt", "sub/a_x_b.md", nullptr },
        ResultPathCase { "AddedTextWithoutFolderGoesBeside",
            with(with(addText, UseDestinationFolderKey, false), AddTextToNameOptionKey, 1),
            "notes.txt", "notes-clean.txt", nullptr },
        ResultPathCase { "NoNameOptionsCleanInPlace",
            { { UseAddTextToNameKey, false }, { DestNamePrefixKey, "" },
                { UseDestinationFolderKey, false } },
            "notes.txt", "notes.txt", nullptr }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FileCleanerTest, DestinationFolderIsCreated)
{
    // Called for its side effect: working out the path also creates the destination. Here "deep"
    // does not exist yet either, so the missing parents have to be made as well.
    cleaner.calcResultPath(path("deep/x.txt"), with(affixes, DestFolderKey, "out/more"));
    EXPECT_TRUE(QFileInfo(path("deep/out/more")).isDir());
}

// An absolute destination is the folder given. A result asked for elsewhere that is the file
// itself, through a link or a destination that is the file's own folder, is refused: the file
// keeps its bytes, and the failure names it.
TEST_F(FileCleanerTest, AnAbsoluteDestinationIsUsedAsGivenAndNeverTheFileItself)
{
    EXPECT_EQ(cleaner.calcResultPath(path("deep/x.txt"), with(affixes, DestFolderKey, path("abs"))),
        path("abs/a_x_b.md"));
    EXPECT_TRUE(QFileInfo(path("abs")).isDir());

    writeBytes(path("n.txt"), "some notes\n");
    // The suffix "-x" in the second case turns "n.txt" into "n-x.txt", which is this link back to
    // "n.txt". Comparing the two names would not show that they are the same file.
    ASSERT_TRUE(QFile::link("n.txt", path("n-x.txt")));
    // Two ways to arrive back at the source: the destination "." is the file's own folder and
    // leaves the name unchanged, and the suffix leads to the link.
    const QVariantMap cases[] = {
        { { CleanerNameKey, upper }, { UseDestinationFolderKey, true }, { DestFolderKey, "." } },
        { { CleanerNameKey, upper }, { DestNameSuffixKey, "-x" } },
    };
    for (const QVariantMap &options : cases) {
        // A new cleaner for each case, so the single failure expected below belongs to that case
        // and is not added to an earlier one.
        FileCleaner fresh;
        fresh.setLogger(&logger);
        fresh.cleanSingleFileWithOptions(path("n.txt"), options);
        EXPECT_EQ(readBytes(path("n.txt")), "some notes\n");
        ASSERT_EQ(fresh.failures().size(), 1);
        EXPECT_TRUE(fresh.failures().first().contains(" would replace the file itself"))
            << fresh.failures().first().toStdString();
        // A refused result must not be listed as written either.
        EXPECT_TRUE(fresh.writtenResults().isEmpty());
    }
}

TEST_F(FileCleanerTest, PlainTextIsReadAndWrittenInTheNamedEncodings)
{
    const QString text = QStringLiteral("caf\u00E9 na\u00EFve\r\n5 \u20AC\r\n");
    // The same text as above in Windows Latin 1, where the bytes E9, EF and 80 stand for é, ï and
    // the euro sign. Read as UTF-8 these bytes would be invalid, so the named encoding has to be
    // the one used.
    writeBytes(path("notes.txt"), QByteArray("caf\xE9 na\xEFve\r\n5 \x80\r\n"));
    cleaner.cleanSingleFileWithOptions(path("notes.txt"),
        { { CleanerNameKey, upper }, { ReadEncodingKey, "Western (Windows Latin 1)" },
            { WriteEncodingKey, "UTF-8" }, { UseDestinationFolderKey, true },
            { DestFolderKey, "out" }, { DestNameSuffixKey, "_clean" } });
    // The log gives the encoding's full name: "UTF-8" was asked for and "Unicode (UTF-8)" is
    // reported.
    EXPECT_EQ(logger.lines,
        QStringList { QStringLiteral("-: %1  [public.plain-text][r:Western (Windows Latin 1)]"
                                     "[w:Unicode (UTF-8)]")
                          .arg(path("notes.txt")) });
    // Line breaks of the file come back as they were.
    EXPECT_EQ(readBytes(path("out/notes_clean.txt")), text.toUpper().toUtf8());
    // The result went to another folder, so the original keeps its bytes and its old encoding.
    EXPECT_EQ(readBytes(path("notes.txt")), QByteArray("caf\xE9 na\xEFve\r\n5 \x80\r\n"));
}

TEST_F(FileCleanerTest, AWrongReadEncodingFallsBackToDetection)
{
    const QString text = QStringLiteral("\u00FCber \u00C4rger\n");
    // These are 13 bytes in UTF-8, an odd count that two-byte units cannot fill, so the UTF-16
    // encoding asked for below does not fit the file.
    writeBytes(path("notes.txt"), text.toUtf8());
    cleaner.cleanSingleFileWithOptions(path("notes.txt"),
        { { CleanerNameKey, upper }, { ReadEncodingKey, "Unicode (UTF-16BE)" },
            { WriteEncodingKey, "Automatic" } });
    // The log shows the encoding really used for reading, not the one asked for. "Automatic" for
    // writing then settles on that same encoding.
    EXPECT_EQ(logger.lines,
        QStringList { QStringLiteral("-: %1  [public.plain-text][r:Unicode (UTF-8)]"
                                     "[w:Unicode (UTF-8)]")
                          .arg(path("notes.txt")) });
    EXPECT_EQ(readBytes(path("notes.txt")), text.toUpper().toUtf8());
}

// A UTF-8 file's byte-order mark stays when the result is UTF-8 again, whether the encodings
// were left to detection or named; another write encoding has no use for it.
TEST_F(FileCleanerTest, AUtf8ByteOrderMarkIsKept)
{
    const QByteArray mark("\xEF\xBB\xBF");
    // The small ü is C3 BC in UTF-8 and its capital is C3 9C; in Windows Latin 1 the capital is
    // the single byte DC. The last case therefore expects two bytes, with no mark in front.
    const struct {
        const char *read;
        const char *write;
        QByteArray expected;
    } cases[] = {
        { "Automatic", "Automatic", mark + "\xC3\x9C\n" },
        { "Unicode (UTF-8)", "Automatic", mark + "\xC3\x9C\n" },
        { "Automatic", "Unicode (UTF-8)", mark + "\xC3\x9C\n" },
        { "Automatic", "Western (Windows Latin 1)", "\xDC\n" },
    };
    for (const auto &c : cases) {
        // Written again on every pass, because the cleaning is done in place and the last case
        // leaves the file in another encoding.
        writeBytes(path("notes.txt"), mark + "\xC3\xBC\n");
        cleaner.cleanSingleFileWithOptions(path("notes.txt"),
            { { CleanerNameKey, upper }, { ReadEncodingKey, c.read },
                { WriteEncodingKey, c.write } });
        // Compared as hex so that a failure prints readable bytes; a byte-order mark would not
        // show in plain text.
        EXPECT_EQ(readBytes(path("notes.txt")).toHex(), c.expected.toHex())
            << c.read << " " << c.write;
    }
}

TEST_F(FileCleanerTest, TextTheWriteEncodingCannotHoldLeavesTheFile)
{
    // The euro sign has no place in ISO Latin 1, so the cleaned text cannot be written without
    // losing it.
    const QByteArray original = QStringLiteral("price: 5 \u20AC\n").toUtf8();
    writeBytes(path("notes.txt"), original);
    cleaner.cleanSingleFileWithOptions(path("notes.txt"),
        { { CleanerNameKey, upper }, { WriteEncodingKey, "Western (ISO Latin 1)" } });
    // The ordinary line for the file comes first and the write error second. The check on the
    // count also guards the indexing below.
    ASSERT_EQ(logger.lines.size(), 2) << logged().toStdString();
    EXPECT_TRUE(logger.lines[1].startsWith("[Error] Write: ")) << logged().toStdString();
    EXPECT_TRUE(logger.lines[1].contains("Western (ISO Latin 1)"));
    EXPECT_EQ(readBytes(path("notes.txt")), original);
}

TEST_F(FileCleanerTest, AnUnwritableDestinationIsLoggedForTheFile)
{
    writeBytes(path("notes.txt"), "text\n");
    // A plain file sits under the name of the destination folder, so the folder cannot be created.
    // The error must name the write step, and neither file may change.
    writeBytes(path("blocked"), "a file where the folder should go\n");
    cleaner.cleanSingleFileWithOptions(path("notes.txt"),
        { { CleanerNameKey, upper }, { UseDestinationFolderKey, true },
            { DestFolderKey, "blocked" } });
    ASSERT_EQ(logger.lines.size(), 2) << logged().toStdString();
    EXPECT_TRUE(logger.lines[1].startsWith("[Error] Write: ")) << logged().toStdString();
    EXPECT_EQ(readBytes(path("notes.txt")), "text\n");
    EXPECT_EQ(readBytes(path("blocked")), "a file where the folder should go\n");
}

TEST_F(FileCleanerTest, AnUnknownCleanerChangesNothing)
{
    writeBytes(path("notes.txt"), "text\n");
    // An unknown cleaner is reported to the system log, not to the cleaner's own logger, so the
    // test has to capture it here.
    vx::LogCapture system;
    cleaner.cleanSingleFile(path("notes.txt"), "#NO_SUCH_CLEANER");
    EXPECT_TRUE(system.contains("Action not defined: #NO_SUCH_CLEANER"));
    EXPECT_EQ(readBytes(path("notes.txt")), "text\n");
}

TEST_F(FileCleanerTest, FilesThatCannotBeCleanedAreLogged)
{
    writeBytes(path("picture.png"), "\x89PNG\r\n\x1a\n");
    // The opening brace has no partner, so the RTF reader must give up rather than return the part
    // it could read.
    writeBytes(path("broken.rtf"), "{\\rtf1 never closed");
    // An RTFD whose text is a link to another file of the person's is damaged: the file it
    // points to is neither read nor written.
    writeBytes(path("private.rtf"), "{\\rtf1 private}");
    ASSERT_TRUE(QDir().mkpath(path("linked.rtfd")));
    ASSERT_TRUE(QFile::link(path("private.rtf"), path("linked.rtfd/TXT.rtf")));
    vx::LogCapture system;
    cleaner.cleanSingleFileWithOptions(path("picture.png"), { { CleanerNameKey, upper } });
    cleaner.cleanSingleFileWithOptions(path("broken.rtf"), { { CleanerNameKey, upper } });
    cleaner.cleanSingleFileWithOptions(path("linked.rtfd"), { { CleanerNameKey, upper } });
    // No options, so no cleaner is named. That is noticed before the file matters: "notes.txt"
    // does not exist in this test, yet the line logged is about the cleaner.
    cleaner.cleanSingleFileWithOptions(path("notes.txt"), {});
    cleaner.cleanSingleFileWithOptions(path("missing.txt"), { { CleanerNameKey, upper } });
    // The same situation as "missing.txt", but with a list of extensions that includes the file's
    // own. This one is reported to the system log as a file that could not be located, not to the
    // logger as an unknown type.
    cleaner.cleanSingleFileWithOptions(
        path("missing.md"), { { CleanerNameKey, upper }, { ExtensionsKey, QStringList { "md" } } });
    // A pipe named like a text file is passed over, never waited on for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.txt")).constData(), 0600), 0);
    cleaner.cleanSingleFileWithOptions(path("pipe.txt"), { { CleanerNameKey, upper } });

    // Seven calls leave five lines, in the order of the calls. "missing.md" and "pipe.txt" are
    // absent because they go to the system log, which is checked next.
    EXPECT_EQ(logger.lines,
        (QStringList {
            QStringLiteral("-- %1 (public.data) [unknown][unsupported]").arg(path("picture.png")),
            QStringLiteral("[Error] Could not read file at: %1").arg(path("broken.rtf")),
            QStringLiteral("[Error] Could not read RTFD file at: %1").arg(path("linked.rtfd")),
            "cleanSingleFile: cleaner undefined -- action cancelled",
            QStringLiteral("-- %1 ((null)) [unknown][unsupported]").arg(path("missing.txt")) }));
    EXPECT_TRUE(system.contains(
        QStringLiteral("Could not locate %1. Make sure the file exists.").arg(path("missing.md"))));
    EXPECT_TRUE(system.contains(
        QStringLiteral("Could not locate %1. Make sure the file exists.").arg(path("pipe.txt"))));
    // A file that cannot be read is never replaced by an empty result.
    EXPECT_EQ(readBytes(path("broken.rtf")), "{\\rtf1 never closed");
    EXPECT_EQ(readBytes(path("private.rtf")), "{\\rtf1 private}");
    // Still a link: the package was not rewritten with a file of its own in that place.
    EXPECT_TRUE(QFileInfo(path("linked.rtfd/TXT.rtf")).isSymLink());
    // Trying to clean a file that is not there must not create it.
    EXPECT_FALSE(QFileInfo::exists(path("missing.txt")));
}

// The bold part takes positions 0 to 11 and the underlined part starts at 12, so tests look at
// position 0 for the first style and 15 for the second.
vx::AttributedString styledText()
{
    vx::AttributedString text;
    vx::Font bold { "Helvetica", "Helvetica-Bold", 14, true, false, false };
    text.append(vx::AttributedString(
        "Bold start, ", { { vx::FontAttributeName, QVariant::fromValue(bold) } }));
    text.append(
        vx::AttributedString("underlined end.\n", { { vx::UnderlineStyleAttributeName, 1 } }));
    return text;
}

TEST_F(FileCleanerTest, RtfKeepsItsStylesAndDocumentAttributes)
{
    // Page settings belong to the document and not to any run of text, so they show whether the
    // cleaner carries over more than the styled text.
    const QVariantMap document { { vx::DocumentAttribute::PaperSize, QSizeF(595, 842) },
        { vx::DocumentAttribute::LeftMargin, 36.0 } };
    const QByteArray original = vx::RtfWriter().write(styledText(), document);
    writeBytes(path("letter.rtf"), original);
    cleaner.cleanSingleFileWithOptions(path("letter.rtf"),
        { { CleanerNameKey, upper }, { UseDestinationFolderKey, true }, { DestFolderKey, "out" } });
    EXPECT_EQ(logger.lines,
        QStringList { QStringLiteral("-: %1  [public.rtf]").arg(path("letter.rtf")) });

    const std::optional<vx::RichTextDocument> result
        = vx::RtfReader().read(readBytes(path("out/letter.rtf")));
    ASSERT_TRUE(result);
    // The expected styles come from reading the original file, not from styledText, so differences
    // caused by storing text as RTF do not count and only the effect of cleaning is compared.
    const std::optional<vx::RichTextDocument> before = vx::RtfReader().read(original);
    ASSERT_TRUE(before);
    EXPECT_EQ(result->text.string(), "BOLD START, UNDERLINED END.\n");
    // Upper-casing kept the length, so one position can be used on both sides.
    EXPECT_EQ(result->text.attributesAt(0), before->text.attributesAt(0));
    EXPECT_EQ(result->text.attributesAt(15), before->text.attributesAt(15));
    EXPECT_EQ(result->documentAttributes, before->documentAttributes);
    EXPECT_EQ(readBytes(path("letter.rtf")), original);
}

TEST_F(FileCleanerTest, RtfdIsRewrittenAsAWholePackage)
{
    vx::AttributedString text = styledText();
    // The 18 bytes are the 8-byte PNG signature and 10 bytes of filler. That is no picture that
    // could be decoded, so equal data at the end shows the attachment was carried over as plain
    // bytes.
    vx::TextAttachment picture { "dot.png", QByteArray("\x89PNG\r\n\x1a\nnot really", 18) };
    text.append(vx::AttributedString(QString(QChar(vx::AttachmentCharacter)),
        { { vx::AttachmentAttributeName, QVariant::fromValue(picture) } }));
    ASSERT_TRUE(vx::Rtfd::writeFolder(path("doc.rtfd"), text));
    // Not part of the document: a file left in the package that has to be gone after the rewrite.
    writeBytes(path("doc.rtfd/stale.txt"), "left over\n");

    // The short form takes the cleaner's name directly. Without a destination the package is
    // replaced where it stands.
    cleaner.cleanSingleFile(path("doc.rtfd"), upper);
    EXPECT_EQ(logger.lines,
        QStringList { QStringLiteral("-: %1  [com.apple.rtfd]").arg(path("doc.rtfd")) });
    const std::optional<vx::RichTextDocument> result = vx::Rtfd::readFolder(path("doc.rtfd"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text.string(),
        QStringLiteral("BOLD START, UNDERLINED END.\n") + QChar(vx::AttachmentCharacter));
    EXPECT_EQ(result->text.attributeAt(vx::UnderlineStyleAttributeName, 15), 1);
    // The attachment is the last character, at position 28 after the 28 characters of text. The
    // original's length still fits the result because upper-casing did not change it.
    EXPECT_EQ(result->text.attributeAt(vx::AttachmentAttributeName, text.length() - 1)
                  .value<vx::TextAttachment>()
                  .data,
        picture.data);
    // The package is written anew, not patched.
    EXPECT_FALSE(QFileInfo::exists(path("doc.rtfd/stale.txt")));
}

} // namespace

// Name options come from outside; none of them may put the result beside or above the
// destination folder, and a refused name is a failure of that file.
TEST_F(FileCleanerTest, NameOptionsCannotLeaveTheDestinationFolder)
{
    const QVariantMap destination { { UseDestinationFolderKey, true }, { DestFolderKey, "out" } };
    // Joined to "x.txt" inside "out", these give "../x.txt", "x/../../escaped.txt" and
    // "x.txt/../../x". Followed step by step, all three end up beside "out" and not in it.
    const QList<std::pair<QString, QString>> options {
        { DestNamePrefixKey, "../" },
        { DestNameSuffixKey, "/../../escaped" },
        { DestNameExtKey, "txt/../../x" },
    };
    for (const auto &[key, value] : options) {
        // Hides the fixture's cleaner on purpose of the count below: a new one for each option
        // starts without failures, so exactly one must follow. It has no logger set, and the
        // failure is recorded all the same.
        FileCleaner cleaner;
        // A null string is the sign of refusal, so a caller has to test for it before using the
        // path.
        EXPECT_TRUE(cleaner.calcResultPath(path("x.txt"), with(destination, key, value)).isNull())
            << key.toStdString();
        EXPECT_EQ(cleaner.failures().size(), 1);
    }
    FileCleaner cleaner;
    QVariantMap addText = destination;
    addText.insert(UseAddTextToNameKey, true);
    // Placed after the base name this gives "x../../.txt". Followed as a path it would come back
    // to ".txt" inside "out", and it is refused all the same.
    addText.insert(TextToAddKey, "../../");
    addText.insert(AddTextToNameOptionKey, qint64(1));
    EXPECT_TRUE(cleaner.calcResultPath(path("x.txt"), addText).isNull());
    // Beside the file, without a folder, the same names are refused.
    EXPECT_TRUE(cleaner.calcResultPath(path("x.txt"), with(addText, UseDestinationFolderKey, false))
                    .isNull());
    // An ordinary name still lands inside.
    EXPECT_EQ(cleaner.calcResultPath(path("x.txt"), with(destination, DestNamePrefixKey, "a.")),
        path("out/a.x.txt"));
}
