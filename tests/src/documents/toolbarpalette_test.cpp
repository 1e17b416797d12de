// The toolbar's customisation palette over a small set of definitions: adding, removing,
// reordering, the default set, the display mode, OK and Cancel, and what is kept.

#include "documents_test_support.h"

#include "src/documents/window/documenttoolbar.h"
#include "src/documents/window/toolbarcustomizationpalette.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace
{

using documents_test::ScopedSetting;

// Saved configurations are kept under this name, so every toolbar set up with it here shares one
// set of items and one display mode.
const QString ToolbarName = QStringLiteral("PaletteTestToolbar");

// All definitions use the same image, "item", because these tests check that an icon exists and
// not what it looks like. An empty palette label is left out, which makes the palette fall back to
// the label.
QVariantMap definition(const QString &label, const QString &paletteLabel, const QString &action)
{
    QVariantMap item { { "label", label }, { "myAction", action }, { "imageName", "item" } };
    if (!paletteLabel.isEmpty())
        item.insert(QStringLiteral("paletteLabel"), paletteLabel);
    return item;
}

// Sets up one manager and one open toolbar per test from freshly written definitions. The tests
// then open palettes on that manager, and compare the palette's own list with what the toolbar
// shows.
class ToolbarPaletteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(folder.path()).mkdir(QStringLiteral("toolbar"));
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("toolbar/item.png"))));
        ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("toolbar/custom_32.png"))));
        const QVariantMap definitions {
            { ".PRINT", definition("Print", "Print Document", "print") },
            { ".COPY", definition("Copy", "", "clipboard") },
            { ".SPEAK", definition("Speak", "", "speak") },
            { "DEFAULT-ITEMS", QVariantList { ".PRINT", ".ITEM_SEPARATOR", ".COPY" } },
            // A cleaner token among the offered items.
            { "BASE-ITEMS",
                QVariantList { ".PRINT", ".COPY", ".SPEAK", "#MY_CLEANER", ".ITEM_SPACE" } },
        };
        path = folder.filePath(QStringLiteral("toolbar.plist"));
        ASSERT_TRUE(vx::PropertyList::writeFile(path, definitions));
        manager = std::make_unique<DocumentToolbar>(path);
        toolbar = manager->setupToolbar(&window, {}, ToolbarName, true);
    }

    // Finds a child widget by object name and reports a missing one under that name. It uses
    // EXPECT_TRUE because GoogleTest's ASSERT macros work only in functions that return void.
    template <typename T> static T *child(QObject &parent, const char *name)
    {
        T *found = parent.findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Goes through the real button, so its enabled state matters: click() does nothing on a
    // disabled button.
    static void click(ToolbarCustomizationPalette &palette, const char *name)
    {
        child<QPushButton>(palette, name)->click();
    }
    // Chooses by identifier, not by row, so the tests do not depend on the order of BASE-ITEMS. An
    // identifier that is not in the list leaves the current row as it was.
    static void selectAllowed(ToolbarCustomizationPalette &palette, const QString &identifier)
    {
        auto *list = child<ToolbarItemList>(palette, "allowedItemsList");
        for (int row = 0; row < list->count(); ++row)
            if (list->identifierAt(row) == identifier)
                list->setCurrentRow(row);
    }
    static void selectInToolbar(ToolbarCustomizationPalette &palette, int row)
    {
        child<ToolbarItemList>(palette, "toolbarItemsList")->setCurrentRow(row);
    }

    QTemporaryDir folder;
    QString path;
    // A member initialiser runs before SetUp, so setupToolbar finds no saved configuration and
    // uses DEFAULT-ITEMS. Members are destroyed in reverse order, so the window goes first, then
    // the manager, and this setting after both.
    ScopedSetting fresh { DocumentToolbar::configurationKey(ToolbarName), QVariant() };
    std::unique_ptr<DocumentToolbar> manager;
    QMainWindow window;
    QToolBar *toolbar = nullptr;
};

