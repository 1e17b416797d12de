#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class VXAgent;

// The Services entries of the menu-bar application on the session bus: the caller puts the
// selected text on a named pasteboard and names the cleaner; the engine rewrites that
// pasteboard, from which the caller takes the result. Failures are logged, not answered.
class VXPaletteServices : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillfen.VermiloxMenu.Services")

public:
    static inline const QString ObjectPath = QStringLiteral("/com/quillfen/VermiloxMenu/Services");

    explicit VXPaletteServices(VXAgent &agent, QObject *parent = nullptr);

    // Exports the entries; false when the path is taken.
    bool registerOn(QDBusConnection bus);

    QString lastCleanerClicked() const { return m_lastCleanerClicked; }

public Q_SLOTS:
    void CleanText(const QString &pasteboardName, const QString &userData);
    // Cleans the pasteboard with the cleaner named by the user data (a token or a name).
    void DoCleaner(const QString &pasteboardName, const QString &userData);
    // Cleans with the cleaner last chosen on the palette, when there is one.
    void DoPaletteCleaner(const QString &pasteboardName, const QString &userData);

private:
    VXAgent &m_agent;
    QString m_lastCleanerClicked;
};
