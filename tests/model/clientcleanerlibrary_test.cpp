/*
 * Exercises a client's view of the cleaners, from lookups in a shared list file to cleaning text
 * through an engine over the session bus. The fixture writes the list file before a test
 * constructs its ClientCleanerLibrary, so the library starts with known lists. For the engine
 * cases this same process takes the engine's bus name: a command sent by the library comes back to
 * the installed event handler, which records the request and may change the named pasteboard that
 * the library then reads. The handler and the recorded requests are static and shared by those
 * cases, so they are reset after each one.
 */
#include "model/attributedstringpasteboard.h"
#include "model/clientcleanerlibrary.h"
#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/valuetransformers.h"
#include "model/vxattributedstringarray.h"
#include "model/vxdatabase.h"
#include "platform/core/attributes.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/eventserver.h"
#include "storetestsupport.h"
#include "tests/platform/dbus/ipctestsupport.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QUuid>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace clientcleanerlibrary_cases
{

using namespace storetest;

namespace
{

    QVariantMap item(const QString &token)
    {
        return { { "token", token }, { "hexColor", "#000000" } };
    }

    // Builds the plain and the rich list from the same tokens, so that the two forms of a group
    // cannot disagree in order or content.
    QVariantMap group(const QString &name, const QStringList &tokens)
    {
        QVariantList rich;
        for (const QString &token : tokens)
            rich.append(item(token));
        return { { "name", name }, { "list", tokens }, { "richlist", rich } };
    }

    QVariantMap info(const QString &name, const QString &description)
    {
        return { { "name", name }, { "description", description } };
    }

    // A shared list file as the group manager writes it, cut down to what the library reads.
    QVariantMap listsDictionary()
    {
        // The irregular entries are deliberate. "Mine" appears twice so that a lookup has to
        // choose, "#SPACER" and the label have no token info so that names must come from the
        // token itself, and "#ZARUVAD" has info but no reverse entry.
        return {
            { "^^AUTOMATIC-NAMES^^", QStringList { "Library", ":Standard" } },
            { "^^USERLISTS-NAMES^^", QStringList { "Mine" } },
            { "^^MASTER^^",
                QVariantList {
                    group("Library",
                        { "#ZAVER", "#ZARUVAD", "#SPACER", "#LABEL:Headings", "#UPPER", "#MD" }),
                    group(":Standard", { "#ZAVER" }),
                    group("Mine", { "#MD", "#ZAVER" }),
                    group("Mine", { "#UPPER" }),
                } },
            { "^^TOKENINFO^^",
                QVariantMap {
                    { "#ZAVER", info("Zaver", "Cleans all") },
                    { "#ZARUVAD", info("ZaRuvad", "Your list") },
                    { "#UPPER", info("UPPERCASE", "Upper-cases") },
                    { "#MD", info("Markdown Text", "Converts Markdown") },
                } },
            { "^^REVERSE_TOKENINFO^^",
                QVariantMap { { "zaver", "#ZAVER" }, { "uppercase", "#UPPER" },
                    { "markdown text", "#MD" } } },
        };
    }

    class CleanerLibraryTest : public testing::Test
    {
    protected:
        // The list file has to be in place before the test body runs, because the tests construct
        // their library there and expect its lists to be loaded without a further call. The folder
        // is created first, since writing the file needs it.
        void SetUp() override
        {
            QDir().mkpath(home.supportFolder());
            ASSERT_TRUE(vx::PropertyList::writeFile(
                home.supportFolder() + "/vermilox7_plugin_info.plist", listsDictionary()));
        }

        ScopedDataHome home;
    };

    // Colours the first half and makes the second half bold, giving two adjacent runs that do not
    // overlap. For "rich text", nine characters long, the colour covers 4 characters from position
    // 0 and the font 5 from position 4. Upper-casing keeps the length, so styled() of the
    // upper-case text has the same ranges and can serve as the expected result.
    vx::AttributedString styled(const QString &text)
    {
        vx::AttributedString string(text);
        string.addAttribute(vx::ForegroundColorAttributeName,
            QVariant::fromValue(vx::Color::calibratedRgb(0.2, 0.4, 0.6)), { 0, text.size() / 2 });
        string.addAttribute(vx::FontAttributeName,
            QVariant::fromValue(
                vx::Font { "Helvetica", "Helvetica-Bold", 14.0, true, false, false }),
            { text.size() / 2, text.size() - text.size() / 2 });
        return string;
    }

} // namespace

TEST_F(CleanerLibraryTest, AnswersNamesAndTokensFromTheSharedFile)
{
    ClientCleanerLibrary library;
    EXPECT_EQ(library.builtInGroupNames(), (QStringList { "Library", ":Standard" }));
    EXPECT_EQ(library.userGroupNames(), QStringList { "Mine" });

    struct NameCase {
        QString token;
        int options;
        QString name;
        QString description;
    };
    // A label's name is cut out of its token, and option 1 puts a triangle before it while the
    // description stays bare. A token without info, be it unknown or the spacer, comes back
    // unchanged as both name and description.
    const NameCase names[] = {
        { "#ZAVER", 0, "Zaver", "Cleans all" },
        { "#LABEL:Headings", 0, "Headings", "Headings" },
        { "#LABEL:Headings", 1, "\u25B8 Headings", "Headings" },
        { "#UNKNOWN", 0, "#UNKNOWN", "#UNKNOWN" },
        { "#SPACER", 0, "#SPACER", "#SPACER" },
    };
    for (const NameCase &c : names) {
        EXPECT_EQ(library.nameForToken(c.token, c.options), c.name) << c.token.toStdString();
        EXPECT_EQ(library.descriptionForToken(c.token), c.description) << c.token.toStdString();
    }
    EXPECT_EQ(library.nameForLabelToken("#LABEL:Headings"), "Headings");
    EXPECT_TRUE(ClientCleanerLibrary::tokenIsLabel("#LABEL:Headings"));
    EXPECT_FALSE(ClientCleanerLibrary::tokenIsLabel("#SPACER"));
    EXPECT_TRUE(ClientCleanerLibrary::tokenIsSeparator("#SPACER"));
    EXPECT_EQ(ClientCleanerLibrary::tokenForLabelName("Headings"), "#LABEL:Headings");

    // Names are matched without regard to letter case: "MARKDOWN TEXT" finds the reverse entry
    // stored as "markdown text". "None" gives "#NOTHING" although the file has no such entry, and
    // a name that nothing matches is returned as it was given.
    const std::pair<QString, QString> tokens[] = {
        { "None", "#NOTHING" },
        { "MARKDOWN TEXT", "#MD" },
        { "zaver", "#ZAVER" },
        { "No Such Cleaner", "No Such Cleaner" },
    };
    for (const auto &[name, token] : tokens)
        EXPECT_EQ(library.tokenForName(name), token) << name.toStdString();

    EXPECT_EQ(library.namedList("Mine"), (QStringList { "#MD", "#ZAVER" })); // the first wins
    // The rich list tells a missing group apart by holding no value, whereas the plain list is
    // merely empty and cannot be told from a group without tokens.
    EXPECT_FALSE(library.namedRichList("Nowhere").has_value());
    EXPECT_TRUE(library.namedList("Nowhere").isEmpty());
    // Derived from the "Library" group in its order, without "#ZARUVAD" itself and without the
    // spacer. Six tokens therefore become four, and the label stays.
    EXPECT_EQ(
        library.zaRuvadList(), (QStringList { "#ZAVER", "#LABEL:Headings", "#UPPER", "#MD" }));
}

TEST_F(CleanerLibraryTest, ApplyListFiltersLibraryNamesByAnyWord)
{
    ClientCleanerLibrary library;
    QStringList announced;
    // Records the key of each change, so that the test can count the announcements as well as
    // check the resulting lists.
    QObject::connect(&library, &Observable::objectChanged,
        [&announced](const QString &key) { announced.append(key); });
    struct Case {
        QString filter;
        QStringList names;
    };
    // A name is offered when at least one word of the filter occurs in it, in either letter case.
    // With "upper ZA", the word "za" brings Zaver and ZaRuvad and "upper" brings UPPERCASE, still
    // in the order of the library. An empty filter is no filter at all, unlike one made of spaces.
    const Case cases[] = {
        { "", { "Zaver", "ZaRuvad", "UPPERCASE", "Markdown Text" } },
        { "upper ZA", { "Zaver", "ZaRuvad", "UPPERCASE" } }, { "text", { "Markdown Text" } },
        { "  ", {} }, // only empty words: nothing matches
        { "headings", {} }, // labels are never offered
    };
    for (const Case &c : cases) {
        library.setApplyListFilter(c.filter);
        EXPECT_EQ(library.ccApplyList(), c.names) << c.filter.toStdString();
    }
    library.clearApplyListFilter();
    EXPECT_EQ(library.ccApplyList().size(), 4);
    // Five filters set and one cleared make six announcements, so setting a filter announces once
    // even when it leaves nothing to show.
    EXPECT_EQ(announced.size(), 6);
    EXPECT_EQ(announced.first(), "ccApplyList");
}

TEST_F(CleanerLibraryTest, KeepsItsListsWhenTheFileGoesAndTakesThoseOfTheNotification)
{
    ClientCleanerLibrary library;
    // The library has already read its lists when it was constructed. Removing the file now shows
    // that an update which finds no file keeps the old lists instead of emptying them.
    QFile::remove(home.supportFolder() + "/vermilox7_plugin_info.plist");
    library.updateCleanerLists();
    EXPECT_EQ(library.nameForToken("#ZAVER"), "Zaver");

    int changes = 0;
    const int observer
        = vx::DistributedNotificationCenter::shared().observe(VXCleanerLibraryChangedNotification,
            QString(), [&changes](const vx::DistributedNotification &) { ++changes; });
    // The file is still gone, so the new name and the new user list can only come from the
    // dictionary handed over with the notice.
    QVariantMap lists = listsDictionary();
    lists.insert("^^TOKENINFO^^", QVariantMap { { "#ZAVER", info("Zaver 2", "") } });
    lists.insert("^^USERLISTS-NAMES^^", QStringList { "Other" });
    library.libDataChanged(lists);
    EXPECT_EQ(library.nameForToken("#ZAVER"), "Zaver 2");
    EXPECT_EQ(library.userGroupNames(), QStringList { "Other" });
    // A notice without lists, while no file is there, leaves them as they were.
    library.libDataChanged({});
    EXPECT_EQ(library.nameForToken("#ZAVER"), "Zaver 2");
    // Notices arrive through the event loop, hence the spin. The count is compared with "at
    // least", so that additional notices do not fail the test.
    EXPECT_TRUE(vxtest::spinUntil([&] { return changes >= 4; }));
    // The observer's callback refers to a local counter, so it must be gone before this function
    // returns.
    vx::DistributedNotificationCenter::shared().removeObserver(observer);
}

TEST_F(CleanerLibraryTest, FollowsTheGroupManagerThroughTheDistributedNotification)
{
    auto settings = freshDefaults();
    VXDatabase database(*settings);
    database.startup();
    CustomCleanerStore cleaners(database);
    // The manager exists before the library, and the group is imported only after both do. The
    // library is never told of the import directly, so the new name has to reach it by way of the
    // manager's update.
    GroupManager manager(database, cleaners, nullptr);
    ClientCleanerLibrary library;
    // Other processes of the session may post their own lists in between: watch every update
    // for ours.
    const QString name = "Fresh " + QUuid::createUuid().toString();
    bool seen = false;
    // Once set, the flag stays set: a later update carrying the lists of another process may
    // replace ours before the spin looks again, and the match must not be lost.
    QObject::connect(&library, &Observable::objectChanged,
        [&] { seen = seen || library.userGroupNames().contains(name); });
    manager.importGroupFromDictionary(QVariantMap { { "name", name } });
    EXPECT_TRUE(vxtest::spinUntil([&] { return seen; }));
}

TEST_F(CleanerLibraryTest, ValueTransformersShowTokensAsNames)
{
    // The transformers are static and take no library as an argument, so they look names up in the
    // shared instance, which must be installed before the first call.
    ClientCleanerLibrary::installSharedInstance(std::make_shared<ClientCleanerLibrary>());
    EXPECT_EQ(NameTokenTransformer::transformedValue("#UPPER"), QVariant("UPPERCASE"));
    EXPECT_EQ(NameTokenTransformer::reverseTransformedValue("uppercase"), QVariant("#UPPER"));
    EXPECT_TRUE(NameTokenTransformer::transformedValue(QVariant()).isNull());
    EXPECT_TRUE(NameTokenTransformer::reverseTransformedValue(QVariant()).isNull());
    // A null value stands for the whole "Library" group shown as names: the label loses its prefix
    // and the spacer keeps its token. An actual list gives a null result, as the next check shows.
    EXPECT_EQ(CleanerListTransformer::transformedValue(QVariant()).toStringList(),
        (QStringList { "Zaver", "ZaRuvad", "#SPACER", "Headings", "UPPERCASE", "Markdown Text" }));
    EXPECT_TRUE(CleanerListTransformer::transformedValue(QStringList { "x" }).isNull());
    // Takes the shared instance away again, so that later tests do not look names up in the lists
    // of this one.
    ClientCleanerLibrary::installSharedInstance(nullptr);
}

namespace
{

    // This process plays the main application: it owns the engine's bundle identifier and
    // answers the engine command with whatever the running test asks.
    class EngineClientTest : public CleanerLibraryTest
    {
    protected:
        using Handler = std::function<void(const QVariantMap &request, QVariantMap &reply)>;

        static void SetUpTestSuite()
        {
            // Another test process of the session may hold the name for a moment: wait for it.
            QDBusConnection bus = QDBusConnection::sessionBus();
            QDBusServiceWatcher released(ClientCleanerLibrary::EngineBundleIdentifier, bus,
                QDBusServiceWatcher::WatchForUnregistration);
            // Registration fails while another connection owns the name, so the attempt itself is
            // the condition being polled. The limit is given explicitly because the other process
            // may need its whole suite to finish before it lets go.
            ASSERT_TRUE(vxtest::spinUntil(
                [&] { return bus.registerService(ClientCleanerLibrary::EngineBundleIdentifier); },
                60000));
            // The static local installs the handler once per process, even if the suite is set up
            // again. It stays installed after the suite ends, which is why it captures nothing and
            // reaches the current test through handler() and requests().
            static bool installed = vx::EventServer::shared().install(
                "Vrmx", "vxSv", [](const QVariantMap &parameters, QVariantMap &reply) {
                    vx::Error error;
                    const std::optional<QByteArray> data = vx::eventData(parameters, &error);
                    // An event without readable data is answered with its error and is not
                    // recorded, so requests() holds only commands whose data could be extracted.
                    if (!data)
                        return error;
                    const QVariantMap request = vx::PropertyList::read(*data).toMap();
                    requests().append(request);
                    // With no handler set, the command still succeeds with an empty reply, which
                    // is enough for tests that look only at the request.
                    if (handler())
                        handler()(request, reply);
                    return vx::Error();
                });
            ASSERT_TRUE(installed);
        }
        // Gives the bus name back so that another test process waiting for it in SetUpTestSuite
        // can go on.
        static void TearDownTestSuite()
        {
            QDBusConnection::sessionBus().unregisterService(
                ClientCleanerLibrary::EngineBundleIdentifier);
        }
        // Handlers may capture locals of a test by reference, so they must not outlive it.
        // Clearing the requests keeps one test's commands out of the next one's counts.
        void TearDown() override
        {
            handler() = nullptr;
            requests().clear();
        }

        // A function-local static rather than a member, because the event handler installed for
        // the suite has no fixture object to go through.
        static Handler &handler()
        {
            static Handler h;
            return h;
        }
        static QList<QVariantMap> &requests()
        {
            static QList<QVariantMap> r;
            return r;
        }
    };

} // namespace

TEST_F(EngineClientTest, SendsOnlyTheParametersGivenAndReadsTheReplyData)
{
    ClientCleanerLibrary library;
    // Holds because SetUpTestSuite registered the engine's bus name for this very process.
    ASSERT_TRUE(library.isEngineRunning());
    struct Case {
        const char *name;
        QVariant param1;
        QVariant param2;
        QVariantMap request;
    };
    // A default QVariant means "not given", and its key must then be missing from the request
    // altogether rather than present with a null value. The whole map is compared, so a surplus
    // key fails the case.
    const Case cases[] = {
        { "command only", {}, {}, { { "command", "reset" } } },
        { "one parameter", "pb", {}, { { "command", "reset" }, { "param1", "pb" } } },
        { "two parameters", "pb", QVariantList { "a" },
            { { "command", "reset" }, { "param1", "pb" }, { "param2", QVariantList { "a" } } } },
    };
    for (const Case &c : cases) {
        requests().clear();
        library.serverCommand(EngineCommand::Reset, c.param1, c.param2);
        // The request is already recorded when serverCommand returns, even though this process is
        // sender and receiver at once, so no spinning is needed. A wrong count stops the test
        // before first() is called on an empty list.
        ASSERT_EQ(requests().size(), 1) << c.name;
        EXPECT_EQ(requests().first(), c.request) << c.name;
    }

    struct ReplyCase {
        const char *name;
        std::optional<QByteArray> data;
        std::optional<QVariant> result;
    };
    // A reply without data and one with empty data both give no value. Data holding a property
    // list is decoded before it is returned, so the result is a list and not bytes.
    const ReplyCase replies[] = {
        { "no data", std::nullopt, std::nullopt },
        { "empty data", QByteArray(), std::nullopt },
        { "a property list", vx::PropertyList::write(QVariantList { "Unicode (UTF-8)" }),
            QVariant(QVariantList { "Unicode (UTF-8)" }) },
    };
    for (const ReplyCase &r : replies) {
        // Each round installs a handler that refers to its own reply case, replacing the one from
        // the round before.
        handler() = [&r](const QVariantMap &, QVariantMap &reply) {
            if (r.data)
                reply.insert("data", *r.data);
        };
        EXPECT_EQ(library.serverCommand(EngineCommand::TextEncodingList), r.result) << r.name;
    }
}

TEST_F(EngineClientTest, CleansTextThroughTheNamedPasteboards)
{
    // The engine's side: every string on the named pasteboard becomes upper case, styles kept.
    handler() = [](const QVariantMap &request, QVariantMap &) {
        vx::Pasteboard pasteboard = vx::Pasteboard::named(request.value("param1").toString());
        auto upper = [](vx::AttributedString text) {
            // The replacements are collected first and applied in one step, so that the text does
            // not change while its attribute runs are being walked. styled("rich text") gives two
            // runs, "RICH" at 0 and " TEXT" at 4, and replacing run by run lets each piece keep
            // its own style.
            std::vector<vx::TextReplacement> runs;
            text.enumerateAttributes(
                { 0, text.length() }, [&](const vx::Attributes &, vx::Range range, bool *) {
                    runs.push_back(
                        { range, text.string().mid(range.location, range.length).toUpper() });
                });
            text.replaceRanges(runs);
            return text;
        };
        // The request does not say which form the text has, so the handler tries the array first,
        // then recognises the rich-text pasteboard by its name, and treats the rest as plain text.
        if (VXAttributedStringArrayPtr array
            = VXAttributedStringArray::readFromPasteboard(pasteboard)) {
            QList<vx::AttributedString> cleaned;
            for (const vx::AttributedString &text : array->items())
                cleaned.append(upper(text));
            // The strings were read out above, so clearing loses nothing, and it has to come
            // before writing so that the uncleaned forms do not stay beside the cleaned ones.
            pasteboard.clearContents();
            VXAttributedStringArray::arrayWithStrings(cleaned)->writeToPasteboard(pasteboard);
        } else if (request.value("param1") == ClientCleanerLibrary::RichTextPasteboardName) {
            const QList<vx::AttributedString> texts
                = VXAttributedStringPasteboard::readObjects(pasteboard);
            pasteboard.clearContents();
            VXAttributedStringPasteboard::writeObjects(pasteboard, { upper(texts.first()) });
        } else {
            const QString type = QString::fromLatin1(vx::PasteboardTypeString);
            pasteboard.setString(pasteboard.stringForType(type).toUpper(), type);
        }
    };
    ClientCleanerLibrary library;
    EXPECT_EQ(library.cleanPlainText("plain text", "#UPPER"), "PLAIN TEXT");
    EXPECT_EQ(requests().last(),
        (QVariantMap {
            { "command", "cleanText" }, { "param1", "vermiloxApp" }, { "param2", "#UPPER" } }));

    const vx::AttributedString rich = library.cleanRTFText(styled("rich text"), "#UPPER");
    // The comparison covers styles as well as letters: both halves must still carry their colour
    // or font after the round trip.
    EXPECT_EQ(rich, styled("RICH TEXT"));
    // This pasteboard name differs from the plain-text one, "vermiloxApp", in letter case alone,
    // so names must be compared exactly to keep the two apart.
    EXPECT_EQ(requests().last().value("param1"), "vermILOXApp");

    // Mixes styled, plain and empty text, because the result must have the same number of strings
    // in the same order, with the empty one kept.
    const std::optional<QList<vx::AttributedString>> array
        = library.cleanRTFArray({ styled("one"), vx::AttributedString("two"), {} }, "#UPPER");
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(
        *array, (QList<vx::AttributedString> { styled("ONE"), vx::AttributedString("TWO"), {} }));

    // An engine that leaves no array behind gives nothing.
    handler() = [](const QVariantMap &request, QVariantMap &) {
        vx::Pasteboard::named(request.value("param1").toString()).clearContents();
    };
    // No value, as distinct from an empty list, tells the caller that the engine left no result.
    EXPECT_FALSE(library.cleanRTFArray({ styled("one") }, "#UPPER").has_value());
    // The plain-text pasteboard read back empty gives "".
    EXPECT_EQ(library.cleanPlainText("gone", "#UPPER"), "");
}

TEST(VXAttributedStringArray, ArchiveKeepsTextsAndStylesAndRefusesOtherData)
{
    const QList<vx::AttributedString> strings { styled("styled text"),
        vx::AttributedString("plain"), vx::AttributedString() };
    const QByteArray archive = VXAttributedStringArray::arrayWithStrings(strings)->archivedData();
    ASSERT_FALSE(archive.isEmpty());
    const VXAttributedStringArrayPtr back = VXAttributedStringArray::fromArchivedData(archive);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->items(), strings);

    // Three different failures: bytes that are no archive, a valid archive of another type, and no
    // bytes at all. Each must give a null pointer and also set the error.
    const QByteArray others[] = {
        QByteArray("not an archive"),
        vx::KeyedArchiver::archivedData(QVariantList { "a" }),
        QByteArray(),
    };
    for (const QByteArray &data : others) {
        vx::Error error;
        EXPECT_FALSE(VXAttributedStringArray::fromArchivedData(data, &error));
        EXPECT_FALSE(error.isNull());
    }
}

