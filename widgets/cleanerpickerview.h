#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QDialogButtonBox;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;

// What a cleaner picker lists: the groups, their tokens and the cleaners' names, descriptions
// and colours. Each program fills it from its own way to the cleaners; a test brings its own.
struct CleanerCatalogue {
    std::function<QStringList()> builtinGroupNames;
    std::function<QStringList()> userGroupNames;
    std::function<bool(const QString &group)> hasGroup;
    std::function<QStringList(const QString &group)> tokensOfGroup;
    std::function<QString(const QString &token)> nameForToken;
    std::function<QString(const QString &token)> descriptionForToken;
    // The colour the group shows the token in.
    std::function<QColor(const QString &group, const QString &token)> colorOfToken;
    // When given, a row's colour comes from its place in the group instead (a group may hold
    // the same token twice in different colours).
    std::function<QColor(const QString &group, qsizetype index)> colorAtIndex;
};

// The body of a pick-a-cleaner window: the group pop-up ("namePopup"), the search field
// ("searchField"), the table of the shown group's cleaners ("cleanerListTableView") and the
// edit-groups button ("editGroupButton"), laid out with the window's buttons. It keeps the
// shown group's tokens and the rows the search leaves; what a choice answers, how the window
// opens and closes and what the buttons do stay with the window.
//
// Rows: "#SPACER" is a blank row a third of the height, "#LABEL:…" a small heading; neither
// can be selected. A cleaner row shows its name, in its group colour when colours are on.
class CleanerPickerView : public QWidget
{
    Q_OBJECT

public:
    // Which names a search keeps: those holding any of its blank-separated words, or every
    // one of them. Empty words match nothing, and are left out of "every".
    enum class SearchRule { AnyWord, EveryWord };
    // Where the search field stands: beside the group pop-up (the edit button then goes beside
    // the window's buttons) or under it (the edit button beside the pop-up, with a label).
    enum class Arrangement { SearchBesideGroups, SearchUnderGroups };

    // How one window's picker looks and reads the keyboard.
    struct Look {
        Arrangement arrangement = Arrangement::SearchUnderGroups;
        SearchRule search = SearchRule::AnyWord;
        // A heading's size against the list's font, and whether it is bold.
        qreal headingScale = 10.0 / 11.0;
        bool boldHeadings = true;
        // Each cleaner row carries its name and description as its tip; otherwise the window
        // answers tips as they are asked for (toolTipForRow).
        bool tipsOnRows = true;
        // A printable key typed in the table goes to the search field.
        bool typingInTableSearches = false;
    };

    CleanerPickerView(CleanerCatalogue catalogue, const Look &look, QWidget *parent = nullptr);

    QComboBox *namePopup() const { return m_namePopup; }
    QLineEdit *searchField() const { return m_searchField; }
    QTableWidget *table() const { return m_table; }
    QPushButton *editGroupButton() const { return m_editGroupButton; }
    const CleanerCatalogue &catalogue() const { return m_catalogue; }
    // Puts the window's buttons at the foot of the view.
    void setButtons(QDialogButtonBox *buttons);

    // Refills the pop-up with the built-in groups and, unless left out, a separator and the
    // user's groups (the separator only when there are any), showing `shownGroup`.
    void fillGroups(const QString &shownGroup, bool withUserGroups);
    // Takes the tokens of `group` as the list, shown whole. `coloured` colours the cleaner
    // rows (headings always are).
    void loadGroup(const QString &group, bool coloured);
    const QString &group() const { return m_group; }
    const QStringList &cleanerList() const { return m_cleanerList; }

    // Shows the whole list.
    void showAll();
    // Shows the tokens whose names, lower-cased, match the search text by the look's rule.
    void filter(const QString &searchText);
    // The table's rows, in order.
    const QStringList &shownTokens() const { return m_shown; }
    // The token of a row; empty past the rows.
    QString tokenAt(int row) const;

    // Selects the first row that can be chosen; `scrollToTop` keeps the top of the list in view
    // (headings above it included), else the selected row is scrolled to.
    void selectFirstCleaner(bool scrollToTop);
    // The tip of a row: the name, or the description while Ctrl is held; none for spacers and
    // headings.
    QString toolTipForRow(int row, Qt::KeyboardModifiers modifiers) const;

    void focusGroups(Qt::FocusReason reason);
    void focusCleaners(Qt::FocusReason reason);
    void focusSearch(Qt::FocusReason reason);

    static bool isSpacer(const QString &token);
    static bool isLabel(const QString &token);
    // Any or every blank-separated word of `searchText` in the lower-cased name.
    static bool nameMatches(const QString &name, const QString &searchText, SearchRule rule);

Q_SIGNALS:
    // The user chose a group in the pop-up.
    void groupChosen(const QString &group);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void reload();
    QColor colorOfRow(int row) const;

    CleanerCatalogue m_catalogue;
    Look m_look;
    QComboBox *m_namePopup = nullptr;
    QLineEdit *m_searchField = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_editGroupButton = nullptr;
    QLayout *m_buttonRow = nullptr;
    QString m_group;
    QStringList m_cleanerList;
    bool m_coloured = false;
    QStringList m_shown;
    QList<qsizetype> m_shownIndexes; // each row's index in m_cleanerList
};
