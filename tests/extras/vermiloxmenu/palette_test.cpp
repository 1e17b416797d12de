/*
 * Drives the cleaner palette through its real widgets, looked up by object name, over the fixture
 * list and the scripted desktop of MenuApp. Group changes are tested in both directions between
 * palette and delegate, and changes to the list file arrive through the agent. Cleaning is judged
 * by the order of events in the journal, drawing by pixels of a grabbed image. The last test
 * leaves the palette widget aside and calls the services object over the session bus. Each test
 * builds its own MenuApp, which must exist before the palette that refers to its delegate.
 */
#include "extras/vermiloxmenu/vxpalette.h"
#include "extras/vermiloxmenu/vxpaletteservices.h"
#include "menutestsupport.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"

#include <QComboBox>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QLineEdit>
#include <QListView>

#include <gtest/gtest.h>

namespace
{

using menutest::MenuApp;

TEST(Palette, followsTheCurrentGroup)
{
    MenuApp app;
    app.delegate->changeGroupTo(QStringLiteral(":Basics"));
    VXPalette palette(*app.delegate);
    EXPECT_EQ(palette.selectedListName(), u":Basics");
    EXPECT_EQ(palette.activeSet(), (QStringList { "@@-capitalize", "@@-plaintext" }));
    auto *popup = palette.findChild<QComboBox *>(QStringLiteral("namePopup"));
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->currentText(), u":Basics");
    // Library, :Standard, :Basics, a separator, Mine.
    EXPECT_EQ(popup->count(), 5);

    popup->setCurrentIndex(popup->findText(QStringLiteral("Mine")));
    // Setting the index from code does not emit activated, which QComboBox keeps for a choice by
    // the user, so the test emits it by hand.
    Q_EMIT popup->activated(popup->currentIndex());
    EXPECT_EQ(app.delegate->currentGroup(), u"Mine");
    EXPECT_EQ(palette.activeSet(), (QStringList { "@@-plaintext", "@@-uppercase" }));

    // Hiding the user lists takes away Mine and the separator before it: five entries become
    // three.
    palette.setHideUserLists(true);
    EXPECT_EQ(popup->count(), 3);
}

TEST(Palette, searchesNamesForAnyOfTheWords)
{
    MenuApp app;
    app.delegate->changeGroupTo(QStringLiteral("Library"));
    VXPalette palette(*app.delegate);
    // One matching word is enough and case is ignored, so "UPPER plain" finds two cleaners. Three
    // spaces hold no word and find nothing, while the empty text ends the search and gives the
    // whole group. Coming after "zz", the empty text is a real change of the field; QLineEdit
    // emits textChanged only when the text differs.
    const struct {
        const char *search;
        QStringList tokens;
    } cases[] = {
        { "case", { "@@-uppercase", "@@-lowercase" } },
        { "UPPER plain", { "@@-uppercase", "@@-plaintext" } },
        { "   ", {} },
        { "zz", {} },
        { "", { "@@-uppercase", "@@-lowercase", "@@-capitalize", "@@-plaintext", "#ZAVER" } },
    };
    auto *field = palette.findChild<QLineEdit *>(QStringLiteral("searchField"));
    ASSERT_TRUE(field);
    for (const auto &c : cases) {
        field->setText(QString::fromUtf8(c.search));
        EXPECT_EQ(palette.activeSet(), c.tokens) << c.search;
    }
}

TEST(Palette, aGroupChosenInTheMenuReplacesASearchResult)
{
    MenuApp app;
    VXPalette palette(*app.delegate);
    palette.findChild<QLineEdit *>(QStringLiteral("searchField"))->setText(QStringLiteral("upper"));
    app.delegate->menuNeedsUpdate();
    app.delegate->statusMenu()->actions().first()->menu()->actions().at(1)->trigger(); // :Basics
    // The name, the field and the rows have to change together; "upper" left in the field would
    // describe a search that the rows no longer show.
    EXPECT_EQ(palette.selectedListName(), u":Basics");
    EXPECT_TRUE(palette.findChild<QLineEdit *>(QStringLiteral("searchField"))->text().isEmpty());
    EXPECT_EQ(palette.activeSet(), (QStringList { "@@-capitalize", "@@-plaintext" }));
}