TEST_F(ToolbarPaletteTest, OffersTheAllowedItemsWithTheirPaletteLabelsAndImages)
{
    ToolbarCustomizationPalette palette(*manager, ToolbarName);
    auto *allowed = child<ToolbarItemList>(palette, "allowedItemsList");
    ASSERT_EQ(allowed->count(), 5);
    // In the order of BASE-ITEMS. "Print Document" is a palette label, "Copy" and "Speak" fall
    // back to their labels, the cleaner shows its token, and the space has a name of its own.
    const QStringList labels { "Print Document", "Copy", "Speak", "#MY_CLEANER", "Space" };
    for (int row = 0; row < allowed->count(); ++row)
        EXPECT_EQ(allowed->item(row)->text(), labels[row]);
    for (const QString &identifier : QStringList { ".PRINT", ".COPY", "#MY_CLEANER" })
        EXPECT_FALSE(manager->paletteIcon(identifier).isNull()) << identifier.toStdString();
    // A space has no definition and no picture, so the palette has to cope with a null icon.
    EXPECT_TRUE(manager->paletteIcon(DocumentToolbar::SpaceItem).isNull());
    EXPECT_EQ(palette.toolbarItems(), QStringList({ ".PRINT", ".ITEM_SEPARATOR", ".COPY" }));
    EXPECT_EQ(child<ToolbarItemList>(palette, "toolbarItemsList")->item(1)->text(),
        QStringLiteral("Separator"));
}

TEST_F(ToolbarPaletteTest, AddsByButtonReturnDoubleClickAndDropOnceEachButSpacesRepeat)
{
    ToolbarCustomizationPalette palette(*manager, ToolbarName);
    auto *allowed = child<ToolbarItemList>(palette, "allowedItemsList");
    auto *current = child<ToolbarItemList>(palette, "toolbarItemsList");

    // The button puts it after the toolbar's chosen item.
    selectInToolbar(palette, 0);
    // The toolbar's row 0, ".PRINT", is chosen, so ".SPEAK" goes to row 1, ahead of the separator.
    selectAllowed(palette, ".SPEAK");
    click(palette, "addItemButton");
    EXPECT_EQ(
        palette.toolbarItems(), QStringList({ ".PRINT", ".SPEAK", ".ITEM_SEPARATOR", ".COPY" }));

    // Return in the list adds and does not close the palette.
    palette.show();
    // No toolbar row is chosen again here. The cleaner still lands after ".SPEAK", which shows
    // that an added item becomes the chosen one.
    selectAllowed(palette, "#MY_CLEANER");
    allowed->setFocus();
    // In a dialog, Return normally presses the default button, which could close the palette. The
    // list has to use the key itself, hence the check that the palette is still visible.
    QTest::keyClick(allowed, Qt::Key_Return);
    EXPECT_TRUE(palette.isVisible());
    EXPECT_EQ(palette.toolbarItems(),
        QStringList({ ".PRINT", ".SPEAK", "#MY_CLEANER", ".ITEM_SEPARATOR", ".COPY" }));

    // A double-click on a space adds another space; an item already there moves instead.
    selectAllowed(palette, ".ITEM_SPACE");
    emit allowed->itemDoubleClicked(allowed->currentItem());
    // Moves the insertion point back to ".PRINT". The first space went in after the cleaner, and
    // the second goes in at row 1, so the two can be told apart by position.
    selectInToolbar(palette, 0);
    emit allowed->itemDoubleClicked(allowed->currentItem());
    EXPECT_EQ(palette.toolbarItems(),
        QStringList({ ".PRINT", ".ITEM_SPACE", ".SPEAK", "#MY_CLEANER", ".ITEM_SPACE",
            ".ITEM_SEPARATOR", ".COPY" }));

    // Dragged over: dropped before row 0; Copy moves from the end.
    selectAllowed(palette, ".COPY");
    // Calls the models directly instead of simulating a mouse drag. The caller owns the object
    // returned by mimeData, so it is held in a unique_ptr.
    std::unique_ptr<QMimeData> dragged(allowed->model()->mimeData({ allowed->currentIndex() }));
    ASSERT_TRUE(dragged->hasFormat(ToolbarItemList::MimeType));
    EXPECT_TRUE(current->model()->dropMimeData(dragged.get(), Qt::CopyAction, 0, 0, {}));
    EXPECT_EQ(palette.toolbarItems(),
        QStringList({ ".COPY", ".PRINT", ".ITEM_SPACE", ".SPEAK", "#MY_CLEANER", ".ITEM_SPACE",
            ".ITEM_SEPARATOR" }));
    // The text is a valid identifier, but the data lacks the list's own format, so the drop must
    // be refused.
    QMimeData foreign;
    foreign.setText(QStringLiteral(".PRINT"));
    EXPECT_FALSE(current->model()->dropMimeData(&foreign, Qt::CopyAction, 0, 0, {}));
}

