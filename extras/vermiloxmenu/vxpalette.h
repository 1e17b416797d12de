#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class VXMenuAppDelegate;

// The rows of the palette: the tokens of the shown group (or of its search result), with
// their names, colours and tool tips. Separators and headings cannot be selected.
class VXPaletteModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { TokenRole = Qt::UserRole + 1, KindRole };
    enum Kind { CleanerRow, LabelRow, SeparatorRow };

    explicit VXPaletteModel(VXMenuAppDelegate &delegate, QObject *parent = nullptr);

    void setRows(const QStringList &tokens, const QString &groupName);
    QStringList rows() const { return m_tokens; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    VXMenuAppDelegate &m_delegate;
    QStringList m_tokens;
    QString m_groupName;
};

// The floating palette of the menu-bar application: the cleaners of one group, a button a
// row; a press applies that cleaner to the text of the window in front. A pop-up chooses the
// group (the application's current group, both ways) and a search field narrows the rows.
// The window stays on top and takes no focus, so the user's window stays the front one; it
// takes the focus only while the user types into its search field.
//
// It draws its own title strip (dragged to move it) with a menu button that holds the status
// menu, and the window manager gives it no frame buttons: where the desktop has no tray the
// palette is the application's only window, and a close button there would leave the user
// nothing to come back through.
class VXPalette : public QWidget
{
    Q_OBJECT

public:
    explicit VXPalette(VXMenuAppDelegate &delegate, QWidget *parent = nullptr);
    ~VXPalette() override;

    QString selectedListName() const { return m_selectedListName; }
    // Shows the group (and makes it the application's current group), clearing the search;
    // an empty name only refreshes the list.
    void setSelectedListName(const QString &name);
    void updateCleanerList();
    // Narrows the rows to the cleaners whose name holds any of the words (split at single
    // spaces; an empty word matches nothing).
    void updateWithSearchString(const QString &text);
    void setHideEditOption(bool hide);
    void setHideUserLists(bool hide);

    QStringList cleanerList() const { return m_cleanerList; }
    QStringList activeSet() const { return m_model->rows(); }
    // Applies the row's cleaner with the modifiers held now; nothing for a row that cannot be
    // selected (a heading, a separator) or no row.
    void apply(int row);
    // Shows the window on top without taking the focus from the user's window.
    void showWithoutFocus();
    // Says in the window that there is no tray, so the palette's menu is the way in.
    void setNoTrayNotice(bool shown);
    bool showsNoTrayNotice() const;
    // The longest row's button, with the window's margins: the width the palette needs.
    int preferredWidth() const;

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Closed by the window manager (a key such as Alt+F4): only hidden, like "Hide Palette".
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseList(int index);
    void restoreFrame();
    void setAcceptsFocus(bool accepts);

    VXMenuAppDelegate &m_delegate;
    VXPaletteModel *m_model;
    QComboBox *m_namePopup;
    QLineEdit *m_searchField;
    QPushButton *m_editGroupButton;
    QListView *m_cleanerListTableView;
    QToolButton *m_menuButton;
    QLabel *m_noTrayNotice;
    // Why the list is empty, while there is no list of cleaners yet.
    QLabel *m_listNotice;
    QString m_selectedListName;
    QStringList m_cleanerList;
    bool m_hideEditOption = false;
    bool m_hideUserLists = false;
    bool m_acceptsFocus = false;
    int m_libraryObserver = 0;
    quint64 m_groupObserver = 0;
};
