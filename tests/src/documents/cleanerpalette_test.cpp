/*
 * Checks the palette that shows text cleaners by group and sends the chosen one to a target
 * object, and the page builder that turns a list of cleaners into HTML. The palette cases load a
 * small fixture into the shared cleaner library, build palettes on it, drive them through the
 * search field, the group menu, the links and direct calls, and compare the resulting token lists,
 * page text and settings. The page cases call the builder's static functions without a palette.
 * The library, the settings, the desktop hooks and the application services belong to the whole
 * process, so they must be in place before the step that reads them, and what one case leaves
 * there can reach the next.
 */
#include "documents_test_support.h"
#include "recordingapplication.h"

#include "src/documents/palette/cleanerpalette.h"
#include "src/documents/palette/cleanerpalettepage.h"
#include "src/documents/textview/vxtextview.h"

#include "common/foundation/supportfolder.h"
#include "model/appservices.h"
#include "model/clientcleanerlibrary.h"
#include "model/sharedlistfile.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/dbus/workspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <memory>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace cleanerpalette_cases
{

namespace
{

    using namespace documents_test;
    using namespace VXSharedListFile;

    const QString Uppercase = QStringLiteral("#CONVERT_TO_UPPERCASE");

    // Black is the default because a link with that colour gets no style attribute, which keeps
    // the expected rows short.
    QVariantMap item(const QString &token, const QString &color = QStringLiteral("#000000"))
    {
        return { { ItemTokenKey, token }, { ItemColorKey, color } };
    }

    // The group holds its cleaners twice, as bare tokens and as full items. The tokens are derived
    // from the items here, so the two lists cannot differ in content or order.
    QVariantMap group(const QString &name, const QVariantList &items)
    {
        QStringList tokens;
        for (const QVariant &entry : items)
            tokens.append(entry.toMap().value(ItemTokenKey).toString());
        return { { GroupNameKey, name }, { GroupListKey, tokens }, { GroupRichListKey, items } };
    }

    // An empty description leaves its key out altogether. The page then uses the name as the
    // link's title, as the "#PLAIN" rows below show.
    QVariantMap info(const QString &name, const QString &description = QString())
    {
        QVariantMap entry { { ItemNameKey, name } };
        if (!description.isEmpty())
            entry.insert(ItemDescriptionKey, description);
        return entry;
    }

    // A small library: a "Library" group in its own (unsorted) order with the names that sort
    // last, a built-in ":Case" group and a user group "Mine".
    QVariantMap fixtureLists()
    {
        // The order is deliberately wrong for every sort: "#ITEM10" stands before "#ITEM9", and
        // marked names are mixed with plain ones. "#SPACER" has no entry in the token info, so it
        // has no name to search for.
        const QVariantList library { item(QStringLiteral("#Z")), item(QStringLiteral("#SPACER")),
            item(QStringLiteral("#HASH")), item(Uppercase), item(QStringLiteral("#DOLLAR")),
            item(QStringLiteral("#LOWER")), item(QStringLiteral("#ITEM10")),
            item(QStringLiteral("#ITEM9")), item(QStringLiteral("#AUTO")) };
        const QVariantList mine { item(QStringLiteral("#Z")), item(QStringLiteral("#LOWER")) };
        return {
            { MasterKey,
                QVariantList { group(QStringLiteral("Library"), library),
                    group(QStringLiteral(":Case"),
                        { item(Uppercase), item(QStringLiteral("#LOWER")) }),
                    group(QStringLiteral("Mine"), mine) } },
            { TokenInfoKey,
                QVariantMap { { QStringLiteral("#Z"), info(QStringLiteral("Zap Gremlins")) },
                    { QStringLiteral("#HASH"), info(QStringLiteral("#Hash first")) },
                    { Uppercase,
                        info(QStringLiteral("UPPER CASE"), QStringLiteral("Makes capitals")) },
                    { QStringLiteral("#DOLLAR"), info(QStringLiteral("$$ Money")) },
                    { QStringLiteral("#LOWER"), info(QStringLiteral("lower case")) },
                    { QStringLiteral("#ITEM10"), info(QStringLiteral("Item 10")) },
                    { QStringLiteral("#ITEM9"), info(QStringLiteral("Item 9")) },
                    { QStringLiteral("#AUTO"), info(QStringLiteral("-a:Automatic")) } } },
            { AutomaticNamesKey,
                QStringList { QStringLiteral("Library"), QStringLiteral(":Case") } },
            { UserListsNamesKey, QStringList { QStringLiteral("Mine") } },
        };
    }

    // Keeps order and duplicates, so comparing the result checks the sequence as well as the
    // content. An entry without a token gives an empty string instead of being dropped.
    QStringList tokensOf(const QVariantList &items)
    {
        QStringList tokens;
        for (const QVariant &entry : items)
            tokens.append(entry.toMap().value(ItemTokenKey).toString());
        return tokens;
    }

    // Reads the order from the fixture itself, so an edit of the fixture needs no second edit
    // here. It relies on "Library" being the first group under the master key.
    QStringList libraryOrder()
    {
        return tokensOf(fixtureLists()
                            .value(MasterKey)
                            .toList()
                            .value(0)
                            .toMap()
                            .value(GroupRichListKey)
                            .toList());
    }

    // Compares the whole title, so the caller must use the wording the menu has at that moment:
    // the sort command is called "Sort Built-in Cleaners" or "Standard Order for Built-in
    // Cleaners" depending on the setting. Returns null when no action matches.
    QAction *menuItem(CleanerPalette &palette, const QString &title)
    {
        for (QAction *action : palette.namePopup()->menu()->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // Counts the alert sounds while it lives.
    class BeepCounter
    {
    public:
        BeepCounter()
        {
            // The hook captures this object and is installed for the whole process, so it may not
            // stay in place after the counter is destroyed. One counter at a time: a second would
            // replace the hook of the first.
            vx::Workspace::setDesktopHooks({ nullptr, [this] {
                                                ++count;
                                                return true;
                                            } });
        }
        // Installs a hook that captures nothing and sounds the real beep, so a later alert does
        // not write to a destroyed counter.
        ~BeepCounter()
        {
            vx::Workspace::setDesktopHooks({ nullptr, [] {
                                                QApplication::beep();
                                                return true;
                                            } });
        }
        int count = 0;
    };

    // An object that receives cleaners without cleaning text, as the cleaner editor's group
    // editor does.
    class TokenCollector : public QObject
    {
        Q_OBJECT
    public:
        // Q_INVOKABLE makes the method callable by name through Qt's meta-object system, so a
        // sender needs to know nothing of this class. That is also why the generated moc file is
        // included at the end.
        Q_INVOKABLE void applyCleaner(const QString &token) { tokens.append(token); }
        QStringList tokens;
    };

    class CleanerPaletteTest : public ::testing::Test
    {
    protected:
        // GoogleTest constructs the fixture's members before it calls SetUp and destroys them
        // after TearDown, so the settings below are in force while the library is loaded and while
        // it is reset.
        void SetUp() override
        {
            ClientCleanerLibrary::sharedInstance().updateCleanerLists(fixtureLists());
        }
        void TearDown() override { ClientCleanerLibrary::sharedInstance().updateCleanerLists(); }

        ScopedSetting defaultGroup { QStringLiteral("DefaultCleanerGroup"),
            QStringLiteral("Library") };
        // Unsorted is the starting point, so the lists come out in fixture order unless a case
        // turns sorting on.
        ScopedSetting sorted { QStringLiteral("AppSortedLibrary"), false };
        ScopedSetting filterAnd { QStringLiteral("AppFilterUsesAnd"), true };
    };

    TEST_F(CleanerPaletteTest, SearchKeepsItemsWhoseNamesHaveAllOrAnyOfTheWords)
    {
        struct Case {
            bool useAnd;
            QString query;
            QStringList tokens;
        };
        const Case cases[] = {
            { true, QStringLiteral("case upper"), { Uppercase } },
            { false, QStringLiteral("case upper"), { Uppercase, QStringLiteral("#LOWER") } },
            // Both the name and the query are lower-cased.
            { true, QStringLiteral("ZAP"), { QStringLiteral("#Z") } },
            { true, QStringLiteral("item"),
                { QStringLiteral("#ITEM10"), QStringLiteral("#ITEM9") } },
            // Spaces only: every word is empty; all of no words holds, any of them does not.
            { true, QStringLiteral("   "), libraryOrder() },
            { false, QStringLiteral("   "), {} },
            { true, QStringLiteral("nothing like it"), {} },
        };
        for (const Case &c : cases) {
            // Declared before the palette so that the mode is set before the palette is built and
            // lasts until it is destroyed. It overrides the fixture's own setting for one round of
            // the loop.
            ScopedSetting mode(QStringLiteral("AppFilterUsesAnd"), c.useAnd);
            CleanerPalette palette;
            palette.updateWithSearchString(c.query);
            // Words match anywhere in the name and in any order: "case upper" with "and" finds
            // only "UPPER CASE", while with "or" the word "case" alone also lets in "lower case".
            // The results keep the order of the group.
            EXPECT_EQ(tokensOf(palette.filteredList()), c.tokens)
                << c.query.toStdString() << (c.useAnd ? " (and)" : " (or)");
            EXPECT_EQ(palette.lastFilter(), c.query);
        }
    }

    TEST_F(CleanerPaletteTest, TypingInTheSearchFieldFiltersAndChoosingAGroupClearsIt)
    {
        CleanerPalette palette;
        QTest::keyClicks(palette.searchField(), QStringLiteral("LOW"));
        // Text typed into the field arrives lower-cased. A query passed straight to
        // updateWithSearchString is remembered as given, as "ZAP" is in the case above.
        EXPECT_EQ(palette.lastFilter(), QStringLiteral("low"));
        EXPECT_EQ(tokensOf(palette.filteredList()), QStringList { QStringLiteral("#LOWER") });
        // The page must follow the filter too, not just the list: "Zap Gremlins" is in the group
        // but does not contain "low".
        EXPECT_FALSE(palette.pageHTML().contains(QStringLiteral("Zap Gremlins")));

        // Changing the group has to drop the old query. With "low" still active, "#Z" would be
        // missing from the filtered list of "Mine" below.
        palette.setSelectedListName(QStringLiteral("Mine"));
        EXPECT_TRUE(palette.searchField()->text().isEmpty());
        EXPECT_TRUE(palette.lastFilter().isEmpty());
        EXPECT_EQ(tokensOf(palette.filteredList()),
            (QStringList { QStringLiteral("#Z"), QStringLiteral("#LOWER") }));
        EXPECT_EQ(palette.namePopup()->text(), QStringLiteral("Mine"));

        // An unknown name gives an empty list and does not fall back to another group.
        palette.setSelectedListName(QStringLiteral("No such group"));
        EXPECT_TRUE(palette.cleanerList().isEmpty());
    }

    TEST_F(CleanerPaletteTest, SortedSettingSortsBuiltInGroupsWithMarkedNamesLast)
    {
        CleanerPalette palette;
        const QStringList groupOrder = tokensOf(palette.cleanerList());
        EXPECT_EQ(groupOrder.first(), QStringLiteral("#Z"));

        ScopedSetting sortedOn(QStringLiteral("AppSortedLibrary"), true);
        // Asks for the rebuild directly, so the order can be checked without running the event
        // loop.
        palette.updateCleanerList();
        // Numbers by value; names beginning "-a:", "$$" or "#" and the separator after the rest,
        // ordered among themselves by the same comparison.
        const QStringList order = tokensOf(palette.cleanerList());
        // Five plain names and four marked ones. The split below means nothing with any other
        // size, so the case stops here if it differs.
        ASSERT_EQ(order.size(), 9);
        // Sorting goes by displayed name, not by token, and ignores case: "lower case" comes
        // before "UPPER CASE", although a comparison by character code would put capitals first.
        // It also puts "Item 9" before "Item 10", which a comparison digit by digit would reverse.
        EXPECT_EQ(order.mid(0, 5),
            (QStringList { QStringLiteral("#ITEM9"), QStringLiteral("#ITEM10"),
                QStringLiteral("#LOWER"), Uppercase, QStringLiteral("#Z") }));
        // Sorting the tokens here discards the order the palette gave the last four, so only their
        // membership is checked.
        QStringList last = order.mid(5);
        last.sort();
        EXPECT_EQ(last,
            (QStringList { QStringLiteral("#AUTO"), QStringLiteral("#DOLLAR"),
                QStringLiteral("#HASH"), QStringLiteral("#SPACER") }));

        // The fixture has these two the other way round, so this shows that selecting a built-in
        // group sorts it as well.
        palette.setSelectedListName(QStringLiteral(":Case"));
        EXPECT_EQ(
            tokensOf(palette.cleanerList()), (QStringList { QStringLiteral("#LOWER"), Uppercase }));
        // A user group keeps its own order.
        palette.setSelectedListName(QStringLiteral("Mine"));
        // Sorted by name, "lower case" would precede "Zap Gremlins", so finding "#Z" first proves
        // that the sort was not applied.
        EXPECT_EQ(tokensOf(palette.cleanerList()),
            (QStringList { QStringLiteral("#Z"), QStringLiteral("#LOWER") }));
    }

    TEST(CleanerPalettePage, ListEscapesTextAndTakesOnlySixDigitColours)
    {
        ClientCleanerLibrary &library = ClientCleanerLibrary::sharedInstance();
        // A quote, angle brackets and a "#" in one token: the attributes need them as HTML
        // entities and the link needs them percent-encoded, so one row checks both.
        const QString evil = QStringLiteral("#EVIL\"<x>");
        QVariantMap lists {
            { TokenInfoKey,
                QVariantMap { { evil,
                                  info(QStringLiteral("<b>Tom & Jerry</b>"),
                                      QStringLiteral("a \"quoted\" <desc>")) },
                    { QStringLiteral("#PLAIN"), info(QStringLiteral("Plain")) } } },
        };
        library.updateCleanerLists(lists);
        // The three "#PLAIN" items are black, a colour name and a string with a "g" among its
        // digits, and all give the same unstyled row. The last label's colour begins with six
        // valid digits but goes on with a quote. The whole string has to match, or that quote
        // would end the style attribute early, so the label falls back to black.
        const QVariantList items { item(QStringLiteral("#LABEL:Tools & <more>")),
            item(QStringLiteral("#SPACER")), item(evil, QStringLiteral("#12aB9f")),
            item(QStringLiteral("#PLAIN")), item(QStringLiteral("#PLAIN"), QStringLiteral("red")),
            item(QStringLiteral("#PLAIN"), QStringLiteral("#12345g")),
            item(QStringLiteral("#LABEL:Red"), QStringLiteral("#FF0000\" onclick=\"x")) };
        const QString html = CleanerPalettePage::listHTML(items, library);
        // The HTML is already a finished string, so the library can be reset before the
        // comparisons.
        library.updateCleanerLists();

        const QString black
            = QStringLiteral(" style=\"color: #000000; \ttext-shadow: #fff 1px 1px 2px;\"");
        // With no description, the title repeats the name. The "#" of the token becomes "%23" in
        // the link, since a bare "#" would start the URL's fragment.
        const QString plainRow
            = QStringLiteral("<li class=\"buttons\"><a token=\"#PLAIN\" title=\"Plain\" "
                             "href=\"vxtoken:%23PLAIN\">Plain</a></li>");
        const QString expected = QStringLiteral("<ul>")
            // A label has its colour even when it is black.
            + QStringLiteral("<li class=\"vxlabel\"") + black
            + QStringLiteral(">Tools &amp; &lt;more&gt;</li>")
            + QStringLiteral("<li class=\"vxspacer\"></li>")
            + QStringLiteral(
                "<li class=\"buttons\"><a token=\"#EVIL&quot;&lt;x&gt;\" "
                "title=\"a &quot;quoted&quot; &lt;desc&gt;\" href=\"vxtoken:%23EVIL%22%3Cx%3E\" "
                "style=\"color: #12aB9f; \ttext-shadow: #fff 1px 1px 2px;\">"
                "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;</a></li>")
            // Black, and colours that are not "#" and six hex digits, give a link no style.
            + plainRow + plainRow + plainRow + QStringLiteral("<li class=\"vxlabel\"") + black
            + QStringLiteral(">Red</li>") + QStringLiteral("</ul>");
        EXPECT_EQ(html, expected);

        // The link must give back the exact token, because that is what is sent to the target when
        // the link is followed.
        EXPECT_EQ(CleanerPalettePage::tokenForLink(CleanerPalettePage::linkForToken(evil)), evil);
        // Only links of the palette's own scheme carry a token. This one has "#x" as its fragment,
        // which must not be taken for one.
        EXPECT_TRUE(CleanerPalettePage::tokenForLink(QUrl(QStringLiteral("https://example.com/#x")))
                        .isEmpty());
    }

    TEST(CleanerPalettePage, PageTakesTheStyleSheetAndTheListIntoTheTemplate)
    {
        // The list's element has another attribute before its id, old content to be replaced, and
        // a sibling after it that must survive.
        const QString templateText = QStringLiteral(
            "<html><head><link id=\"cssFile\" rel=\"stylesheet\" "
            "href=\"__STYLESHEETNAME__\"></head>"
            "<body><div class=\"x\" id=\"MainList\">old</div><div>after</div></body></html>");
        // The path needs two encodings in order: the URL turns the space into "%20" but leaves "&"
        // alone, and the HTML attribute then turns "&" into "&amp;".
        const QString page = CleanerPalettePage::pageHTML(templateText,
            QUrl::fromLocalFile(QStringLiteral("/tmp/a b&c.css")), QStringLiteral("<ul></ul>"));
        EXPECT_EQ(page,
            QStringLiteral("<html><head><link id=\"cssFile\" rel=\"stylesheet\" "
                           "href=\"file:///tmp/a%20b&amp;c.css\"></head>"
                           "<body><div class=\"x\" "
                           "id=\"MainList\"><ul></ul></div><div>after</div></body></html>"));
        // Without a template there is no page at all, not a bare list.
        EXPECT_TRUE(
            CleanerPalettePage::pageHTML(QString(), QUrl(), QStringLiteral("<ul></ul>")).isEmpty());
    }

    TEST_F(CleanerPaletteTest, ClickingACleanerCleansTheTextView)
    {
        VXTextView view;
        view.setPlainText(QStringLiteral("quiet words"));
        view.selectAll();
        CleanerPalette palette;
        palette.setAssociatedTextView(&view);
        QWidget *shown = palette.view();
        shown->show();

        // The keyboard reaches the links as the mouse does: Tab to the first cleaner, Return.
        const QString screenshots = qEnvironmentVariable("VX_SCREENSHOT_DIR");
        // Taken before the search, so the picture shows the whole group.
        if (!screenshots.isEmpty())
            shown->grab().save(QDir(screenshots).filePath(QStringLiteral("palette.png")));
        // Leaves a single link, so one Tab reaches the wanted cleaner whatever the order of the
        // group.
        palette.updateWithSearchString(QStringLiteral("upper"));
        palette.cleanerListView()->setFocus();
        QTest::keyClick(palette.cleanerListView(), Qt::Key_Tab);
        QTest::keyClick(palette.cleanerListView(), Qt::Key_Return);
        // Read straight after the key press without waiting, so cleaning a text this short must be
        // finished by the time the key event returns.
        EXPECT_EQ(view.toPlainText(), QStringLiteral("QUIET WORDS"));
    }

    TEST_F(CleanerPaletteTest, ATargetIsNeededAndOnlyOneThatCleansIsSent)
    {
        BeepCounter beeps;
        CleanerPalette palette;
        palette.selectToken(Uppercase);
        // With no target set, choosing a cleaner only sounds the alert.
        EXPECT_EQ(beeps.count, 1);

        // A plain QObject has no applyCleaner method. It is a target all the same, so the palette
        // stays silent and the count remains 1.
        QObject deaf;
        palette.setAssociatedTextView(&deaf);
        palette.selectToken(Uppercase);
        EXPECT_EQ(beeps.count, 1);

        TokenCollector collector;
        palette.setAssociatedTextView(&collector);
        palette.selectToken(Uppercase);
        EXPECT_EQ(collector.tokens, QStringList { Uppercase });

        // A target that went away is no target.
        {
            TokenCollector gone;
            // The palette does not own its target. Once the block ends it must not call the
            // destroyed object, and behaves as if no target had been set.
            palette.setAssociatedTextView(&gone);
        }
        palette.selectToken(Uppercase);
        EXPECT_EQ(beeps.count, 2);
    }

    TEST_F(CleanerPaletteTest, GroupMenuOffersGroupsAndCommandsAsAsked)
    {
        CleanerPalette palette;
        // Reads the menu afresh on each call, so the result reflects every change made in between.
        // Separators have no useful text and are shown as "-".
        auto titles = [&palette] {
            QStringList list;
            for (QAction *action : palette.namePopup()->menu()->actions())
                list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            return list;
        };
        EXPECT_EQ(titles(),
            (QStringList { QStringLiteral("Library"), QStringLiteral(":Case"), QStringLiteral("-"),
                QStringLiteral("Mine"), QStringLiteral("-"),
                QStringLiteral("Make Current Group Default"), QStringLiteral("Edit Groups"),
                QStringLiteral("-"), QStringLiteral("Sort Built-in Cleaners"), QStringLiteral("-"),
                QStringLiteral("Edit Custom Cleaners") }));
        // Uses isHidden() because the palette is not on screen here: isVisible() would be false
        // whether or not the button was hidden.
        EXPECT_FALSE(palette.editGroupButton()->isHidden());

        // A user group is selected first, so that hiding the user groups has a selection to move.
        palette.setSelectedListName(QStringLiteral("Mine"));
        palette.setHideEditOption(true);
        palette.setHideUserLists(true);
        // The separators go together with the sections they divide, leaving none dangling at the
        // end.
        EXPECT_EQ(titles(), (QStringList { QStringLiteral("Library"), QStringLiteral(":Case") }));
        EXPECT_TRUE(palette.editGroupButton()->isHidden());
        // The user group shown gave way to the library.
        EXPECT_EQ(palette.selectedListName(), QStringLiteral("Library"));
        palette.setSelectedListName(QStringLiteral(":Case"));
        // Setting the same value again with a built-in group selected must not reset the selection
        // to the library.
        palette.setHideUserLists(true);
        EXPECT_EQ(palette.selectedListName(), QStringLiteral(":Case"));

        // Emitted by hand because no menu is opened here. The check marks are read only after this
        // signal.
        emit palette.namePopup()->menu()->aboutToShow();
        EXPECT_TRUE(menuItem(palette, QStringLiteral(":Case"))->isChecked());
        EXPECT_FALSE(menuItem(palette, QStringLiteral("Library"))->isChecked());
    }

    TEST_F(CleanerPaletteTest, ChoosingAGroupWithOptionMakesItTheDefaultOfNewPalettes)
    {
        vx::UserDefaults &defaults = vx::UserDefaults::standard();
        CleanerPalette palette;
        EXPECT_EQ(palette.selectedListName(), QStringLiteral("Library"));

        // Without the modifier the choice affects this palette alone, and the stored default stays
        // as it was.
        palette.chooseList(menuItem(palette, QStringLiteral(":Case")), Qt::NoModifier);
        EXPECT_EQ(palette.selectedListName(), QStringLiteral(":Case"));
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("DefaultCleanerGroup")),
            QStringLiteral("Library"));

        palette.chooseList(menuItem(palette, QStringLiteral("Mine")), Qt::AltModifier);
        EXPECT_EQ(
            defaults.stringForKey(QStringLiteral("DefaultCleanerGroup")), QStringLiteral("Mine"));
        // A new palette takes its group from the stored default when it is built, so it starts
        // with "Mine".
        CleanerPalette next;
        EXPECT_EQ(next.selectedListName(), QStringLiteral("Mine"));
        EXPECT_EQ(tokensOf(next.filteredList()),
            (QStringList { QStringLiteral("#Z"), QStringLiteral("#LOWER") }));

        // Selects a group other than the stored "Mine", so that the command which follows has
        // something to change.
        palette.chooseList(menuItem(palette, QStringLiteral(":Case")), Qt::NoModifier);
        palette.chooseList(
            menuItem(palette, QStringLiteral("Make Current Group Default")), Qt::NoModifier);
        EXPECT_EQ(
            defaults.stringForKey(QStringLiteral("DefaultCleanerGroup")), QStringLiteral(":Case"));
        // Commands share the menu with the groups, so this makes sure that the command's title was
        // not taken for a group name.
        EXPECT_EQ(palette.namePopup()->text(), QStringLiteral(":Case"));
    }

    TEST_F(CleanerPaletteTest, SortCommandFlipsTheSettingAndEveryPaletteRebuilds)
    {
        // Other tests of the run share the standard settings and may have left the library sorted.
        vx::UserDefaults::standard().setBool(false, QStringLiteral("AppSortedLibrary"));
        CleanerPalette palette;
        CleanerPalette other;
        // Connected before the command is chosen, so that no rebuild of the other palette goes
        // unseen.
        QSignalSpy rebuilt(&other, &CleanerPalette::listRebuilt);
        palette.chooseList(
            menuItem(palette, QStringLiteral("Sort Built-in Cleaners")), Qt::NoModifier);
        EXPECT_TRUE(vx::UserDefaults::standard().boolForKey(QStringLiteral("AppSortedLibrary")));
        // wait() counts only signals that arrive while it runs the event loop, so the other
        // palette has to rebuild from there and not just inside chooseList.
        ASSERT_TRUE(rebuilt.wait(5000));
        EXPECT_EQ(tokensOf(other.cleanerList()).first(), QStringLiteral("#ITEM9"));
        // The command now offers the way back. A null result would mean that the other palette's
        // menu still had the old title.
        EXPECT_TRUE(menuItem(other, QStringLiteral("Standard Order for Built-in Cleaners")));
    }

    TEST_F(CleanerPaletteTest, EditCommandsGoToTheApplication)
    {
        auto application = std::make_shared<RecordingApplication>();
        // The case keeps its own reference to the recorder, so the calls can still be read after
        // the service is taken out again.
        VXApplicationServices::install(application);
        CleanerPalette palette;
        palette.chooseList(menuItem(palette, QStringLiteral("Edit Groups")), Qt::NoModifier);
        palette.chooseList(
            menuItem(palette, QStringLiteral("Edit Custom Cleaners")), Qt::NoModifier);
        palette.editGroupButton()->click();
        VXApplicationServices::install(nullptr);
        // The last "groups" comes from the button, which does the same as the menu command.
        EXPECT_EQ(application->calls,
            (QStringList {
                QStringLiteral("groups"), QStringLiteral("cleaners"), QStringLiteral("groups") }));
        EXPECT_EQ(palette.selectedListName(), QStringLiteral("Library"));
    }

    TEST_F(CleanerPaletteTest, UserStyleSheetWinsUntilTheDisplayStyleChanges)
    {
        // The style number becomes part of the file name: 2 selects "newcleanerlist-2.css". It
        // holds for the whole case, so the palettes further down fall back to the same sheet.
        ScopedSetting style(QStringLiteral("AppPaletteDisplayStyle"), qint64(2));
        {
            // This part has to run before the user's style sheet is written, since that file would
            // take precedence.
            CleanerPalette palette;
            EXPECT_TRUE(
                palette.styleSheetURL().path().endsWith(QStringLiteral("/newcleanerlist-2.css")));
            EXPECT_TRUE(
                palette.pageHTML().contains(palette.styleSheetURL().toString(QUrl::FullyEncoded)));
            // An unknown style is refused and the current sheet stays in use.
            EXPECT_FALSE(palette.setStyleSheetSimple(QStringLiteral("no-such-style")));
            EXPECT_TRUE(
                palette.styleSheetURL().path().endsWith(QStringLiteral("/newcleanerlist-2.css")));
        }

        const QString user = DirectoryLocations::fileInApplicationSupportDirectory(
            CleanerPalette::UserStyleSheetFileName);
        // The file must exist before the palettes are built, as they choose their sheet without
        // being told to look again. The log capture also has to start before them to catch the
        // note.
        writeFile(user, "li { color: #123456; }");
        vx::LogCapture log;
        CleanerPalette first;
        CleanerPalette second;
        EXPECT_EQ(first.styleSheetURL(), QUrl::fromLocalFile(user));
        // Said once in a process, however many palettes use it.
        EXPECT_EQ(log.lines()
                      .filter(QStringLiteral("Note: Using custom stylesheet for cleaner palette: ")
                          + user)
                      .size(),
            1);

        // The user's file still exists at this point, so it is the notification, not a missing
        // file, that makes both palettes return to the built-in sheet.
        vx::NotificationCenter::local().post(CleanerPalette::StyleSheetInfoUpdatedNotification);
        EXPECT_TRUE(first.styleSheetURL().path().endsWith(QStringLiteral("/newcleanerlist-2.css")));
        // Looks at the page and not the URL, to show that the second palette's HTML was updated as
        // well.
        EXPECT_TRUE(second.pageHTML().contains(QStringLiteral("newcleanerlist-2.css")));
        // Left in place, the file would override the built-in sheet for palettes made by later
        // cases.
        QFile::remove(user);
    }

} // namespace

} // namespace cleanerpalette_cases

#include "cleanerpalette_test.moc"
