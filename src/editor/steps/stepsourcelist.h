#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QVariantList>
#include <QVariantMap>

class QLineEdit;
class QMimeData;
class StepSourceList;
class VXSourceRowDelegate;

// Receives the steps a double click adds.
class StepSourceListDelegate
{
public:
    virtual ~StepSourceListDelegate() = default;
    virtual void appendEntry(const QVariantMap &step) = 0;
};

// The source list's table: drags carry the steps a drop creates, and the drag image shows the
// boxes those steps get.
class StepSourceTableView : public QTableWidget
{
    Q_OBJECT
public:
    explicit StepSourceTableView(StepSourceList *list, QWidget *parent = nullptr);

    // The boxes of the first dragged row stacked, the first step on top, 5 points apart.
    QImage dragImageForRows(const QList<int> &rows) const;

    // Rows show the name alone (elided) or the name and its wrapped description.
    void setShowNameOnly(bool nameOnly);
    // The height the row's text needs in the column's present width.
    int rowHeightFor(int row) const;

signals:
    // A drag of these steps begins (before the desktop takes it over).
    void dragStarted(const QVariantList &steps);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    StepSourceList *m_list;
    VXSourceRowDelegate *m_rowDelegate = nullptr;
};

// The searchable list of step kinds beside the step list: the catalogue's rows under their
// headings, then every cleaner of the engine as a ready-made "apply this cleaner" step. A row is
// dragged onto the step list ("VX6_CCACTION_SRC_TYPE") or double-clicked to append its steps.
class StepSourceList : public QObject
{
    Q_OBJECT
public:
    explicit StepSourceList(QObject *parent = nullptr);
    ~StepSourceList() override;

    QWidget *view() const { return m_view; }
    StepSourceTableView *actionsSrcTableView() const { return m_table; }
    QLineEdit *searchField() const { return m_searchField; }

    StepSourceListDelegate *delegate() const { return m_delegate; }
    void setDelegate(StepSourceListDelegate *delegate) { m_delegate = delegate; }

    const QStringList &itemList() const { return m_itemList; }
    // The rows shown: every row, or the rows the search kept.
    const QStringList &activeSet() const { return m_showingSubset ? m_subsetList : m_itemList; }
    bool showNameOnly() const { return m_showNameOnly; }

    void rebuildSrcList();
    void libraryChanged();
    void updateWithSearchString(const QString &search);
    // Re-read "AppActionSourceListNameOnly" (the list never writes it).
    void toggleDescriptions();
    void updateList();

    static bool isHeading(const QString &row) { return row.startsWith(QLatin1Char('#')); }
    static bool isCleanerRow(const QString &row);

    QVariantList arrayOfAtomDictionariesForIdentifier(const QString &row) const;
    QVariantMap customAtomDictionaryFromIdentifier(const QString &identifier) const;
    QString nameFromIdentifier(const QString &row) const;
    QString nameAndDescriptionFromIdentifier(const QString &row) const;
    // The identifier whose boxes the drag image shows.
    QString rawValueAtRow(int row) const;

    // The drag data of rows of `activeSet`; none when only headings are given.
    QMimeData *writeRows(const QList<int> &rows) const;
    void doubleClickAdd();

    static inline const QString CleanerRowPrefix = QStringLiteral("[cleaner]");
    static inline const QString StaticApplyIdentifier
        = QStringLiteral("vermilox.applycleaner.static");

private:
    void reloadTable();
    int rowHeight(int row) const;

    QStringList m_itemList;
    QStringList m_subsetList;
    bool m_showingSubset = false;
    bool m_showNameOnly = true;
    QPointer<QWidget> m_view;
    StepSourceTableView *m_table = nullptr;
    QLineEdit *m_searchField = nullptr;
    StepSourceListDelegate *m_delegate = nullptr;
    int m_libraryObserver = -1;
};
