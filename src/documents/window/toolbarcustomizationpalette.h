#pragma once

#include "src/documents/window/documenttoolbar.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>

#include <functional>

class QComboBox;
class QMenu;
class QPushButton;
class QToolBar;

// A list of toolbar item identifiers (kept in Qt::UserRole) that drags them as
// ToolbarItemList::MimeType, takes them when dropped, and answers Return and Delete itself so
// the keys never reach the dialog's buttons.
class ToolbarItemList : public QListWidget
{
    Q_OBJECT
public:
    static inline const QString MimeType = QStringLiteral("application/x-vermilox-toolbar-item");

    explicit ToolbarItemList(QWidget *parent = nullptr);

    QStringList mimeTypes() const override;
    QString identifierAt(int row) const;

signals:
    // Return or Enter on an item.
    void itemChosen(int row);
    // Delete or Backspace on an item.
    void removeRequested(int row);
    // Identifiers dropped before the row.
    void itemsDropped(const QStringList &identifiers, int row);

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    bool dropMimeData(int index, const QMimeData *data, Qt::DropAction action) override;
    Qt::DropActions supportedDropActions() const override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The palette that customises a toolbar: the items that may be placed (with their images and
// palette labels) beside the toolbar's items in order. Items are added with the Add button,
// Return or a double-click, or by dragging them over; removed, moved up and down; "Use Default
// Set" puts back the default items; the display mode is chosen below. OK saves the whole
// configuration under the toolbar's name and shows it in every window with that toolbar;
// Cancel changes nothing.
class ToolbarCustomizationPalette : public QDialog
{
    Q_OBJECT
public:
    // Runs a palette and answers how it ended (QDialog::Accepted or Rejected). The default
    // runs it modally; tests drive it instead.
    using Runner = std::function<int(ToolbarCustomizationPalette &palette)>;

    ToolbarCustomizationPalette(
        DocumentToolbar &manager, const QString &toolbarName, QWidget *parent = nullptr);

    QString toolbarName() const { return m_toolbarName; }
    QStringList toolbarItems() const;
    DocumentToolbar::DisplayMode displayMode() const;

    // The palette's commands, as its buttons give them.
    void addSelectedItem();
    void addItem(const QString &identifier, int row = -1);
    void removeSelectedItem();
    void moveSelectedItem(int offset);
    void useDefaultSet();

    void accept() override;

    // Runs the palette over the toolbar (nothing when there is none).
    static int run(DocumentToolbar &manager, QToolBar *toolbar);
    static void setRunner(Runner runner);
    // A "Customize Toolbar…" item that runs the palette over the toolbar, or over the toolbar
    // the manager made in the window, as it is when the item is chosen.
    static QAction *addMenuItem(QMenu *menu, DocumentToolbar &manager, QWidget *toolbarOrWindow);

private:
    void setItems(const QStringList &identifiers);
    QListWidgetItem *makeItem(const QString &identifier);
    void updateButtons();

    DocumentToolbar &m_manager;
    QString m_toolbarName;
    ToolbarItemList *m_allowedItems;
    ToolbarItemList *m_toolbarItems;
    QComboBox *m_displayMode;
    QPushButton *m_addButton;
    QPushButton *m_removeButton;
    QPushButton *m_upButton;
    QPushButton *m_downButton;
};
