#include "platform/gui/menumnemonics.h"

#include "platform/core/menutext.h"

#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vx;

namespace
{

TEST(MenuMnemonics, AFreeLetterIsMarkedWordStartsFirst)
{
    const QSet<QChar> none;
    const struct {
        QString text;
        QSet<QChar> taken;
        QString expected;
    } cases[] = {
        { QStringLiteral("Copy"), none, QStringLiteral("&Copy") },
        { QStringLiteral("Select All"), { u's' }, QStringLiteral("Select &All") },
        { QStringLiteral("Cut"), { u'c' }, QStringLiteral("C&ut") },
        // A letter after an apostrophe is inside the word.
        { QStringLiteral("Don't Go"), { u'd', u'g' }, QStringLiteral("D&on't Go") },
        // An item that has one keeps it, even when another item has the same.
        { QStringLiteral("&Paste"), { u'p' }, QStringLiteral("&Paste") },
        // A user's "&&" stays a shown "&"; the mark goes before a letter.
        { menuText(QStringLiteral("Zap & Trim")), { u'z' }, QStringLiteral("Zap && &Trim") },
        { menuText(QStringLiteral("&Me")), none, QStringLiteral("&&&Me") },
        // The key's name after the tab is not the label.
        { QStringLiteral("Go\tCtrl+K"), { u'g', u'o' }, QStringLiteral("Go\tCtrl+K") },
        // No free letter: unchanged.
        { QStringLiteral("Aa"), { u'a' }, QStringLiteral("Aa") },
        { QStringLiteral("123"), none, QStringLiteral("123") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(withMenuMnemonic(c.text, c.taken), c.expected);
    }
    EXPECT_EQ(menuMnemonic(QStringLiteral("Zap && &Trim")), u't');
    EXPECT_TRUE(menuMnemonic(QStringLiteral("Zap && Trim")).isNull());
}

// While a menu shows, each item has a mnemonic of its own; when it hides, each item has the text
// its program set again. Names for assistive tools never show the marks.
TEST(MenuMnemonics, ShownMenusGetThemAndGiveTheTextsBack)
{
    QMenuBar bar;
    giveMenuMnemonics(&bar);
    QMenu *edit = bar.addMenu(QStringLiteral("&Edit"));
    QAction *cut = edit->addAction(QStringLiteral("Cut"));
    QAction *copy = edit->addAction(QStringLiteral("Copy"));
    edit->addSeparator();
    QAction *paste = edit->addAction(QStringLiteral("&Paste"));
    QAction *user = edit->addAction(menuText(QStringLiteral("P & Q")));
    QMenu *later = edit->addMenu(QStringLiteral("Speech"));
    QAction *start = later->addAction(QStringLiteral("Start Speaking"));
    QAction *stop = later->addAction(QStringLiteral("Stop Speaking"));

    edit->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    QSet<QChar> letters;
    for (const QAction *item : { cut, copy, paste, user, later->menuAction() }) {
        const QChar letter = menuMnemonic(item->text());
        EXPECT_FALSE(letter.isNull()) << item->text().toStdString();
        letters.insert(letter);
    }
    EXPECT_EQ(letters.size(), 5);
    EXPECT_EQ(paste->text(), QStringLiteral("&Paste"));
    EXPECT_EQ(user->text(), QStringLiteral("P && &Q"));
    const QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->child(0)->text(QAccessible::Name), QStringLiteral("Cut"));

    later->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(later));
    EXPECT_NE(menuMnemonic(start->text()), menuMnemonic(stop->text()));
    EXPECT_FALSE(menuMnemonic(stop->text()).isNull());

    later->hide();
    edit->hide();
    EXPECT_EQ(cut->text(), QStringLiteral("Cut"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    EXPECT_EQ(user->text(), menuText(QStringLiteral("P & Q")));
    EXPECT_EQ(later->menuAction()->text(), QStringLiteral("Speech"));
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Speaking"));

    // A text the program sets while the menu shows is kept.
    edit->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    copy->setText(QStringLiteral("Copy Style"));
    edit->hide();
    EXPECT_EQ(copy->text(), QStringLiteral("Copy Style"));
}

} // namespace
