#include "model/engineprotocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

// Every command, with what it carries, is written as the command dictionary and read back as
// the same request; its name reads back as the command.
TEST(EngineProtocol, EveryCommandEncodesAndDecodesToTheSameRequest)
{
    const QVariantMap options { { "cleanerName", "#CONVERT_TO_UPPERCASE" },
        { "extensions", QStringList { "md" } }, { "useDestinationFolder", true } };
    // A request of the command with its fields set as `fill` sets them.
    const auto request
        = [](EngineCommand command, const std::function<void(EngineRequest &)> &fill = {}) {
              EngineRequest request;
              request.command = command;
              if (fill)
                  fill(request);
              return request;
          };
    const EngineRequest requests[] = {
        request(EngineCommand::Quit),
        request(EngineCommand::Reset),
        request(EngineCommand::ShowGeneralPrefs),
        request(EngineCommand::OpenApp),
        request(EngineCommand::CleanText,
            [](EngineRequest &r) {
                r.cleaner = "Title Case";
                r.pasteboardName = "vx-1";
            }),
        request(EngineCommand::CleanFiles,
            [](EngineRequest &r) {
                r.cleaner = "#CONVERT_TO_UPPERCASE";
                r.paths = { "/tmp/a.txt", "/tmp/folder" };
            }),
        request(EngineCommand::CleanFilesWithOptions,
            [&](EngineRequest &r) {
                r.cleaner = "#CONVERT_TO_UPPERCASE";
                r.paths = { "/tmp/a.txt" };
                r.options = options;
            }),
        request(EngineCommand::TextEncodingList),
        request(EngineCommand::CleanTextFile,
            [](EngineRequest &r) {
                r.cleaner = "#STRIP_GT_1SPACE";
                r.pasteboardName = "vx-2";
            }),
        // Into the file handed over with the event: no pasteboard.
        request(EngineCommand::CleanTextFile, [](EngineRequest &r) { r.cleaner = "#TOKEN"; }),
        request(EngineCommand::CleanTexts,
            [](EngineRequest &r) {
                r.cleaner = "#STRIP_GT_1SPACE";
                r.texts = QVariant(QStringList { "one  two", "" });
            }),
        request(EngineCommand::StopFiles, [](EngineRequest &r) { r.client = ":1.42"; }),
        request(EngineCommand::KnowsCleanerToken,
            [](EngineRequest &r) { r.cleaner = "#CONVERT_TO_UPPERCASE"; }),
    };

    std::set<EngineCommand> covered;
    for (const EngineRequest &sent : requests) {
        SCOPED_TRACE(EngineCommandName(sent.command).toStdString());
        covered.insert(sent.command);
        const QVariantMap dictionary = EncodeEngineRequest(sent);
        EXPECT_EQ(dictionary.value("command").toString(), EngineCommandName(sent.command));
        EXPECT_EQ(DecodeEngineRequest(dictionary), sent);
        EXPECT_EQ(EngineCommandNamed(EngineCommandName(sent.command)), sent.command);
    }
    EXPECT_EQ(covered.size(), std::size(AllEngineCommands));
}

// The dictionaries senders wrote before there was a typed request read as they always did: the
// parameters each command takes, "param1" and "param2" only when given, and a parameter of the
// wrong kind as nothing.
TEST(EngineProtocol, CommandDictionariesReadAsTheEngineAlwaysReadThem)
{
    EXPECT_EQ(
        EngineCommandDictionary(EngineCommand::Reset), (QVariantMap { { "command", "reset" } }));
    EXPECT_EQ(EngineCommandDictionary(EngineCommand::CleanTextFile, QVariant(), "#TOKEN"),
        (QVariantMap { { "command", "cleanTextFile" }, { "param2", "#TOKEN" } }));
    EXPECT_EQ(EngineCommandName(EngineCommand::CleanFilesWithOptions), "cleanFiles:withOptions:");

    const std::optional<EngineRequest> files
        = DecodeEngineRequest(QVariantMap { { "command", "cleanFiles" },
            { "param1", QVariantList { "/a", 2, "/b" } }, { "param2", 7 } });
    ASSERT_TRUE(files);
    EXPECT_EQ(files->paths, (QStringList { "/a", "/b" }));
    EXPECT_TRUE(files->cleaner.isNull());

    const std::optional<EngineRequest> text
        = DecodeEngineRequest("cleanText", 42, QStringLiteral("#NOTHING"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->pasteboardName.isNull());
    EXPECT_EQ(text->cleaner, "#NOTHING");

    for (const char *unknown : { "", "CleanText", "cleanFiles:", "noSuchCommand" })
        EXPECT_FALSE(DecodeEngineRequest(QVariantMap { { "command", unknown } })) << unknown;
    EXPECT_FALSE(DecodeEngineRequest(QVariantMap { { "command", 3 } }));
    EXPECT_FALSE(DecodeEngineRequest(QVariantMap()));
}
