#pragma once

#include "widgets/panecontroller.h"

class CollapsibleSplitView;

// A pane of the cleaner editor that shows a list on the left and the editor of its selection
// on the right, in a split view: the list side keeps between 200 and 300 points and the width
// the user gave it (remembered under its own key), the editor side a minimum of its own.
class ListEditorPaneController : public PaneController
{
    Q_OBJECT
public:
    CollapsibleSplitView *splitView() const { return m_splitView; }
    QWidget *listPane() const { return m_listPane; }
    QWidget *editorPane() const { return m_editorPane; }

    // Attaches the list to the pane's window and restores the list's width when it is above
    // the smallest the divider allows.
    void switchInView() override;
    // Remembers the list's width.
    void switchOutView() override;

protected:
    ListEditorPaneController(
        const QString &nibName, QString listWidthKey, qreal editorMinimum, QObject *parent);

    // The split view with its two empty panes, not yet in a view.
    CollapsibleSplitView *makeSplitView();
    virtual void attachListToWindow(QWidget *window) = 0;

private:
    const QString m_listWidthKey;
    const qreal m_editorMinimum;
    CollapsibleSplitView *m_splitView = nullptr;
    QWidget *m_listPane = nullptr;
    QWidget *m_editorPane = nullptr;
};
