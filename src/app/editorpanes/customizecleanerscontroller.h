#pragma once

#include "src/app/editorpanes/listeditorpanecontroller.h"

#include <QPointer>

#include <memory>

class CleanerListController;
class CustomCleanerStore;
class UserMessageView;

// The cleaner editor's pane of custom cleaners: the cleaner list on the left, the step editor
// of the chosen cleaner on the right (or a notice while the list shows nothing), in a split
// view whose list side keeps the width the user gave it.
class CustomizeCleanersController : public ListEditorPaneController
{
    Q_OBJECT
public:
    static inline const QString ListPaneWidthKey = QStringLiteral("CustomizeCleanersListPaneWidth");

    // Over the shared custom-cleaner store unless one is given (not owned).
    explicit CustomizeCleanersController(
        const QString &nibName = QStringLiteral("CustomizeCleanersView"),
        CustomCleanerStore *manager = nullptr, QObject *parent = nullptr);
    ~CustomizeCleanersController() override;

    CleanerListController *list() const { return m_list.get(); }
    UserMessageView *noSelectionMessageView() const { return m_noSelectionMessageView; }

protected:
    QWidget *loadView() override;
    void attachListToWindow(QWidget *window) override;

private:
    CustomCleanerStore *m_manager = nullptr;
    std::unique_ptr<CleanerListController> m_list;
    UserMessageView *m_noSelectionMessageView = nullptr;
};