TEST(Palette, refreshesWhenTheMainApplicationChangesTheGroups)
{
    MenuApp app;
    VXPalette palette(*app.delegate);
    EXPECT_EQ(palette.activeSet().size(), 5); // :Standard

    // The main application rewrites the list file and says so.
    QVariantMap lists = vx::PropertyList::readFile(agenttest::listFilePath()).toMap();
    // QVariant containers are copied by value, so a change deep inside reaches the file only if
    // each level is put back: the group into master, master into lists.
    QVariantList master = lists.value(VXSharedListFile::MasterKey).toList();
    QVariantMap standard = master[1].toMap();
    standard[VXSharedListFile::GroupRichListKey]
        = QVariantList { QVariantMap { { "token", "@@-capitalize" }, { "hexColor", "#000000" } } };
    master[1] = standard;
    lists[VXSharedListFile::MasterKey] = master;
    lists[VXSharedListFile::UserListsNamesKey] = QStringList { "Mine", "Yours" };
    ASSERT_TRUE(agenttest::writeListFile(lists));
    app.agent->libDataChanged();

    // The new list is awaited in the event loop, since the palette need not have refreshed when
    // libDataChanged returns.
    ASSERT_TRUE(menutest::spinUntil(
        [&] { return palette.activeSet() == QStringList { "@@-capitalize" }; }));
    // findText gives -1 for a missing entry, so zero or more means the new group is in the popup.
    EXPECT_GE(palette.findChild<QComboBox *>(QStringLiteral("namePopup"))
                  ->findText(QStringLiteral("Yours")),
        0);
}

TEST(Palette, appliesTheCleanerOfAButtonRow)
{
    MenuApp app;
    VXPalette palette(*app.delegate);
    // Row 0 is a heading: nothing happens.
    palette.apply(0);
    EXPECT_TRUE(app.journal.events.isEmpty());
    palette.apply(1);
    // value(1) yields an empty string when fewer than two events were recorded, so a missing clean
    // shows as a failed comparison.
    EXPECT_EQ(app.journal.events.value(1), u"clean:@@-uppercase");
    EXPECT_EQ(app.journal.events.last(), u"activate");
}

// The width of the dark text drawn across the middle of a row, in pixels.
int inkWidth(const QImage &image, const QRect &row)
{
    // Columns of the first and last dark pixel; -1 means none was found yet.
    int first = -1, last = -1;
    // Eight pixels at each side and a quarter of the height at top and bottom are left out, so
    // frames and lines at the row's edge do not count as text. In a row 40 pixels high, offsets 10
    // to 28 are scanned.
    for (int x = row.left() + 8; x < row.right() - 8; ++x)
        for (int y = row.top() + row.height() / 4; y < row.bottom() - row.height() / 4; ++y)
            if (qGray(image.pixel(x, y)) < 80) {
                // Only the outer columns matter, so gaps between words count too: dark columns at
                // 20 and 50 give a width of 31.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

TEST(Palette, showsAnAmpersandInANameAsItself)
{
    // As a mnemonic mark the "&" would be hidden and the space after it underlined: the row
    // would be no wider than the name with a second space in its place.
    MenuApp app;
    QVariantMap lists = vx::PropertyList::readFile(agenttest::listFilePath()).toMap();
    QVariantMap info = lists.value(VXSharedListFile::TokenInfoKey).toMap();
    // The two names differ only by the sign itself, so any extra width of the first row comes from
    // a drawn "&".
    const std::pair<const char *, const char *> names[]
        = { { "@@-uppercase", "Zap & Trim" }, { "@@-lowercase", "Zap  Trim" } };
    for (const auto &[token, name] : names) {
        QVariantMap entry = info.value(QString::fromLatin1(token)).toMap();
        entry[QStringLiteral("name")] = QString::fromUtf8(name);
        info[QString::fromLatin1(token)] = entry;
    }
    lists[VXSharedListFile::TokenInfoKey] = info;
    ASSERT_TRUE(agenttest::writeListFile(lists));
    app.agent->libDataChanged();
    app.delegate->changeGroupTo(QStringLiteral("Library"));
    VXPalette palette(*app.delegate);
    palette.resize(320, 300);
    auto *list = palette.findChild<QListView *>(QStringLiteral("cleanerListTableView"));
    ASSERT_TRUE(list);
    // The grab lays out the palette although it was never shown, so the row rectangles are asked
    // for after it.
    const QImage image = palette.grab().toImage();
    // visualRect is in viewport coordinates while the image covers the whole palette, hence the
    // mapping. An unlisted token gives an empty rectangle, which the assertions below catch before
    // any pixel is read.
    const auto rowOf = [&](const char *token) {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data(VXPaletteModel::TokenRole).toString() == QLatin1String(token))
                return QRect(list->viewport()->mapTo(&palette, list->visualRect(index).topLeft()),
                    list->visualRect(index).size());
        }
        return QRect();
    };
    const QRect ampersand = rowOf("@@-uppercase");
    const QRect spaces = rowOf("@@-lowercase");
    ASSERT_FALSE(ampersand.isEmpty());
    ASSERT_FALSE(spaces.isEmpty());
    // The margin of three pixels keeps a small rendering difference from passing as the sign.
    EXPECT_GT(inkWidth(image, ampersand), inkWidth(image, spaces) + 3);
}

