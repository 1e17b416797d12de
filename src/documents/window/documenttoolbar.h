#pragma once

#include <QAction>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QMainWindow;
class QToolBar;

// A toolbar item that carries a command word ("clean", "print", "clipboard", ...) and its
// argument (a cleaner token, "copy", ...); the window's owner interprets both.
class DocumentToolbarItem : public QAction
{
    Q_OBJECT
public:
    explicit DocumentToolbarItem(const QString &identifier, QObject *parent = nullptr);

    QString itemIdentifier() const { return objectName(); }
    QString command() const { return m_command; }
    void setCommand(const QString &command) { m_command = command; }
    QString myArgument() const { return m_myArgument; }
    void setMyArgument(const QString &argument) { m_myArgument = argument; }
    QString paletteLabel() const { return m_paletteLabel; }
    void setPaletteLabel(const QString &label) { m_paletteLabel = label; }

private:
    QString m_command;
    QString m_myArgument;
    QString m_paletteLabel;
};

// Builds the toolbars of document windows and of the clipboard workspace from the toolbar
// definitions among the resources ("toolbar.plist"): each item identifier has a label, a palette
// label, an image name, a command word and an argument; "DEFAULT-ITEMS" and "BASE-ITEMS" list
// the default toolbar and the items offered. An identifier without a definition is a cleaner
// token and becomes an item that cleans with it. A toolbar keeps its items and display mode
// under its name; every window's toolbar of that name shows them.
class DocumentToolbar : public QObject
{
    Q_OBJECT
public:
    using ActionHandler = std::function<void(DocumentToolbarItem *item)>;

    // How items show, numbered as the stored configurations number them.
    enum DisplayMode { DefaultDisplayMode = 0, IconAndLabel = 1, IconOnly = 2, LabelOnly = 3 };
    struct Configuration {
        QStringList items;
        DisplayMode displayMode = DefaultDisplayMode;
    };

    static inline const QString GrayscaleToolbarKey = QStringLiteral("GrayscaleToolbar");
    static inline const QString ColorSchemeChangedNotification
        = QStringLiteral("VXToolbarColorSchemeChangedNotification");
    // Identifiers of the space, the flexible space and the separator.
    static inline const QString SpaceItem = QStringLiteral(".ITEM_SPACE");
    static inline const QString FlexibleSpaceItem = QStringLiteral(".ITEM_FLEXIBLESPACE");
    static inline const QString SeparatorItem = QStringLiteral(".ITEM_SEPARATOR");

    // The manager over the bundle's "toolbar.plist".
    static DocumentToolbar &shared();
    // A manager over a definitions file: empty definitions when it cannot be read.
    explicit DocumentToolbar(const QString &definitionsPath, QObject *parent = nullptr);
    ~DocumentToolbar() override;

    const QVariantMap &itemDefinitions() const { return m_itemDefinitions; }
    const QStringList &defaultItems() const { return m_defaultItems; }
    const QStringList &allowedItems() const { return m_allowedItems; }
    void resetAllowedItems() { m_allowedItems = m_baseItems; }

    // A new toolbar named `name` in the window, with its saved items (else the default ones);
    // each item's action goes to the handler.
    QToolBar *setupToolbar(
        QMainWindow *window, ActionHandler handler, const QString &name, bool visible);
    // Puts these items in the toolbar and saves them under its name.
    void setToolbarItems(QToolBar *toolbar, const QStringList &identifiers);
    QStringList toolbarItems(const QToolBar *toolbar) const;
    // The saved configuration of the toolbars of this name (the default items when none is
    // saved or it cannot be read).
    Configuration configuration(const QString &toolbarName) const;
    // Saves the configuration and shows it in every open toolbar of that name.
    void applyConfiguration(const QString &toolbarName, const Configuration &configuration);
    // The toolbar this manager made in the window, or null.
    QToolBar *toolbarInWindow(const QWidget *window) const;
    // How the palette shows an item: its palette label (the space items get names of their
    // own) and its image.
    QString paletteLabel(const QString &identifier);
    QIcon paletteIcon(const QString &identifier);
    DocumentToolbarItem *itemForItemIdentifier(const QString &identifier, QObject *parent);

    // The named image of the resources, grey when "GrayscaleToolbar" is set.
    QImage loadImage(const QString &imageName) const;
    // Loads the images of every open toolbar's defined items again.
    void toolbarColorSchemeChanged();

    static QString configurationKey(const QString &toolbarName);

private:
    void addItem(QToolBar *toolbar, const QString &identifier);
    void fillToolbar(QToolBar *toolbar, const Configuration &configuration);
    QIcon iconFor(const QVariantMap &definition, const QString &label) const;

    QVariantMap m_itemDefinitions;
    QStringList m_defaultItems;
    QStringList m_baseItems;
    QStringList m_allowedItems;
    QString m_imageFolder;
    QList<QPointer<QToolBar>> m_toolbars;
    quint64 m_schemeObserver = 0;
};
