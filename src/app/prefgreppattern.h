#pragma once

#include "src/app/prefsviewcontroller.h"

#include <QList>
#include <QTableWidget>
#include <QVariantMap>

class QPushButton;

// The table of saved patterns: rows are cut, copied, pasted and deleted with the usual keys,
// and reordered by dragging within the table.
class GrepPatternTable : public QTableWidget
{
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;

    QList<int> selectedRowNumbers() const;
    // Ends an edit in progress without keeping what was typed.
    void abortEditing();

signals:
    void cutRows(const QList<int> &rows);
    void copyRows(const QList<int> &rows);
    // Before the row, or appended when the row is -1.
    void pasteRows(int row);
    void deleteRows(const QList<int> &rows);
    void rowsDropped(const QList<int> &rows, int dropRow);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The editor of the Find menu's saved regular expressions ("SearchRegexMenu": an array of
// {"title", "findValue"}). Edits stay in the pane until it is left.
class VXPrefGrepPatternController : public VXPrefsViewController
{
    Q_OBJECT
public:
    inline static const QString MenuKey = QStringLiteral("SearchRegexMenu");
    inline static const QString PasteboardType = QStringLiteral("VX7GrepPatternType");

    explicit VXPrefGrepPatternController(vx::UserDefaults &defaults, QWidget *parent = nullptr);

    void switchInView() override;
    void switchOutView() override;

    const QList<QVariantMap> &grepItems() const { return m_grepItems; }
    static QStringList validKeysArray();
    bool canRemove() const;

    void addRow();
    void delRow();

    // A row's text form: its title and pattern joined by a tab.
    QString textForRows(const QList<int> &rows) const;
    // Each non-empty line becomes a row of its tab-separated pieces (title, pattern; more are
    // ignored), inserted from the row on, or appended when the row is -1.
    void pasteText(const QString &text, int row);
    void removeRows(const QList<int> &rows);
    // Moves the rows, in their order, to land where the drop row was.
    void moveRows(const QList<int> &rows, int dropRow);

private:
    void reloadTable();
    void cellEdited(int row, int column);

    GrepPatternTable *m_table = nullptr;
    QPushButton *m_removeButton = nullptr;
    QList<QVariantMap> m_grepItems;
    bool m_reloading = false;
};
