// Shows document windows without the rest of the application: each file given opens in its
// window (a new document when none is given). With --screenshot PNG the first window is drawn
// into the picture and the program ends, which works offscreen too; --menu NAME draws that menu
// of its menu bar open in the picture; --find TEXT lists the matches in the find pane and
// selects the first under the find indicator, --regex-builder PATTERN tries a pattern in the
// builder beside the text, and --sidebar N shows the window with sidebar tab N open (-1
// closed); --customize-toolbar draws the toolbar's customisation palette instead of the window.

#include "src/documents/document/documentcontroller.h"
#include "src/documents/find/regexbuildersidebar.h"
#include "src/documents/find/textfinderpanel.h"
#include "src/documents/sidebar/vxsidebar.h"
#include "src/documents/sidebar/vxsidebarlistview.h"
#include "src/documents/sidebar/vxsidebartabitem.h"
#include "src/documents/textview/findindicator.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/documenttoolbar.h"
#include "src/documents/window/documentwindowcontroller.h"
#include "src/documents/window/toolbarcustomizationpalette.h"
#include "src/documents/window/vxeditwindow.h"

#include "src/engine/core/vxengine.h"

#include "platform/gui/windowprogram.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{

// The window as drawn, with the named menu of its menu bar drawn open below its title.
QImage windowPicture(QMainWindow *window, const QString &menuName)
{
    QImage picture = window->grab().toImage();
    QMenuBar *bar = window->menuBar();
    QMenu *menu = menuName.isEmpty() ? nullptr : bar->findChild<QMenu *>(menuName);
    if (!menu)
        return picture;
    emit menu->aboutToShow();
    menu->ensurePolished();
    menu->adjustSize();
    const QImage open = menu->grab().toImage();
    const QRect title = bar->actionGeometry(menu->menuAction());
    const QPoint at = bar->mapTo(window, title.bottomLeft());
    QImage combined(picture.width(), std::max(picture.height(), at.y() + open.height()),
        QImage::Format_ARGB32_Premultiplied);
    combined.fill(Qt::transparent);
    QPainter painter(&combined);
    painter.drawImage(0, 0, picture);
    painter.drawImage(at, open);
    painter.setPen(window->palette().color(QPalette::Mid));
    painter.drawRect(QRect(at, open.size()).adjusted(0, 0, -1, -1));
    return combined;
}

// Opens a sidebar tab at once, as a picture taken right away must show it.
void openSidebarTab(VXEditWindow *window, int index)
{
    VXSidebar *sidebar = window->sidebar();
    sidebar->setUseAnimation(false);
    sidebar->openTabAtIndex(index);
    sidebar->setUseAnimation(true);
}

void showFindResults(VXEditWindow *window, const QString &text)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    window->resize(720, 600);
    openSidebarTab(window, 1);
    NewTextFinderProxy::shared().showFindInterface();
    TextFinderView *finder = window->finder();
    finder->setFindString(text);
    finder->setHighlightResultsInTarget(true);
    finder->findAll();
}

void showRegexBuilder(VXEditWindow *window, const QString &pattern)
{
    window->resize(960, 520);
    openSidebarTab(window, 2);
    VXSidebarTabItem *tab
        = window->sidebar()->listView()->tabItemWithIdentifier(QStringLiteral("regex_builder"));
    auto *builder = qobject_cast<RegexBuilderSidebar *>(tab ? tab->object() : nullptr);
    if (!builder)
        return;
    builder->setFindString(pattern);
    builder->findAll();
}

} // namespace

int main(int argc, char **argv)
{
    vx::WindowProgram program(argc, argv, QStringLiteral("vxdocumentwindow"),
        QStringLiteral("Draw the first window into a PNG file and quit."));
    QCommandLineParser &parser = program.parser;
    const QCommandLineOption openMenu(QStringLiteral("menu"),
        QStringLiteral("With --screenshot: show this menu (by object name) open."),
        QStringLiteral("name"));
    parser.addOption(openMenu);
    const QCommandLineOption find(QStringLiteral("find"),
        QStringLiteral("Open the find pane and list every match of this text."),
        QStringLiteral("text"));
    parser.addOption(find);
    const QCommandLineOption regexBuilder(QStringLiteral("regex-builder"),
        QStringLiteral("Try this regular expression in a builder beside the text."),
        QStringLiteral("pattern"));
    parser.addOption(regexBuilder);
    const QCommandLineOption sidebarTab(QStringLiteral("sidebar"),
        QStringLiteral("Open this sidebar tab of the first window (-1: none)."),
        QStringLiteral("index"));
    parser.addOption(sidebarTab);
    const QCommandLineOption customizeToolbar(QStringLiteral("customize-toolbar"),
        QStringLiteral("Show the toolbar's customisation palette of the first window."));
    parser.addOption(customizeToolbar);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Documents to open."));
    program.process();

    VXEngine::sharedInstance().startupEngine();
    DocumentController &controller = DocumentController::sharedDocumentController();
    Document *first = nullptr;
    for (const QString &path : parser.positionalArguments()) {
        vx::Error error;
        Document *document = controller.openDocumentWithContentsOfFile(path, true, &error);
        if (!document) {
            std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
            continue;
        }
        if (!first)
            first = document;
    }
    if (!first && parser.positionalArguments().isEmpty())
        first = controller.newDocument();
    if (!first)
        return 1;
    DocumentWindowController *shown = controller.windowControllerFor(first);
    if (parser.isSet(find))
        showFindResults(shown->window(), parser.value(find));
    if (parser.isSet(regexBuilder))
        showRegexBuilder(shown->window(), parser.value(regexBuilder));
    if (parser.isSet(sidebarTab)) {
        VXSidebar *sidebar = shown->window()->sidebar();
        const int index = parser.value(sidebarTab).toInt();
        if (index >= sidebar->tabCount()) {
            std::fprintf(stderr, "The sidebar has no tab %d.\n", index);
            return 1;
        }
        sidebar->setUseAnimation(false);
        if (index < 0)
            sidebar->toggleTabAtIndex(-1);
        else
            sidebar->openTabAtIndex(index);
        sidebar->setUseAnimation(true);
    }
    std::unique_ptr<ToolbarCustomizationPalette> palette;
    if (parser.isSet(customizeToolbar)) {
        shown->showWindow();
        QToolBar *toolbar = DocumentToolbar::shared().toolbarInWindow(shown->window());
        palette = std::make_unique<ToolbarCustomizationPalette>(
            DocumentToolbar::shared(), toolbar->objectName(), shown->window());
        palette->show();
    }
    if (program.takesPicture()) {
        QTimer::singleShot(0, &program.application, [&] {
            // The underlines of misspelled words come when idle; the picture shows them now.
            shown->window()->mainTextView()->checkSpellingOfVisibleText();
            // A match just found is drawn with its indicator as it stands after the pop.
            QVariantAnimation &indicator
                = shown->window()->mainTextView()->findIndicator()->animation();
            if (indicator.state() == QAbstractAnimation::Running) {
                indicator.pause();
                indicator.setCurrentTime(FindIndicator::PopDuration);
            }
            program.exitWithPicture(palette
                    ? palette->grab().toImage()
                    : windowPicture(shown->window(), parser.value(openMenu)));
        });
    }
    return program.application.exec();
}
