/*
 * Drives the sidebar of a document window through its public calls, mouse clicks and menu items,
 * and checks the open tab, the button states and the widths of editor and panel. The fixture asks
 * a bare window for its sidebar and appends two recording controllers, so indices 0 to 2 are the
 * window's own tabs and 3 and 4 the recorders. Animated changes are jumped to their end, or
 * avoided with the calls that skip animation, before final sizes are read. Further tests without
 * the fixture look at part colours, a window opened through the document controller, and the
 * drop-down button.
 */
#include "documents_test_support.h"
#include "documentwindows.h"

#include "src/documents/document/document.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/find/textfinderpanel.h"
#include "src/documents/palette/cleanerpalette.h"
#include "src/documents/sidebar/dropdownbutton.h"
#include "src/documents/sidebar/sidebartabitemprotocol.h"
#include "src/documents/sidebar/vxsidebar.h"
#include "src/documents/sidebar/vxsidebarlistview.h"
#include "src/documents/sidebar/vxsidebartabitem.h"
#include "src/documents/sidebar/vxsidebarwidgets.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"

#include "platform/core/log.h"

#include <QApplication>
#include <QDockWidget>
#include <QGraphicsEffect>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace vxsidebar_cases
{

namespace
{

    using namespace documents_test;

    // A tab's controller that records what the sidebar tells it; its view asks for 180 points.
    class RecordingTab : public QObject, public SidebarTabItemProtocol
    {
        Q_OBJECT
    public:
        // The view starts without a parent and owns the line edit, so deleting the view also takes
        // the field with it.
        RecordingTab()
            : m_view(new QWidget)
        {
            // The width of 180 is what the panel is later expected to take when this tab opens.
            m_view->resize(180, 300);
            m_field = new QLineEdit(m_view);
        }
        // The view may already have gone with a widget that adopted it. The QPointer is then null
        // and the delete does nothing, which avoids deleting it twice.
        ~RecordingTab() override { delete m_view.data(); }
        QWidget *view() override { return m_view; }
        void setAssociatedTextView(QObject *textView) override { associated = textView; }
        void tabItemDidActivate() override { events.append(QStringLiteral("activate")); }
        void tabItemDidDeactivate() override { events.append(QStringLiteral("deactivate")); }
        // Ignores the flag and moves the focus to its own field, so a test can tell from the focus
        // which tab received the request.
        bool setFocusOnSearch(bool) override
        {
            m_field->setFocus();
            return true;
        }
        QLineEdit *field() const { return m_field; }

        // Becomes null by itself when the object dies. One test hands over a local object that is
        // destroyed before the fixture's window is.
        QPointer<QObject> associated;
        // The calls in order of arrival. Tests compare the full list, so a repeated or missing
        // notification fails as well.
        QStringList events;

    private:
        QPointer<QWidget> m_view;
        QLineEdit *m_field;
    };

    // A shown document window with its real tabs (cleaner list, search, regular-expression builder)
    // and two recording tabs after them, 3 and 4.
    class VXSidebarTest : public ::testing::Test
    {
    protected:
        // The recorders go in after the window has made its own tabs, which gives them indices 3
        // and 4. The window is shown and made active at the end because hasFocus() answers true
        // only inside the active window.
        void SetUp() override
        {
            window = std::make_unique<VXEditWindow>();
            window->resize(700, 400);
            sidebar = window->setupSidebar();
            first = new RecordingTab;
            second = new RecordingTab;
            sidebar->addTab(QStringLiteral("one"), QStringLiteral("sb_search"), first);
            sidebar->addTab(QStringLiteral("two"), QStringLiteral("sb_beaker"), second);
            window->show();
            QApplication::setActiveWindow(window.get());
        }

        int editorWidth() const { return window->editorContainer()->width(); }
        int contentWidth() const { return window->centralWidget()->width(); }
        QRect panel() const { return window->sbContentsContainer()->geometry(); }
        // Gives one flag per button in strip order. Comparing the full list proves both that the
        // open tab's button is down and that no other is.
        QList<bool> buttonStates() const
        {
            QList<bool> states;
            for (VXSidebarButton *button : sidebar->listView()->buttons())
                states.append(button->isChecked());
            return states;
        }
        // Jumps to the last moment instead of waiting: a running forward animation that reaches
        // its total duration stops and emits finished. A failed assertion leaves this helper
        // alone, not the test that called it.
        static void finish(QAbstractAnimation *animation)
        {
            ASSERT_TRUE(animation);
            animation->setCurrentTime(animation->totalDuration());
        }

        std::unique_ptr<VXEditWindow> window;
        VXSidebar *sidebar = nullptr;
        RecordingTab *first = nullptr;
        RecordingTab *second = nullptr;
    };

    // Follows the widths through opening, growing the window and closing by a click. Editor, panel
    // and strip lie side by side and together fill the content width.
    TEST_F(VXSidebarTest, ClickingTheOpenTabsButtonClosesItAndTheTextViewGetsTheFocus)
    {
        const int strip = VXSidebarListView::StripWidth;
        // An index of -1 stands for no open tab. The strip keeps its width even then, so the
        // editor gets the content width less the strip.
        EXPECT_EQ(sidebar->currentTabIndex(), -1);
        EXPECT_EQ(editorWidth(), contentWidth() - strip);
        EXPECT_EQ(panel().width(), 0);

        sidebar->openTabAtIndexWithNoAnimation(0);
        QWidget *list = sidebar->cleanerList()->view();
        EXPECT_EQ(panel().width(), list->width());
        EXPECT_EQ(editorWidth(), contentWidth() - strip - list->width());
        // The panel begins where the editor ends, so neither covers the other.
        EXPECT_EQ(panel().x(), editorWidth());
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(buttonStates(), (QList<bool> { true, false, false, false, false }));

        // A window that grows gives the editor the room; the panel stays beside the strip.
        window->resize(900, 400);
        EXPECT_EQ(panel().width(), list->width());
        EXPECT_EQ(panel().x() + panel().width(), contentWidth() - strip);

        // The focus is first put inside the panel. Otherwise the last check could pass without the
        // closing having moved it.
        sidebar->cleanerList()->searchField()->setFocus();
        QTest::mouseClick(sidebar->listView()->buttons()[0], Qt::LeftButton);
        // The index and the buttons change at once, while the widths are read only after the
        // animation has been brought to its end.
        EXPECT_EQ(sidebar->currentTabIndex(), -1);
        EXPECT_EQ(buttonStates(), (QList<bool> { false, false, false, false, false }));
        finish(sidebar->resizeAnimation());
        EXPECT_EQ(panel().width(), 0);
        EXPECT_EQ(editorWidth(), contentWidth() - strip);
        EXPECT_TRUE(window->mainTextView()->hasFocus());
    }

    // Opening a tab that is open changes nothing, while toggling it closes the sidebar. Toggling a
    // different tab switches to it.
    TEST_F(VXSidebarTest, OpenKeepsTheOpenTabWhileToggleClosesIt)
    {
        sidebar->openTabAtIndexWithNoAnimation(3);
        sidebar->openTabAtIndex(3);
        EXPECT_EQ(sidebar->currentTabIndex(), 3);
        EXPECT_EQ(buttonStates(), (QList<bool> { false, false, false, true, false }));

        // Without animation the panel has its final width when the call returns, so it can be read
        // right after the toggle below.
        sidebar->setUseAnimation(false);
        sidebar->toggleTabAtIndex(4);
        EXPECT_EQ(sidebar->currentTabIndex(), 4);
        EXPECT_EQ(buttonStates(), (QList<bool> { false, false, false, false, true }));
        sidebar->toggleTabAtIndex(4);
        EXPECT_EQ(sidebar->currentTabIndex(), -1);
        EXPECT_EQ(panel().width(), 0);
        // One activation and one deactivation: opening tab 3 a second time did not activate it
        // again, and the switch to tab 4 told it that it was left.
        EXPECT_EQ(first->events,
            (QStringList { QStringLiteral("activate"), QStringLiteral("deactivate") }));
        // A closed sidebar still knows its last tab, which is told it is left once more.
        EXPECT_EQ(second->events,
            (QStringList { QStringLiteral("activate"), QStringLiteral("deactivate") }));
    }

    // Checks the state during the fade, after it, and after a switch without one.
    TEST_F(VXSidebarTest, SwitchingTabsCrossFadesUnlessAnimationIsOff)
    {
        // Tab 0 is opened first so that the next call has a view to fade from.
        sidebar->openTabAtIndexWithNoAnimation(0);
        QWidget *list = sidebar->cleanerList()->view();
        QWidget *search = sidebar->finder();
        ASSERT_TRUE(search);
        sidebar->openTabAtIndex(1);
        QAbstractAnimation *fade = sidebar->crossFadeAnimation();
        ASSERT_TRUE(fade);
        EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
        EXPECT_EQ(fade->totalDuration(), 200);
        // During the fade both views are shown; the old one is hidden when it ends.
        EXPECT_TRUE(list->isVisible());
        EXPECT_TRUE(search->isVisible());
        finish(fade);
        EXPECT_FALSE(list->isVisible());
        EXPECT_TRUE(search->isVisible());
        // The effects used for fading must be gone afterwards, so that neither view goes on being
        // painted through one.
        EXPECT_FALSE(list->graphicsEffect());
        EXPECT_FALSE(search->graphicsEffect());

        // Only this call skips the fade. The general setting is still on, as the last check of
        // this test shows.
        sidebar->openTabAtIndexWithNoAnimation(3);
        EXPECT_FALSE(search->isVisible());
        EXPECT_TRUE(first->view()->isVisible());
        EXPECT_FALSE(first->view()->graphicsEffect());
        // The panel takes the new tab's width at once.
        EXPECT_EQ(panel().width(), 180);
        EXPECT_TRUE(sidebar->useAnimation());
    }

    // Five tabs have the indices 0 to 4, so 5 is the first one past the end. The value -1 is not
    // among the cases because it stands for no open tab.
    TEST_F(VXSidebarTest, IndicesOutsideTheTabsAreIgnored)
    {
        sidebar->openTabAtIndexWithNoAnimation(3);
        for (int index : { 5, 99, -2 }) {
            sidebar->toggleTabAtIndex(index);
            sidebar->openTabAtIndex(index);
            sidebar->openTabAtIndexWithNoAnimation(index);
            // The strip is also called directly, since it has to refuse a bad index itself and not
            // rely on the sidebar.
            sidebar->listView()->setSelectedIndex(index);
            EXPECT_EQ(sidebar->currentTabIndex(), 3) << index;
        }
        EXPECT_EQ(buttonStates(), (QList<bool> { false, false, false, true, false }));
        EXPECT_TRUE(first->view()->isVisible());
    }

    // Checks places and then pixels, at one and at two device pixels per point, where a line could
    // blur or come out too thin.
    TEST_F(VXSidebarTest, ButtonsStandInAColumnAndOnlyTheOpenOneHasAFrame)
    {
        const QList<VXSidebarButton *> &buttons = sidebar->listView()->buttons();
        // An assertion, because the lines below index the list.
        ASSERT_EQ(buttons.size(), 5);
        // The buttons follow at steps of 35 points: 20 + 2 * 35 = 90 for the third, with a height
        // of 33 and so a gap of 2. The left edge at -2 puts two points of the button outside the
        // strip.
        EXPECT_EQ(buttons[2]->geometry(), QRect(-2, 90, 40, 33));
        EXPECT_EQ(buttons[0]->geometry(), QRect(-2, 20, 40, 33));
        sidebar->openTabAtIndexWithNoAnimation(1);
        for (qreal ratio : { 1.0, 2.0 }) {
            // Renders a widget into an image of its size times the ratio, so 40 by 33 points
            // become 80 by 66 pixels at 2x. The background flag is left out, so whatever the
            // widget does not paint keeps the white fill.
            auto draw = [ratio](QWidget *button) {
                QImage image(
                    (QSizeF(button->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                // Must be set before rendering, so that the painter works in points and scales to
                // the larger image.
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::white);
                button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                return image;
            };
            const QImage open = draw(buttons[1]);
            const QImage closed = draw(buttons[0]);
            // The middle row, 16 at 1x and 33 at 2x, stays clear of the frame's upper and lower
            // edges.
            const int y = open.height() / 2;
            // A one-point line on whole device pixels: one pixel wide at 1x, two at 2x.
            for (int x = 0; x < int(ratio); ++x)
                EXPECT_EQ(QColor(open.pixel(x, y)), QColor(0x88, 0x88, 0x88)) << ratio << " " << x;
            // The first pixel inside the line already has the button's fill, so the line has not
            // spread.
            EXPECT_EQ(QColor(open.pixel(int(ratio), y)), QColor(0xf0, 0xf0, 0xf0)) << ratio;
            EXPECT_EQ(
                QColor(open.pixel(open.width() / 2, 3 * int(ratio))), QColor(0xf0, 0xf0, 0xf0))
                << ratio;
            // A closed button leaves the white fill at its left edge, so it draws no frame there.
            EXPECT_EQ(QColor(closed.pixel(0, y)), QColor(Qt::white)) << ratio;

            // The strip: a grey edge on the left, then a flat light background.
            const QImage strip = draw(sidebar->listView());
            // Row 5 lies above the first button, which begins at 20 points, so the strip's own
            // painting is seen.
            EXPECT_EQ(QColor(strip.pixel(0, 5)), QColor(0x88, 0x88, 0x88)) << ratio;
            EXPECT_EQ(QColor(strip.pixel(int(ratio), 5)), QColor(0xee, 0xee, 0xee)) << ratio;
            EXPECT_EQ(QColor(strip.pixel(strip.width() - 1, 5)), QColor(0xee, 0xee, 0xee)) << ratio;
        }
    }

    // A new text view has to reach tabs that are not open, whereas a request for the search focus
    // goes to the open tab.
    TEST_F(VXSidebarTest, TabsFollowTheTextViewAndTheSearchRequest)
    {
        // The recorder was added after the sidebar had been set up and still holds the window's
        // text view.
        EXPECT_EQ(first->associated, window->mainTextView());
        EXPECT_EQ(sidebar->cleanerList()->associatedTextView(), window->mainTextView());
        // The interface takes a plain QObject, so a bare one is enough to recognise.
        QObject other;
        sidebar->setAssociatedTextView(&other);
        EXPECT_EQ(second->associated, &other);
        EXPECT_EQ(sidebar->cleanerList()->associatedTextView(), &other);

        sidebar->openTabAtIndexWithNoAnimation(4);
        sidebar->setFocusOnSearch(true);
        EXPECT_TRUE(second->field()->hasFocus());
        sidebar->openTabAtIndexWithNoAnimation(0);
        sidebar->setFocusOnSearch(true);
        EXPECT_TRUE(sidebar->cleanerList()->searchField()->hasFocus());
    }

    // The items work by toggling, so triggering the same one twice opens and then closes its tab.
    TEST_F(VXSidebarTest, MenuItemsToggleTheirTabsAndShowWhichIsOpen)
    {
        QMenu menu;
        window->addSidebarMenuItems(&menu);
        const QList<QAction *> items = menu.actions();
        // The two added tabs get no item; the three belong to the window's own tabs.
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0]->objectName(), QStringLiteral("toggleCleanerList"));
        EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1));
        sidebar->setUseAnimation(false);
        items[1]->trigger();
        EXPECT_EQ(sidebar->currentTabIndex(), 1);
        // The menu is not shown here, so the signal is sent by hand. The check marks are brought
        // up to date in answer to it.
        emit menu.aboutToShow();
        EXPECT_EQ(
            (QList<bool> { items[0]->isChecked(), items[1]->isChecked(), items[2]->isChecked() }),
            (QList<bool> { false, true, false }));
        items[1]->trigger();
        EXPECT_EQ(sidebar->currentTabIndex(), -1);
    }

    TEST(VXSidebar, PartColoursAndUnknownParts)
    {
        VXSidebar sidebar;
        EXPECT_EQ(
            sidebar.colorForPart(QStringLiteral("sidebarButtonEdge")), QColor(0x88, 0x88, 0x88));
        // The capture has to exist before the call whose message it should hold.
        vx::LogCapture log;
        // An unknown part gives the word "error" in place of a colour and leaves a log message
        // that names the part.
        EXPECT_EQ(
            sidebar.hexColorStringForPart(QStringLiteral("nowhere")), QStringLiteral("error"));
        EXPECT_TRUE(log.contains(QStringLiteral("cannot match color to partName:nowhere")));
    }

    // Unlike the fixture's window, which starts with no open tab, a window made through the
    // document controller starts with the cleaner list open.
    TEST(VXSidebarDocument, ADocumentWindowOpensOnItsCleanerListWhichCleansItsText)
    {
        Document *document = DocumentController::sharedDocumentController().newDocument();
        ASSERT_TRUE(document);
        VXSidebar *sidebar = windowOf(document)->sidebar();
        ASSERT_TRUE(sidebar);
        EXPECT_EQ(sidebar->currentTabIndex(), 0);
        VXTextView *view = document->textView();
        view->setPlainText(QStringLiteral("shout"));
        view->selectAll();
        // Choosing a token runs it on the selected text straight away.
        sidebar->cleanerList()->selectToken(QStringLiteral("#CONVERT_TO_UPPERCASE"));
        EXPECT_EQ(view->toPlainText(), QStringLiteral("SHOUT"));

        // The window's finder is the sidebar's search tab, which the Find command opens.
        VXEditWindow *window = windowOf(document);
        EXPECT_EQ(window->finder(), sidebar->finder());
        EXPECT_FALSE(window->findChild<QDockWidget *>());
        // Shown and made active first, or the focus check on the find field below could not
        // succeed.
        window->show();
        QApplication::setActiveWindow(window);
        NewTextFinderProxy::shared().showFindInterface();
        EXPECT_EQ(sidebar->currentTabIndex(), 1);
        EXPECT_TRUE(sidebar->finder()->findField()->hasFocus());
        // The cleansing changed the text, so the modified mark is cleared before close() is
        // expected to succeed.
        document->textStorage()->setModified(false);
        EXPECT_TRUE(windowOf(document)->close());
    }

} // namespace

