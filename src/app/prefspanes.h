#pragma once

#include "src/app/loginitems.h"
#include "src/app/prefsviewcontroller.h"

#include <QColor>
#include <QPushButton>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class VXDatabase;
class VXPrefsNewDocsController;

// A button that shows a colour and lets the user pick another. The colour lives in the
// defaults, archived, under the key; without a stored value the built-in default applies.
class ColorWell : public QPushButton
{
    Q_OBJECT
public:
    ColorWell(vx::UserDefaults &defaults, const QString &key, QWidget *parent = nullptr);

    QColor color() const;
    void setColor(const QColor &color);
    // Removes the stored colour, so that the built-in one applies.
    void clear();
    void refresh();

signals:
    void colorChanged();

private:
    vx::UserDefaults &m_defaults;
    QString m_key;
};

inline const QString InvisiblesColorKey = QStringLiteral("AppInvisiblesColor");
inline const QString ClipWorkspaceBorderKey = QStringLiteral("ClipWorkspaceBorder");

// Fills a skin pop-up from the skins (tag 0 is a heading, never chosen), each with its image
// "clipback<tag>" at the size, and selects the one of "ClipWorkspaceBorder".
void setupSkinPopup(QComboBox *popup, const vx::UserDefaults &defaults, const QSize &imageSize);

// General: the agent started at login, the invisibles colour, the clipboard workspace's skin.
class VXPrefsGeneralController : public VXPrefsViewController
{
    Q_OBJECT
public:
    inline static const QString AgentBundleIdentifier
        = QStringLiteral("com.quillfen.vermilox7.agent");

    explicit VXPrefsGeneralController(vx::UserDefaults &defaults, QWidget *parent = nullptr);

    void switchInView() override;
    void updateVermiloxMenuState();
    void toggleLaunchAgentAtLogin();
    void clearInvisiblesColor();
    static QStringList groupNames();

private:
    ColorWell *m_colorWell = nullptr;
    QComboBox *m_skinButton = nullptr;
    QCheckBox *m_launchAgent = nullptr;
    std::unique_ptr<LoginItemsManager> m_agentItem;
};

// Clip Workspace: the workspace's skin.
class VXPrefsClipWorkspaceController : public VXPrefsViewController
{
    Q_OBJECT
public:
    explicit VXPrefsClipWorkspaceController(vx::UserDefaults &defaults, QWidget *parent = nullptr);

private:
    QComboBox *m_skinButton = nullptr;
};

// Appearance: the invisibles colour and the toolbars' colour scheme.
class VXPrefsAppearanceController : public VXPrefsViewController
{
    Q_OBJECT
public:
    explicit VXPrefsAppearanceController(vx::UserDefaults &defaults, QWidget *parent = nullptr);

    void clearInvisiblesColor();

private:
    ColorWell *m_colorWell = nullptr;
};

// New Documents: whether a new document is rich or plain text ("NewDocTextFormat"), and the
// fonts new plain and rich documents start with.
class VXPrefsNewDocumentsController : public VXPrefsViewController
{
    Q_OBJECT
public:
    inline static const QString TextFormatKey = QStringLiteral("NewDocTextFormat");

    explicit VXPrefsNewDocumentsController(vx::UserDefaults &defaults, QWidget *parent = nullptr);

    void switchInView() override;
    bool changeFont(const QFont &font) override;

    VXPrefsNewDocsController *fonts() const { return m_fonts; }

private:
    QComboBox *m_format = nullptr;
    VXPrefsNewDocsController *m_fonts = nullptr;
};

// Data File: where the user data package lives. Moving it or choosing another one saves the
// store first, and the store uses the new location at once.
class VXPrefsDatafileController : public VXPrefsViewController
{
    Q_OBJECT
public:
    inline static const QString DatafileURLKey = QStringLiteral("DatafileURL");

    // The store is the application's own unless another is given.
    explicit VXPrefsDatafileController(
        vx::UserDefaults &defaults, VXDatabase *database = nullptr, QWidget *parent = nullptr);

    void switchInView() override;
    // Moves the data package where the user says (across filesystems too: copied, checked,
    // then removed). False when nothing was moved (cancelled or failed, with an alert); the
    // location is then unchanged.
    bool moveDatafile();
    // Takes another data package (a "vermiloxdata" folder only); anything else is refused
    // with an alert.
    bool chooseDatafile();

private:
    void datafileAlert(const QString &message, const QString &information);
    QString currentPath() const;
    VXDatabase &database() const;
    void showPath();

    VXDatabase *m_database = nullptr;
    QLabel *m_path = nullptr;
    QPushButton *m_chooseDatafileButton = nullptr;
    QPushButton *m_moveDatafileButton = nullptr;
};
