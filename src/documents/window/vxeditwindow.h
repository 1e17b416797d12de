#pragma once

#include "src/documents/sidebar/vxsidebar.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QMenu;
class QProgressBar;
class TextFinderView;
class VXTextView;

// The window of text documents and of the clipboard workspace, through which the rest of the
// application finds the front window's text view, sidebar and find pane. Its owner fills the
// menus and the bars.
//
// The window's content is the editor's container (holding the text view) with, at its right
// edge, the container of the sidebar's strip and, between the two, the container of the
// sidebar's panel, 0 wide while no tab is open.
class VXEditWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit VXEditWindow(QWidget *parent = nullptr);

    VXTextView *mainTextView() const { return m_textView; }
    // Shown while a cleaner runs.
    QProgressBar *spinner() const { return m_spinner; }

    // The window's find pane, set by the owner (setupSidebar gives it the sidebar's search
    // tab); not owned.
    TextFinderView *finder() const;
    void setFinder(TextFinderView *finder);

    bool isClipboardWorkspace() const { return m_isClipboardWorkspace; }
    void setIsClipboardWorkspace(bool workspace) { m_isClipboardWorkspace = workspace; }

    // The sidebar, set by the owner (setupSidebar); not owned.
    VXSidebar *sidebar() const { return m_sidebar; }
    void setSidebar(VXSidebar *sidebar) { m_sidebar = sidebar; }

    QWidget *editorContainer() const { return m_editorContainer; }
    QWidget *sbContentsContainer() const { return m_sbContentsContainer; }
    QWidget *sbListContainer() const { return m_sbListContainer; }

    // Makes the window's sidebar for its text view, with the text-editing tabs, and puts it in
    // the containers; the sidebar lives as long as the window. No tab is open yet.
    VXSidebar *setupSidebar();
    // Menu items that toggle the sidebar's tabs (each checked while its tab is open), for the
    // tabs the sidebar has.
    void addSidebarMenuItems(QMenu *menu);

    // Asked before the window closes; answering false keeps it open.
    void setCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }

    // The edit window that is active, or null.
    static VXEditWindow *keyEditWindow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    VXTextView *m_textView;
    QProgressBar *m_spinner;
    QWidget *m_editorContainer;
    QWidget *m_sbContentsContainer;
    QWidget *m_sbListContainer;
    QPointer<VXSidebar> m_sidebar;
    QPointer<TextFinderView> m_finder;
    bool m_isClipboardWorkspace = false;
    std::function<bool()> m_closeHandler;
};
