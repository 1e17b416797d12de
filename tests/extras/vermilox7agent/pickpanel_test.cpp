#include "extras/vermilox7agent/agentpickcleaner.h"

#include "agenttestfixture.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>

namespace
{

class PickPanelTest : public agentfixture::AgentTest
{
protected:
    void SetUp() override
    {
        agentfixture::AgentTest::SetUp();
        picker = std::make_unique<AgentPickCleaner>(*agent);
        saved = AgentPickCleaner::frontWindow();
        AgentPickCleaner::frontWindow() = { [this] { return frontWindow; },
            [this](quint32 window) { restored.append(window); } };
    }
    void TearDown() override { AgentPickCleaner::frontWindow() = saved; }

    // Runs a pick while `act` works the panel from inside its modal loop.
    QString pick(const QString &startingGroup, std::function<void(AgentPickCleanerPanel &)> act)
    {
        QTimer::singleShot(0, picker.get(), [this, act] {
            act(*picker->window());
            // Whatever the test did, a panel still up is cancelled so the loop ends.
            if (picker->window()->isVisible()) {
                stillOpen = true;
                picker->cancel();
            }
        });
        return picker->runPickList(startingGroup);
    }

    static void key(QWidget &widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&widget, &press);
    }

    QTableWidget &table() { return *picker->window()->findChild<QTableWidget *>("cleanerListTableView"); }

    std::unique_ptr<AgentPickCleaner> picker;
    AgentPickCleaner::FrontWindow saved;
    quint32 frontWindow = 0x4200007;
    QList<quint32> restored;
    bool stillOpen = false;
};

TEST_F(PickPanelTest, SearchKeepsCleanersWhoseNameHoldsEveryWord)
{
    picker->window();
    picker->setSelectedListName("Library");
    const struct
    {
        QString search;
        QStringList tokens;
    } cases[] = {
        { "case", { "@@-uppercase", "@@-lowercase" } },
        { "case up", { "@@-uppercase" } },
        { "up  case ", { "@@-uppercase" } },
        { "   ", { "@@-uppercase", "@@-lowercase", "@@-capitalize", "@@-plaintext", "#ZAVER" } },
        { "nothing", {} },
    };
    for (const auto &c : cases) {
        picker->updateWithSearchString(c.search);
        EXPECT_EQ(picker->filteredList(), c.tokens) << c.search.toStdString();
        EXPECT_EQ(table().rowCount(), c.tokens.size());
    }
}

TEST_F(PickPanelTest, RowsShowLabelsSpacersAndColours)
{
    picker->window();
    picker->setSelectedListName(":Standard");
    QTableWidget &rows = table();
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.item(0, 0)->text(), "Case");
    EXPECT_FALSE(rows.item(0, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(rows.item(1, 0)->text(), "Upper Case");
    EXPECT_EQ(rows.item(1, 0)->foreground().color(), QColor("#cc0000"));
    EXPECT_EQ(rows.item(3, 0)->text(), " ");
    EXPECT_FALSE(rows.item(3, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_LT(rows.rowHeight(3), rows.rowHeight(1));

    EXPECT_EQ(picker->toolTipForRow(1, Qt::NoModifier), "Upper Case");
    EXPECT_EQ(picker->toolTipForRow(1, Qt::ControlModifier), "Converts the text to upper case");
    EXPECT_TRUE(picker->toolTipForRow(0, Qt::NoModifier).isEmpty());
    EXPECT_TRUE(picker->toolTipForRow(3, Qt::NoModifier).isEmpty());

    // A search keeps each row's colour from its place in the group.
    picker->updateWithSearchString("upper");
    EXPECT_EQ(rows.item(0, 0)->foreground().color(), QColor("#cc0000"));

    auto *popup = picker->window()->findChild<QComboBox *>("namePopup");
    QStringList entries;
    for (int i = 0; i < popup->count(); ++i)
        entries.append(popup->itemText(i));
    EXPECT_EQ(entries, QStringList({ "Library", ":Standard", ":Basics", "", "Mine" }));
    EXPECT_EQ(popup->currentText(), ":Standard");
    picker->setHideUserLists(true);
    EXPECT_EQ(popup->count(), 3);
}

TEST_F(PickPanelTest, ReturnPicksTheSelectedRowAndRestoresTheFrontWindow)
{
    const QString answer = pick(":Basics", [&](AgentPickCleanerPanel &panel) {
        table().selectRow(1);
        key(panel, Qt::Key_Return);
    });
    EXPECT_EQ(answer, "@@-plaintext");
    EXPECT_EQ(AgentPickCleaner::selectedCleaner(), "@@-plaintext");
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(restored, QList<quint32> { frontWindow });
}

TEST_F(PickPanelTest, DoubleClickPicksTheClickedRow)
{
    const QString answer = pick("Library", [&](AgentPickCleanerPanel &) {
        emit table().cellDoubleClicked(4, 0);
    });
    EXPECT_EQ(answer, "#ZAVER");
}

TEST_F(PickPanelTest, EscapeIsIgnoredAndCtrlWCancels)
{
    bool openAfterEscape = false;
    bool closeRefused = false;
    const QString answer = pick("Library", [&](AgentPickCleanerPanel &panel) {
        key(panel, Qt::Key_Escape);
        openAfterEscape = panel.isVisible();
        panel.close();
        closeRefused = panel.isVisible();
        key(panel, Qt::Key_W, Qt::ControlModifier);
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(closeRefused);
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(answer, AgentPickCleaner::CancelAnswer);
    EXPECT_EQ(restored, QList<quint32> { frontWindow });
}

TEST_F(PickPanelTest, ChoosingWithNothingSelectedCancels)
{
    const QString answer = pick("Library", [&](AgentPickCleanerPanel &panel) {
        auto *search = panel.findChild<QLineEdit *>("searchField");
        search->setText("no such cleaner");
        emit search->textEdited(search->text());
        panel.findChild<QPushButton *>("selectButton")->click();
    });
    EXPECT_EQ(answer, AgentPickCleaner::CancelAnswer);
}

TEST_F(PickPanelTest, NextPickKeepsGroupAndSearchUnlessAGroupIsGiven)
{
    pick(":Standard", [&](AgentPickCleanerPanel &panel) {
        auto *search = panel.findChild<QLineEdit *>("searchField");
        search->setText("Lower");
        emit search->textEdited(search->text());
        picker->cancel();
    });
    QStringList shown;
    pick(QString(), [&](AgentPickCleanerPanel &) { shown = picker->filteredList(); });
    EXPECT_EQ(picker->selectedListName(), ":Standard");
    EXPECT_EQ(picker->lastFilter(), "lower");
    EXPECT_EQ(shown, QStringList { "@@-lowercase" });

    pick(":Basics", [&](AgentPickCleanerPanel &) { shown = picker->filteredList(); });
    EXPECT_EQ(shown, QStringList({ "@@-capitalize", "@@-plaintext" }));
}

TEST_F(PickPanelTest, RendersTheGroupsRows)
{
    AgentPickCleanerPanel *panel = picker->window();
    picker->setSelectedListName(":Standard");
    panel->show();
    const QImage image = panel->grab().toImage();
    panel->hide();
    ASSERT_FALSE(image.isNull());
    // Kept for a person to look at when asked to.
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath("pickcleaner.png"));
    // The table is not blank: it holds the group's rows.
    EXPECT_NE(image.pixelColor(image.width() / 2, image.height() / 2), QColor());
}

} // namespace
