#pragma once

#include "model/vxcleaner.h"
#include "model/vxsubroutine.h"
#include "src/editor/popovers/propertiespopover.h"
#include "src/editor/popovers/subroutinespopover.h"
#include "src/editor/popovers/testrunpopover.h"
#include "src/editor/steps/stepbox.h"
#include "src/editor/steps/steplistview.h"
#include "src/editor/steps/stepsourcelist.h"
#include "widgets/popover.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <set>

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;

// Edits the steps of one sub-routine of one custom cleaner: a list of step boxes on the left
// (one box per step, in the sub-routine's order) with the note of the selected step below it,
// and the step source list on the right. It keeps no copy of the steps: every edit goes at once
// into the model, and the boxes are rebuilt from the model after each structural change.
class SubroutineEditor : public QObject,
                         public StepListViewDelegate,
                         public StepBoxDelegate,
                         public StepSourceListDelegate,
                         public SubroutinesPopoverDelegate,
                         public PopoverDelegate
{
    Q_OBJECT
public:
    explicit SubroutineEditor(QObject *parent = nullptr);
    ~SubroutineEditor() override;

    QWidget *view() const { return m_view; }
    StepListView *actionContentView() const { return m_listView; }
    StepSourceList *atomSources() const { return m_atomSources; }
    QPlainTextEdit *noteField() const { return m_noteField; }
    QMenu *actionMenu() const { return m_actionMenu; }
    // The menus a window hosting the editor shows in its menu bar.
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *cleanerMenu() const { return m_cleanerMenu; }
    void installMenus(QMenuBar *menuBar);

    void attachedToWindowNotification(QWidget *window);
    void attachToCleaner(const VXCleanerPtr &cleaner);
    void attachToCleaner(const VXCleanerPtr &cleaner, const VXSubroutinePtr &subroutine);
    void makeEmpty();
    // Edits the named sub-routine and closes the sub-routine popover.
    void selectSubroutine(const QString &name) override;
    const VXCleanerPtr &cleaner() const { return m_currentCleaner; }
    const VXSubroutinePtr &subroutine() const { return m_currentSubroutine; }
    QString currentSubroutineName() const { return m_currentSubroutineName; }
    QWidget *myWindow() const { return m_myWindow; }

    // Steps. A negative index appends; an index above the number of steps is refused (logged).
    void addMultipleEntriesNoDirty(const QVariantList &steps, int index);
    void addMultipleEntries(const QVariantList &steps, int index) override;
    void addEntry(const QVariantMap &step, int index);
    void appendEntry(const QVariantMap &step) override { addEntry(step, -1); }
    void removeItems(const std::set<int> &indexes);
    void remove(StepBoxView *view) override;
    void removeAllItemsNoDirty();
    void removeAllItems();
    void tagForDeletion(const std::set<int> &indexes) override;
    void deleteTaggedEntries() override;
    void clearTag() override { m_taggedItems.clear(); }
    void synchronizeViewWithActions();

    // Queries.
    const QList<StepBox *> &actionControllerArray() const { return m_currentActionList; }
    QList<StepBoxView *> actionViewArray() const override;
    std::set<int> currentSelection() const;
    bool isSelected(const StepBox *box) const override;
    QVariantList clipRepresentation() const override;
    QStringList subroutineList() const override;
    QByteArray quicklookPreviewData() const;

    QString currentUserNote() const { return m_currentUserNote; }
    void setCurrentUserNote(const QString &note);
    bool currentUserNoteEditable() const { return m_currentUserNoteEditable; }
    StepPtr currentAtom() const { return m_currentAtom; }
    int changeCount() const { return m_changeCount; }

    // The popovers: the test run on a chosen text, the sub-routines, the cleaner's properties.
    void testCleaner();
    void editSubroutines();
    void editProperties();
    void popoverWillClose(const vx::Notification &notification) override;
    QPushButton *testCleanerButton() const { return m_testCleanerButton; }
    QPushButton *subroutineButton() const { return m_subroutineButton; }
    QPushButton *showPropertiesButton() const { return m_showPropertiesButton; }
    Popover *previewPopover() const { return m_previewPopover; }
    Popover *subroutinePopover() const { return m_subroutinePopover; }
    Popover *propertiesPopover() const { return m_propertiesPopover; }
    TestRunPopover *previewController() const { return m_previewController; }
    SubroutinesPopover *subroutinesController() const { return m_subroutinesController; }
    PropertiesPopover *propertiesController() const { return m_propertiesController; }
    QString lastPreviewSourceDocument() const { return m_lastPreviewSourceDocument; }
    void setLastPreviewSourceDocument(const QString &title) { m_lastPreviewSourceDocument = title; }

    // Commands.
    void copy() override;
    void copyTextRepresentation();
    void copyImageRepresentation();
    void cut() override;
    void deleteItem() override;
    void paste() override;
    void duplicate() override;
    void expand()
    {
        forSelectedBoxes([](StepBox *b) { b->setCollapsed(false); });
    }
    void collapse()
    {
        forSelectedBoxes([](StepBox *b) { b->setCollapsed(true); });
    }
    void enable()
    {
        forSelectedBoxes([](StepBox *b) { b->setEnabled(true); });
    }
    void disable()
    {
        forSelectedBoxes([](StepBox *b) { b->setEnabled(false); });
    }
    void expandConditional();
    void collapseConditional();
    void enableConditional();
    void disableConditional();
    void selectConditional();
    void selectAll();
    void dumpList();
    // The boxes of the conditional block that starts at the first selected box.
    QList<StepBox *> collectionConditionalSelection() const;

    // Whether a command of the context menu applies now.
    enum class Command {
        Copy,
        CopyText,
        CopyImage,
        Cut,
        Duplicate,
        Delete,
        Enable,
        Disable,
        Expand,
        Collapse,
        SelectAll,
        Paste,
        ExpandConditional,
        CollapseConditional,
        EnableConditional,
        DisableConditional,
        SelectConditional,
        Separator
    };
    bool validateCommand(Command command) const;
    // The action of a command, in every menu and with its shortcut.
    QAction *commandAction(Command command) const;
    // Enables each command's action by validateCommand().
    void updateCommandStates();
    // The commands a step box's context menu adds below its own.
    QList<QAction *> stepMenuActions() override;

    // Callbacks.
    void updateChangeCount(int kind) override { m_changeCount = kind; }
    void selectionChangedNotification(const std::set<int> &selection) override;
    void recalculateLayout() override;
    void libraryChanged();
    void subroutinesChanged();

    static inline const QString SubroutinesChangedNotification
        = QStringLiteral("CCSubroutinesChangedNotification");

signals:
    void currentUserNoteChanged(const QString &note);
    void currentUserNoteEditableChanged(bool editable);
    void subroutineListChanged();

private:
    void buildView();
    void buildMenu();
    void forSelectedBoxes(const std::function<void(StepBox *)> &apply);
    QPoint scrollPosition() const;
    void restoreScrollPosition(const QPoint &point);
    void resetSubroutineList();
    void setNoteEditable(bool editable);

    VXCleanerPtr m_currentCleaner;
    VXSubroutinePtr m_currentSubroutine;
    QString m_currentSubroutineName;
    QList<StepBox *> m_currentActionList;
    StepPtr m_currentAtom;
    QString m_currentUserNote;
    bool m_currentUserNoteEditable = false;
    QList<StepPtr> m_taggedItems;
    StepSourceList *m_atomSources = nullptr;
    int m_changeCount = 2;
    QPointer<QWidget> m_myWindow;

    QPointer<QWidget> m_view;
    StepListView *m_listView = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QPlainTextEdit *m_noteField = nullptr;
    QSplitter *m_mainSplitter = nullptr;
    QSplitter *m_notesSplitter = nullptr;
    QPushButton *m_dumpButton = nullptr;
    QPushButton *m_testCleanerButton = nullptr;
    QPushButton *m_subroutineButton = nullptr;
    QPushButton *m_showPropertiesButton = nullptr;
    Popover *m_previewPopover = nullptr;
    Popover *m_subroutinePopover = nullptr;
    Popover *m_propertiesPopover = nullptr;
    QPointer<TestRunPopover> m_previewController;
    QPointer<SubroutinesPopover> m_subroutinesController;
    PropertiesPopover *m_propertiesController = nullptr;
    QString m_lastPreviewSourceDocument;
    QMenu *m_actionMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_cleanerMenu = nullptr;
    QHash<int, QAction *> m_commandActions;
    QMetaObject::Connection m_nameConnection;
    int m_libraryObserver = -1;
    quint64 m_subroutinesObserver = 0;
};
