#pragma once

#include "common/foundation/textfinderparams.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QAction;
class QObject;

// The tag of a find menu item (the options pop-up, the saved-pattern menu); 0 when it has none.
int findMenuItemTag(const QAction *item);
void setFindMenuItemTag(QAction *item, int tag);

// The recent searches, shared by every find pane: the dictionary forms of find parameters,
// oldest first, kept in the user defaults ("SearchHistory") and read again before every
// change and every menu build, so panes of several windows share one history.
class TextFinderHistory
{
public:
    static TextFinderHistory &shared();
    virtual ~TextFinderHistory() = default;

    // The user default the list is kept under.
    virtual QString preferencesKey() const;

    // Replaces the list by the stored one (nothing stored: empty).
    void readFromPreferences();
    void writeToPreferences() const;
    // Forgets the stored list.
    void clearAll();

    // A find-only entry has its replace value emptied. An entry equal to one in the list
    // moves to the newest place; the oldest go when "SearchHistoryLimit" (above 1) is passed.
    void addFindHistoryItem(const TextFinderParams &params) { addHistoryItem(params, true); }
    void addReplaceHistoryItem(const TextFinderParams &params) { addHistoryItem(params, false); }
    virtual void addHistoryItem(const TextFinderParams &params, bool findOnly);

    QVariantList itemsArray() const { return m_list; }

    // One item per entry, newest first: titled with the find value, the entry as its data.
    virtual QAction *menuItemFromSearchInfo(const QVariantMap &info, QObject *parent) const;
    virtual QList<QAction *> menuItemsArray(QObject *parent);
    // The two-line title a history item shows: "Search:" and "Replace:" with their values
    // (a light-grey "nothing" for an empty replace value), as rich text.
    static QString attributedTitleForSearchInfo(const QVariantMap &info);

protected:
    TextFinderHistory() = default;
    QVariantList m_list;
};

// The saved regular expressions of the find menus: {"title", "findValue"} in the order they
// were added, kept under "SearchRegexMenu" (which the preferences edit too). Saving one twice
// lists it twice.
class TextFinderGrepMenu : public TextFinderHistory
{
public:
    static constexpr int SaveTag = 40000;
    static constexpr int ClearTag = 40001;

    static TextFinderGrepMenu &shared();

    QString preferencesKey() const override;
    void addGrepString(const QString &findValue, const QString &title);
    // Saved patterns are not searches: refused with a warning in the log.
    void addHistoryItem(const TextFinderParams &params, bool findOnly) override;

    QAction *menuItemFromSearchInfo(const QVariantMap &info, QObject *parent) const override;
    // One item per pattern in stored order, a separator when there is any, then "Save..."
    // and "Clear".
    QList<QAction *> menuItemsArray(QObject *parent) override;
};

// One saved pattern.
struct GrepItem {
    QString title;
    QString findValue;

    QVariantMap dictionary() const;
    void setWithDictionary(const QVariantMap &dictionary);
    static GrepItem item() { return {}; }
    static GrepItem itemFromDictionary(const QVariantMap &dictionary);
};
