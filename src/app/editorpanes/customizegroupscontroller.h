#pragma once

#include "src/app/editorpanes/listeditorpanecontroller.h"

class GroupManager;
class GroupsListController;
class ClientCleanerLibrary;

// The editor's groups pane: the list of the user's groups on the left and the editor of the
// selected group's entries, with its palette of cleaners, on the right. The list pane keeps
// between 200 and 300 points, the editor at least 450; the list pane's width is remembered
// under "CustomizeGroupsListPaneWidth".
class CustomizeGroupsController : public ListEditorPaneController
{
    Q_OBJECT
public:
    static inline const QString ListPaneWidthKey = QStringLiteral("CustomizeGroupsListPaneWidth");

    // The manager and library default to the shared ones.
    explicit CustomizeGroupsController(
        const QString &nibName = QStringLiteral("CustomizeGroupsView"),
        GroupManager *manager = nullptr, ClientCleanerLibrary *library = nullptr,
        QObject *parent = nullptr);
    ~CustomizeGroupsController() override;

    GroupsListController *list() const { return m_list; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void attachListToWindow(QWidget *window) override;

private:
    GroupsListController *m_list = nullptr;
};
