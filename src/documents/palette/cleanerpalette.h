#pragma once

#include "src/documents/sidebar/sidebartabitemprotocol.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

class NewCleanerListView;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextBrowser;
class QToolButton;

// What an embedder of a palette may hand it; the palette keeps it and tells it nothing.
class CleanerPaletteDelegate
{
public:
    virtual ~CleanerPaletteDelegate() = default;
};

// The cleaners of one group as a clickable list, applied to an associated object. Above the
// list sit the group chooser (a button whose menu holds the groups and the group commands)
// and a search field that filters the list by cleaner name. The list is an HTML page in a
// text browser, filled from the page template "newcleanerlist.html" of the resources and a
// style sheet: the user's "vermilox7_palette.css" in the Application Support folder when
// present, else the bundled one of the display style "AppPaletteDisplayStyle".
//
// A click on a cleaner calls the associated object's invokable applyCleaner(QString) with its
// token; there is a beep when no object is set. The document sidebar shows one palette as its
// "list" tab; the cleaner editor embeds others whose target adds the token to a group.
//
// The palette rebuilds when the library announces new lists (the distributed
// "VXCleanerLibraryChangedNotification"). Settings read: "DefaultCleanerGroup",
// "AppSortedLibrary", "AppFilterUsesAnd" (YES when unset), "AppPaletteDisplayStyle".
// Main thread only.
class CleanerPalette : public QObject, public SidebarTabItemProtocol
{
    Q_OBJECT
public:
    // Posted on the local centre by the preference panes when the display style changed.
    static inline const QString StyleSheetInfoUpdatedNotification
        = QStringLiteral("VXStyleSheetInfoUpdatedNotification");
    static inline const QString UserStyleSheetFileName = QStringLiteral("vermilox7_palette.css");

    // The tags of the group commands in the chooser's menu.
    enum CommandTag {
        EditGroupsTag = 10,
        EditCustomCleanersTag = 11,
        MakeDefaultGroupTag = 12,
        SortBuiltInCleanersTag = 13,
    };

    explicit CleanerPalette(QObject *parent = nullptr);
    ~CleanerPalette() override;

    // The palette's view (a NewCleanerListView), owned by the palette until it is put in a
    // parent widget.
    QWidget *view() override;
    QWidget *listView() { return view(); }

    // Receives the chosen cleaner; not owned.
    void setAssociatedTextView(QObject *target) override;
    QObject *associatedTextView() const { return m_associatedTextView; }

    // Sidebar tab callbacks: the list needs nothing when its tab opens or closes.
    void tabItemDidActivate() override { }
    void tabItemDidDeactivate() override { }
    // Puts the keyboard focus in the search field.
    bool setFocusOnSearch(bool focus) override;
    // Gives the keyboard focus back to the associated view when it is a widget.
    void setFocusOnEditor();

    // The shown group; setting it empties the search and rebuilds.
    QString selectedListName() const { return m_selectedListName; }
    void setSelectedListName(const QString &name);
    QString lastFilter() const { return m_lastFilter; }
    // Hides the edit button and the group commands.
    bool hideEditOption() const { return m_hideEditOption; }
    void setHideEditOption(bool hide);
    // Offers only the built-in groups; a user group shown now gives way to "Library".
    bool hideUserLists() const { return m_hideUserLists; }
    void setHideUserLists(bool hide);
    CleanerPaletteDelegate *delegate() const { return m_delegate; }
    void setDelegate(CleanerPaletteDelegate *delegate) { m_delegate = delegate; }

    // The shown group's items ({"token", "hexColor", ...}) in group or sorted order, and those
    // of them that pass the search.
    const QVariantList &cleanerList() const { return m_cleanerList; }
    const QVariantList &filteredList() const { return m_filteredList; }

    // Applies the cleaner to the associated object.
    void selectToken(const QString &token);
    // A choice in the group chooser's menu, with the modifier keys held while choosing.
    void chooseList(QAction *item, Qt::KeyboardModifiers modifiers);
    // Shows the cleaner editor on its groups / custom cleaners pane.
    void editGroups();
    void editCustomCleaners();

    // Refills the chooser and the list from the library.
    void updateCleanerList();
    // Filters the list by the words of the text (lower-cased here).
    void updateWithSearchString(const QString &text);
    void buildList();
    // The page as last shown, and a log line with it.
    QString pageHTML() const { return m_pageHTML; }
    void dumpRawHTML() const;

    void setBackgroundColor(const QColor &color);

    // Style sheets. Loading a style sheet loads the page anew.
    void setStylesheetFromURL(const QUrl &url);
    void setDefaultStyleSheet();
    // The bundled style sheet of the display style, in the page shown now.
    void styleSheetChanged();
    // A bundled style sheet by name; false (nothing changes) when there is none.
    bool setStyleSheetSimple(const QString &name);
    // The file "<name>.css" in the Application Support folder.
    void setStyleSheetUser(const QString &name);
    QUrl styleSheetURL() const { return m_styleSheetURL; }

    // The bundled style sheet of "AppPaletteDisplayStyle": "newcleanerlist-0" to "-2".
    static QString displayStyleSheetName();

    // Widgets, for the embedder and tests.
    QPushButton *namePopup() const { return m_namePopup; }
    QToolButton *editGroupButton() const { return m_editGroupButton; }
    QTextBrowser *cleanerListView() const { return m_cleanerListView; }
    QLineEdit *searchField() const { return m_searchField; }

signals:
    // After the page list was built anew.
    void listRebuilt();

private:
    void buildView();
    void rebuildChooserMenu();
    void showPage();

    QPointer<NewCleanerListView> m_view;
    QPushButton *m_namePopup = nullptr;
    QMenu *m_chooserMenu = nullptr;
    QToolButton *m_editGroupButton = nullptr;
    QTextBrowser *m_cleanerListView = nullptr;
    QLineEdit *m_searchField = nullptr;

    QPointer<QObject> m_associatedTextView;
    CleanerPaletteDelegate *m_delegate = nullptr;
    QString m_selectedListName;
    QString m_lastFilter;
    bool m_hideEditOption = false;
    bool m_hideUserLists = false;
    QVariantList m_cleanerList;
    QVariantList m_filteredList;
    QString m_cachedHTMLString;
    QUrl m_styleSheetURL;
    QString m_pageHTML;
    int m_libraryObserver = 0;
    quint64 m_styleObserver = 0;
};
