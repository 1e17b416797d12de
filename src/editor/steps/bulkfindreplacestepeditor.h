#pragma once

#include "src/editor/steps/stepeditor.h"
#include "src/editor/vxtableview.h"
#include "widgets/find/textfinderoptionshelper.h"

#include <QLineEdit>
#include <QPointer>

#include <QAbstractTableModel>
#include <QVariantList>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class FindMenuHelper;
class QToolButton;

// The find options of a step, read and written as numbers in its parameters.
class VXFindOptionsParameters : public TextFinderOptionsHelperDelegate
{
public:
    explicit VXFindOptionsParameters(StepEditor *editor)
        : m_editor(editor)
    {
    }
    qint64 findType() const override { return paramInteger(QStringLiteral("type")); }
    void setFindType(qint64 type) override;
    bool ignoreCase() const override { return paramInteger(QStringLiteral("ignore_case")) != 0; }
    void setIgnoreCase(bool ignore) override
    {
        setInteger(ignore ? 1 : 0, QStringLiteral("ignore_case"));
    }
    qint64 granularity() const override { return paramInteger(QStringLiteral("granularity")); }
    void setGranularity(qint64 value) override { setInteger(value, QStringLiteral("granularity")); }
    quint64 regexFlags() const override
    {
        return quint64(paramInteger(QStringLiteral("regex_flags")));
    }
    void setRegexFlags(quint64 flags) override
    {
        setInteger(qint64(flags), QStringLiteral("regex_flags"));
    }
    void typeChangedNotification() override;
    // A single find step's find and replace texts; the option pop-ups need no fields or window.
    QString findString() const override
    {
        return m_editor->parameters().value(QStringLiteral("find")).toString();
    }
    void setFindString(const QString &string) override
    {
        m_editor->setParameter(QStringLiteral("find"), string);
    }
    void setReplaceString(const QString &string) override
    {
        m_editor->setParameter(QStringLiteral("replace"), string);
    }
    QLineEdit *findField() const override { return nullptr; }
    QLineEdit *replaceField() const override { return nullptr; }
    QWidget *parentWindow() const override { return nullptr; }

    qint64 paramInteger(const QString &name) const;
    void setInteger(qint64 value, const QString &name);

    static inline const QStringList OptionKeys
        = { QStringLiteral("type"), QStringLiteral("ignore_case"), QStringLiteral("granularity"),
              QStringLiteral("regex_flags") };

private:
    StepEditor *m_editor;
};

// A step editor with the search-type pop-up and the options menu over its other controls.
class FindOptionsStepEditor : public StepEditor, public VXFindOptionsParameters
{
    Q_OBJECT
public:
    explicit FindOptionsStepEditor(const QString &nibName = QString(), QObject *parent = nullptr);
    TextFinderOptionsHelper *optionsHelper() const { return m_optionsHelper; }

protected:
    // The row of option controls the step's parameters call for.
    QWidget *optionsRow();
    // Connects the option controls to the step; part of awakeFromNib.
    void connectOptions();

private:
    TextFinderOptionsHelper *m_optionsHelper = nullptr;
    QComboBox *m_typePopup = nullptr;
    QToolButton *m_optionsPopup = nullptr;
    QLabel *m_optionsLabel = nullptr;
};

// The editor of a single find (or find/replace, or find condition) step: the options controls
// over the step's other parameters.
// Beside the find field stand the shared find menus: recent searches, saved regular
// expressions and special characters to insert.
class CleanerFindStepEditor : public FindOptionsStepEditor
{
    Q_OBJECT
public:
    using FindOptionsStepEditor::FindOptionsStepEditor;
    QString calculateTitle(const QString &identifier) const override;

    QLineEdit *findField() const override { return m_findField; }
    QLineEdit *replaceField() const override { return m_replaceField; }
    QWidget *parentWindow() const override { return m_findField ? m_findField->window() : nullptr; }
    FindMenuHelper *menuHelper() const { return m_menuHelper; }
    QMenu *historyMenu() const { return m_historyMenu; }
    QMenu *grepMenu() const { return m_grepMenu; }
    QMenu *insertMenu() const { return m_insertMenu; }

protected:
    QWidget *loadView() override;
    void awakeFromNib() override;

private:
    QPointer<QLineEdit> m_findField;
    QPointer<QLineEdit> m_replaceField;
    QMenu *m_historyMenu = nullptr;
    QMenu *m_grepMenu = nullptr;
    QMenu *m_insertMenu = nullptr;
    FindMenuHelper *m_menuHelper = nullptr;
};

class BulkFindReplaceStepEditor;

// The rows of a table editor, one column per column key, after an optional row-number column.
class VXFindItemsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit VXFindItemsModel(BulkFindReplaceStepEditor *editor);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
        const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
        const QModelIndex &parent) override;
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    BulkFindReplaceStepEditor *m_editor;
};

// The editor of steps that carry a list of rows ("find_array"): the find options, a table with
// one column per column key, and add/remove buttons. Every change of the rows is stored back
// into the step; column widths are kept in "column_sizes".
class BulkFindReplaceStepEditor : public FindOptionsStepEditor, public VXTableViewDelegate
{
    Q_OBJECT
public:
    explicit BulkFindReplaceStepEditor(
        const QString &nibName = QString(), QObject *parent = nullptr);

    virtual QStringList validKeysArray() const;
    static inline const QString RowNumberKey = QStringLiteral("row#");
    static inline const QString DragType
        = QStringLiteral("PrivateVXBulkFindReplaceTableViewDataType");

    VXTableView *table() const { return m_table; }
    const QVariantList &findItems() const { return m_findItems; }
    bool canRemove() const { return m_canRemove; }
    // Column index of a key in the table (after the row-number column).
    int columnForKey(const QString &key) const;

    void addRow();
    void delRow();
    void storeFindArrayInParamters();
    void setCell(int row, const QString &key, const QString &value);
    void sortByKey(const QString &key, bool descending);
    void storeColumnSizes();
    // Moves rows by the array-move rule; the moved rows end up selected where they landed.
    void moveRows(const QList<int> &rows, int destination);

    QMenu *menuForTableColumn(VXTableView *, int, int) override { return nullptr; }
    QString stringValueForRow(VXTableView *table, int row) override;
    bool insertStringArray(VXTableView *table, const QStringList &lines, int beforeRow) override;
    bool deleteRowIndexes(VXTableView *table, const VXRowSet &rows) override;

protected:
    QWidget *loadView() override;
    void awakeFromNib() override;

private:
    QVariantList m_findItems;
    bool m_canRemove = false;
    VXTableView *m_table = nullptr;
    VXFindItemsModel *m_model = nullptr;
    QToolButton *m_removeButton = nullptr;
};

// Find text and the address to link it to.
class BulkAssignLinksStepEditor : public BulkFindReplaceStepEditor
{
    Q_OBJECT
public:
    using BulkFindReplaceStepEditor::BulkFindReplaceStepEditor;
};

// A key and up to three values a template fills in.
class KeyValueReplaceStepEditor : public BulkFindReplaceStepEditor
{
    Q_OBJECT
public:
    using BulkFindReplaceStepEditor::BulkFindReplaceStepEditor;
    QStringList validKeysArray() const override;
};