TEST_F(ToolbarPaletteTest, RemovesMovesAndPutsBackTheDefaultSet)
{
    ToolbarCustomizationPalette palette(*manager, ToolbarName);
    auto *current = child<ToolbarItemList>(palette, "toolbarItemsList");
    auto *up = child<QPushButton>(palette, "moveItemUpButton");
    auto *down = child<QPushButton>(palette, "moveItemDownButton");

    selectInToolbar(palette, 0);
    EXPECT_FALSE(up->isEnabled());
    // The row is not chosen again between the clicks, so the choice has to move along with the
    // item: ".PRINT" goes from row 0 to 1 and then to 2.
    click(palette, "moveItemDownButton");
    click(palette, "moveItemDownButton");
    EXPECT_EQ(palette.toolbarItems(), QStringList({ ".ITEM_SEPARATOR", ".COPY", ".PRINT" }));
    EXPECT_FALSE(down->isEnabled()) << "the last item goes no further";
    // ".PRINT" is still the chosen item and goes back from row 2 to row 1, which is where Delete
    // finds it below.
    click(palette, "moveItemUpButton");
    EXPECT_EQ(palette.toolbarItems(), QStringList({ ".ITEM_SEPARATOR", ".PRINT", ".COPY" }));

    // Delete removes the chosen item; the next one is chosen.
    current->setFocus();
    QTest::keyClick(current, Qt::Key_Delete);
    EXPECT_EQ(palette.toolbarItems(), QStringList({ ".ITEM_SEPARATOR", ".COPY" }));
    // After Delete the choice is on ".COPY". The first click removes it, and the second removes
    // the separator, which has become the chosen item without any help from the test.
    click(palette, "removeItemButton");
    click(palette, "removeItemButton");
    EXPECT_TRUE(palette.toolbarItems().isEmpty());
    // With an empty list there is nothing left to remove, so the button has to be disabled.
    EXPECT_FALSE(child<QPushButton>(palette, "removeItemButton")->isEnabled());

    click(palette, "useDefaultSetButton");
    EXPECT_EQ(palette.toolbarItems(), manager->defaultItems());
}

