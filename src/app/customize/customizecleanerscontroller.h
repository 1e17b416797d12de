#pragma once

#include "widgets/ceviewcontroller.h"

#include <QPointer>

#include <memory>

class BWSplitView;
class CCListController;
class CCManager;
class UserMessageView;

// The cleaner editor's pane of custom cleaners: the cleaner list on the left, the step editor
// of the chosen cleaner on the right (or a notice while the list shows nothing), in a split
// view whose list side keeps the width the user gave it.
class CustomizeCleanersController : public CEViewController
{
    Q_OBJECT
public:
    static inline const QString ListPaneWidthKey = QStringLiteral("CustomizeCleanersListPaneWidth");

    // Over the shared custom-cleaner store unless one is given (not owned).
    explicit CustomizeCleanersController(const QString &nibName = QStringLiteral("CustomizeCleanersView"),
                                         CCManager *manager = nullptr, QObject *parent = nullptr);
    ~CustomizeCleanersController() override;

    CCListController *list() const { return m_list.get(); }
    BWSplitView *splitView() const { return m_splitView; }
    QWidget *listPane() const { return m_listPane; }
    QWidget *editorPane() const { return m_editorPane; }
    UserMessageView *noSelectionMessageView() const { return m_noSelectionMessageView; }

    void switchInView() override;
    void switchOutView() override;

protected:
    QWidget *loadView() override;

private:
    CCManager *m_manager = nullptr;
    std::unique_ptr<CCListController> m_list;
    BWSplitView *m_splitView = nullptr;
    QWidget *m_listPane = nullptr;
    QWidget *m_editorPane = nullptr;
    UserMessageView *m_noSelectionMessageView = nullptr;
};
