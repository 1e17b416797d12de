#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class VXTextView;

// Fills the Clean menu with the cleaners of the library group and cleans the text of the
// front document or workspace with the one chosen. The menu is rebuilt lazily: when it is about
// to open after the library changed.
class CleanMenu : public QObject
{
    Q_OBJECT
public:
    // The default that sorts the menu by name.
    static inline const QString SortedLibraryKey = QStringLiteral("AppSortedLibrary");

    explicit CleanMenu(QMenu *menu);
    ~CleanMenu() override;

    bool needsRefresh() const { return m_needsRefresh; }
    void setNeedsRefresh(bool needs) { m_needsRefresh = needs; }

    // Rebuilds the menu when the library changed since the last build.
    void menuNeedsUpdate();
    void libraryChanged() { m_needsRefresh = true; }
    // The text view to clean: the active edit window's, else the last edit window's; may be null.
    static VXTextView *currentTextEditor();
    // Orders tokens by their display names, marker names and separators last.
    static QStringList sortedTokens(const QStringList &tokens);

signals:
    // After each rebuild.
    void menuRebuilt();

private:
    void cleanTextWith(const QString &token);

    QPointer<QMenu> m_menu;
    bool m_needsRefresh = true;
    int m_libraryObserver = 0;
};