namespace
{

    // In menu mode the press alone does the work and no click follows. With the mode off, the same
    // button acts as a plain push button.
    TEST(DropDownButton, PressOpensTheMenuBelowInMenuModeAndClicksOtherwise)
    {
        QWidget window;
        window.resize(200, 100);
        DropDownButton button(&window);
        button.setGeometry(10, 10, 80, 24);
        QMenu menu;
        menu.addAction(QStringLiteral("One"));
        int refreshed = 0;
        // Counts the refresh signal, to show that one press opens the menu once.
        QObject::connect(&menu, &QMenu::aboutToShow, [&refreshed] { ++refreshed; });
        window.show();

        button.setDropDownMenu(&menu);
        // Setting a menu is enough to turn menu mode on.
        EXPECT_TRUE(button.usesMenu());
        QSignalSpy clicks(&button, &QPushButton::clicked);
        // A press without a release, because the menu has to be up while the mouse button is still
        // down.
        QTest::mousePress(&button, Qt::LeftButton);
        EXPECT_TRUE(menu.isVisible());
        EXPECT_EQ(refreshed, 1);
        // The menu's top must not lie above the button's lower edge, compared in screen
        // coordinates. A position further down is accepted, since the style may add a gap.
        EXPECT_GE(menu.pos().y(), button.mapToGlobal(QPoint(0, button.height())).y());
        menu.hide();
        // The release that ends the press must not count as a click once the menu has been used.
        QTest::mouseRelease(&button, Qt::LeftButton);
        EXPECT_EQ(clicks.count(), 0);

        // The menu stays set; the mode alone decides what the next click does.
        button.setUsesMenu(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_FALSE(menu.isVisible());
        EXPECT_EQ(clicks.count(), 1);
    }

} // namespace

} // namespace vxsidebar_cases

#include "vxsidebar_test.moc"