TEST(VXAttributedStringArray, PasteboardItemsCarryTheRichestFormFirst)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    EXPECT_FALSE(VXAttributedStringArray::readFromPasteboard(pasteboard));

    // The attachment hangs on the single placeholder character at position 0, and the caption
    // follows as ordinary text, so both have to survive the pasteboard.
    vx::AttributedString picture(QString(QChar(vx::AttachmentCharacter)) + "caption");
    picture.addAttribute(vx::AttachmentAttributeName,
        QVariant::fromValue(vx::TextAttachment { "note.txt", "attached bytes" }), { 0, 1 });
    VXAttributedStringPasteboard::writeObjects(pasteboard, { styled("rich"), picture });
    vx::PasteboardItem plain;
    plain.setString("only text", QString::fromLatin1(vx::PasteboardTypeString));
    // Adds a third item behind the two written before instead of replacing them, as the count
    // below shows.
    pasteboard.writeItems({ plain });

    const QList<vx::PasteboardItem> items = pasteboard.items();
    ASSERT_EQ(items.size(), 3);
    // Text without an attachment offers RTF first. Only the item with an attachment gets the flat
    // RTFD form ahead of it, and plain text comes last in both.
    EXPECT_EQ(items[0].types(), (QStringList { "public.rtf", "public.utf8-plain-text" }));
    EXPECT_EQ(items[1].types(),
        (QStringList { "com.apple.flat-rtfd", "public.rtf", "public.utf8-plain-text" }));
    // Each item is read back in a form that loses nothing: the picture returns with its
    // attachment, and the item with only a string becomes text without attributes.
    EXPECT_EQ(VXAttributedStringPasteboard::readObjects(pasteboard),
        (QList<vx::AttributedString> {
            styled("rich"), picture, vx::AttributedString("only text") }));
    pasteboard.releaseGlobally();
}

} // namespace clientcleanerlibrary_cases