TEST(Palette, keepsItsFrameInTheSettings)
{
    MenuApp app;
    {
        // The first palette is gone before the settings are read, so the second can have its frame
        // only from them. The string holds x, y, width and height in that order.
        VXPalette palette(*app.delegate);
        palette.showWithoutFocus();
        palette.setGeometry(30, 40, 250, 300);
    }
    EXPECT_EQ(app.defaults->stringForKey(QStringLiteral("PalettePosition")), u"30 40 250 300");
    VXPalette again(*app.delegate);
    EXPECT_EQ(again.geometry(), QRect(30, 40, 250, 300));
}

TEST(Palette, draws)
{
    MenuApp app;
    VXPalette palette(*app.delegate);
    palette.resize(220, 260);
    palette.setHideEditOption(true);
    const QImage image = palette.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Without the variable no file is written and the test only checks that something was drawn.
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(QStringLiteral("vermiloxmenu-palette.png")));
    // The palette is never shown, so isVisible would be false for every child; isVisibleTo tells
    // whether the button would appear along with the palette.
    EXPECT_FALSE(
        palette.findChild<QWidget *>(QStringLiteral("editGroupButton"))->isVisibleTo(&palette));
}

TEST(PaletteServices, cleansTheRequestsPasteboard)
{
    MenuApp app;
    VXPaletteServices services(*app.agent);
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(services.registerOn(bus));
    vx::Pasteboard pasteboard
        = vx::Pasteboard::named(QStringLiteral("vermilox-menu-services-test"));
    pasteboard.clearContents();
    pasteboard.setString(
        QStringLiteral("from another application"), QLatin1String(vx::PasteboardTypeString));

    // The call goes to the connection's own unique name, so no service name has to be claimed.
    // QtDBus delivers such calls within the process, which lets the blocking call be answered on
    // this same thread.
    QDBusInterface entries(bus.baseService(), VXPaletteServices::ObjectPath,
        QStringLiteral("com.quillfen.VermiloxMenu.Services"), bus);
    // Only the pasteboard's name travels over the bus; the cleaned text is read back from that
    // pasteboard.
    QDBusReply<void> reply = entries.call(
        QStringLiteral("DoCleaner"), pasteboard.name(), QStringLiteral("@@-uppercase"));
    ASSERT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    EXPECT_EQ(pasteboard.stringForType(QLatin1String(vx::PasteboardTypeString)),
        u"FROM ANOTHER APPLICATION");

    // The palette cleaner is one nobody has chosen: it only logs.
    vx::LogCapture log;
    reply = entries.call(QStringLiteral("DoPaletteCleaner"), pasteboard.name(), QString());
    ASSERT_TRUE(reply.isValid());
    EXPECT_TRUE(log.contains(QStringLiteral("doPaletteCleaner called.")));
    EXPECT_EQ(pasteboard.stringForType(QLatin1String(vx::PasteboardTypeString)),
        u"FROM ANOTHER APPLICATION");
    // The shared session connection outlives this test, so the object is taken off it while
    // services still exists.
    bus.unregisterObject(VXPaletteServices::ObjectPath);
    pasteboard.releaseGlobally();
}

} // namespace