TEST_F(ToolbarPaletteTest, OkSavesAndShowsInEveryWindowCancelChangesNothing)
{
    QMainWindow second;
    // A second window under the same toolbar name, to show that OK also reaches toolbars other
    // than the first.
    QToolBar *other = manager->setupToolbar(&second, {}, ToolbarName, true);
    {
        ToolbarCustomizationPalette palette(*manager, ToolbarName);
        click(palette, "removeItemButton");
        child<QComboBox>(palette, "displayModePopup")->setCurrentIndex(2);
        palette.reject();
    }
    EXPECT_EQ(
        manager->toolbarItems(toolbar), QStringList({ ".PRINT", ".ITEM_SEPARATOR", ".COPY" }));
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // Cancel must not write anything, not even a copy of the default configuration.
    EXPECT_FALSE(vx::UserDefaults::standard()
                     .objectForKey(DocumentToolbar::configurationKey(ToolbarName))
                     .isValid());

    {
        ToolbarCustomizationPalette palette(*manager, ToolbarName);
        // Row 1 is the separator. Once it is removed, ".COPY" is the chosen item, so the cleaner
        // is added after it and becomes the last of three.
        selectInToolbar(palette, 1);
        click(palette, "removeItemButton");
        selectAllowed(palette, "#MY_CLEANER");
        click(palette, "addItemButton");
        auto *mode = child<QComboBox>(palette, "displayModePopup");
        // The mode is looked up by its visible text, so the test does not depend on the order of
        // the entries.
        mode->setCurrentIndex(mode->findText(QStringLiteral("Icon Only")));
        child<QDialogButtonBox>(palette, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(palette.result(), QDialog::Accepted);
    }
    const QStringList expected { ".PRINT", ".COPY", "#MY_CLEANER" };
    // Both windows were open before the palette was, and both have to change without being set up
    // again.
    for (QToolBar *shown : { toolbar, other }) {
        EXPECT_EQ(manager->toolbarItems(shown), expected);
        EXPECT_EQ(shown->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
    auto *cleaner = toolbar->findChild<DocumentToolbarItem *>(QStringLiteral("#MY_CLEANER"));
    ASSERT_TRUE(cleaner);
    EXPECT_EQ(cleaner->command(), QStringLiteral("clean"));

    // A new window, and a manager started again, show the same.
    QMainWindow later;
    EXPECT_EQ(
        manager->toolbarItems(manager->setupToolbar(&later, {}, ToolbarName, true)), expected);
    // Shares only the definitions file and the saved settings with the first manager, so what it
    // shows must have been read back from them.
    DocumentToolbar restarted(path);
    QMainWindow afterRestart;
    QToolBar *again = restarted.setupToolbar(&afterRestart, {}, ToolbarName, true);
    EXPECT_EQ(restarted.toolbarItems(again), expected);
    EXPECT_EQ(again->toolButtonStyle(), Qt::ToolButtonIconOnly);
    ToolbarCustomizationPalette reopened(restarted, ToolbarName);
    EXPECT_EQ(reopened.toolbarItems(), expected);
    EXPECT_EQ(reopened.displayMode(), DocumentToolbar::IconOnly);
}

// Writes values straight to the settings, bypassing the palette, and reads them back through
// configuration(). In each case a usable configuration has to result.
TEST_F(ToolbarPaletteTest, ReadsEarlierAndDamagedSavedConfigurations)
{
    const QString key = DocumentToolbar::configurationKey(ToolbarName);
    // Earlier versions kept the bare list of items.
    vx::UserDefaults::standard().setObject(QVariantList { ".COPY", ".PRINT" }, key);
    DocumentToolbar::Configuration earlier = manager->configuration(ToolbarName);
    EXPECT_EQ(earlier.items, QStringList({ ".COPY", ".PRINT" }));
    EXPECT_EQ(earlier.displayMode, DocumentToolbar::DefaultDisplayMode);

    // A display mode out of range is the default one.
    vx::UserDefaults::standard().setObject(
        QVariantMap {
            { "TB Item Identifiers", QVariantList { ".COPY" } }, { "TB Display Mode", qint64(9) } },
        key);
    // An unusable display mode must not cost the user the items: the list saved beside it is still
    // read.
    EXPECT_EQ(manager->configuration(ToolbarName).items, QStringList { ".COPY" });
    EXPECT_EQ(manager->configuration(ToolbarName).displayMode, DocumentToolbar::DefaultDisplayMode);

    // Created before the bad value is read, so that it catches the message logged during the read.
    vx::LogCapture log;
    vx::UserDefaults::standard().setObject(QStringLiteral("garbage"), key);
    // A plain string is neither the bare list nor the map with both keys, so the default items are
    // used and the problem is logged.
    EXPECT_EQ(manager->configuration(ToolbarName).items, manager->defaultItems());
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be read")));
}

} // namespace
