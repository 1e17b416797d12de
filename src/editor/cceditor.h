/*
 * Gives the list view, the step boxes and the source list one object to call back into, with the
 * attached cleaner and sub-routine as the state they share. Attaching sets that pair; the step
 * methods then work on it, taking steps as variant maps and places as indexes. Commands such as
 * expand and disable act on the selected boxes instead. Changes to the note, its editability and
 * the list of sub-routines go out as signals.
 */
#pragma once

#include "model/vxcleaner.h"
#include "model/vxsubroutine.h"
#include "src/editor/ccactionatomsourcelist.h"
#include "src/editor/ccactionlistview.h"
#include "src/editor/vxcleaneractioncontainer.h"

#include <QObject>
#include <QPointer>

#include <set>

// Forward declarations are enough because this header uses these types through pointers; a file
// that calls their members includes the Qt header itself.
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;

// Edits the steps of one sub-routine of one custom cleaner: a list of step boxes on the left
// (one box per step, in the sub-routine's order) with the note of the selected step below it,
// and the step source list on the right. It keeps no copy of the steps: every edit goes at once
// into the model, and the boxes are rebuilt from the model after each structural change.
class CCEditor : public QObject,
                 public VXCleanerActionListViewDelegate,
                 public VXCleanerActionContainerDelegate,
                 public CCActionAtomSourceListDelegate
{
    Q_OBJECT
public:
    explicit CCEditor(QObject *parent = nullptr);
    ~CCEditor() override;

    // Null once the widget has been destroyed, since m_view is a QPointer. The getters below
    // return plain pointers, which do not reset themselves.
    QWidget *view() const { return m_view; }
    CCActionListView *actionContentView() const { return m_listView; }
    CCActionAtomSourceList *atomSources() const { return m_atomSources; }
    QPlainTextEdit *noteField() const { return m_noteField; }
    QMenu *actionMenu() const { return m_actionMenu; }

    void attachedToWindowNotification(QWidget *window);
    void attachToCleaner(const VXCleanerPtr &cleaner);
    void attachToCleaner(const VXCleanerPtr &cleaner, const VXSubroutinePtr &subroutine);
    void makeEmpty();
    void selectSubroutine(const QString &name);
    // Returned by reference to the member, so the value changes under the caller when another
    // cleaner is attached. Copy the pointer to hold on to the present cleaner across an attach.
    const VXCleanerPtr &cleaner() const { return m_currentCleaner; }
    const VXSubroutinePtr &subroutine() const { return m_currentSubroutine; }
    QString currentSubroutineName() const { return m_currentSubroutineName; }
    QWidget *myWindow() const { return m_myWindow; }

    // Steps. A negative index appends; an index above the number of steps is refused (logged).
    void addMultipleEntriesNoDirty(const QVariantList &steps, int index);
    void addMultipleEntries(const QVariantList &steps, int index) override;
    void addEntry(const QVariantMap &step, int index);
    // The -1 asks for appending: in a sub-routine of 3 steps the new one takes index 3.
    void appendEntry(const QVariantMap &step) override { addEntry(step, -1); }
    void removeItems(const std::set<int> &indexes);
    void remove(VXCleanerActionContainerView *view) override;
    void removeAllItemsNoDirty();
    void removeAllItems();
    void tagForDeletion(const std::set<int> &indexes) override;
    void deleteTaggedEntries() override;
    // Forgets the tags without touching the steps they pointed to.
    void clearTag() override { m_taggedItems.clear(); }
    void synchronizeViewWithActions();

    // Queries.
    const QList<VXCleanerActionContainer *> &actionControllerArray() const { return m_currentActionList; }
    QList<VXCleanerActionContainerView *> actionViewArray() const override;
    // The result is in ascending order whatever the order of the clicks, because std::set sorts:
    // clicking step 4 and then step 1 gives 1, 4.
    std::set<int> currentSelection() const;
    bool isSelected(const VXCleanerActionContainer *box) const override;
    QVariantList clipRepresentation() const override;
    QStringList subroutineList() const override;
    QByteArray quicklookPreviewData() const;

    QString currentUserNote() const { return m_currentUserNote; }
    void setCurrentUserNote(const QString &note);
    bool currentUserNoteEditable() const { return m_currentUserNoteEditable; }
    VXActionAtomPtr currentAtom() const { return m_currentAtom; }
    int changeCount() const { return m_changeCount; }

    // Commands.
    void copy() override;
    void copyTextRepresentation();
    void copyImageRepresentation();
    void cut() override;
    void deleteItem() override;
    void paste() override;
    void duplicate() override;
    // These four commands differ in the lambda alone. Choosing the boxes is left to
    // forSelectedBoxes, so a change to what counts as selected reaches them together.
    void expand() { forSelectedBoxes([](VXCleanerActionContainer *b) { b->setCollapsed(false); }); }
    void collapse() { forSelectedBoxes([](VXCleanerActionContainer *b) { b->setCollapsed(true); }); }
    void enable() { forSelectedBoxes([](VXCleanerActionContainer *b) { b->setEnabled(true); }); }
    void disable() { forSelectedBoxes([](VXCleanerActionContainer *b) { b->setEnabled(false); }); }
    void expandConditional();
    void collapseConditional();
    void enableConditional();
    void disableConditional();
    void selectConditional();
    void selectAll();
    void dumpList();
    // The boxes of the conditional block that starts at the first selected box.
    QList<VXCleanerActionContainer *> collectionConditionalSelection() const;

    // Whether a command of the context menu applies now.
    enum class Command { Copy, CopyText, CopyImage, Cut, Duplicate, Delete, Enable, Disable,
        Expand, Collapse, SelectAll, Paste, ExpandConditional, CollapseConditional,
        EnableConditional, DisableConditional, SelectConditional };
    bool validateCommand(Command command) const;

    // Callbacks.
    void updateChangeCount(int kind) override { m_changeCount = kind; }
    // Replaces the stored value with the kind passed in and does not add to it, so m_changeCount
    // is no running total: two calls with 1 leave 1.
    void selectionChangedNotification(const std::set<int> &selection) override;
    void recalculateLayout() override;
    void libraryChanged();
    void subroutinesChanged();

    // Being inline, the string can be defined in this header and still be one object in the whole
    // program.
    static inline const QString SubroutinesChangedNotification
        = QStringLiteral("CCSubroutinesChangedNotification");

signals:
    void currentUserNoteChanged(const QString &note);
    void currentUserNoteEditableChanged(bool editable);
    void subroutineListChanged();

private:
    void buildView();
    void buildMenu();
    void forSelectedBoxes(const std::function<void(VXCleanerActionContainer *)> &apply);
    QPoint scrollPosition() const;
    void restoreScrollPosition(const QPoint &point);
    void resetSubroutineList();
    void setNoteEditable(bool editable);

    VXCleanerPtr m_currentCleaner;
    VXSubroutinePtr m_currentSubroutine;
    QString m_currentSubroutineName;
    QList<VXCleanerActionContainer *> m_currentActionList;
    VXActionAtomPtr m_currentAtom;
    QString m_currentUserNote;
    bool m_currentUserNoteEditable = false;
    // Tags hold atoms, not indexes, because positions shift. With steps A, B, C and B tagged,
    // inserting a copy before A moves B from 1 to 2, and the tag still names B.
    QList<VXActionAtomPtr> m_taggedItems;
    CCActionAtomSourceList *m_atomSources = nullptr;
    int m_changeCount = 2;
    // Turns null when the window is destroyed, so no dangling address is left if the editor
    // outlives it.
    QPointer<QWidget> m_myWindow;

    QPointer<QWidget> m_view;
    CCActionListView *m_listView = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QPlainTextEdit *m_noteField = nullptr;
    QSplitter *m_mainSplitter = nullptr;
    QSplitter *m_notesSplitter = nullptr;
    QPushButton *m_dumpButton = nullptr;
    QMenu *m_actionMenu = nullptr;
    // Handle of a single signal connection, which QObject::disconnect can cut without disturbing
    // others. Default-constructed, it stands for no connection.
    QMetaObject::Connection m_nameConnection;
    int m_libraryObserver = -1;
    quint64 m_subroutinesObserver = 0;
};
