/*
 * Supplies the application's default settings and puts them in place at launch.
 * registeredDefaults() builds the whole table without touching any store, and
 * setupDefaultPreferences() registers it, lets VXApplicationDefaults write its own settings, fills
 * in the location of the data file, drops an old key and synchronizes. Registered values answer
 * only where nothing is stored, so a user's choice wins over the table.
 */
#include "src/app/defaultpreferences.h"

#include "clients/hotkeys/groupcolor.h"
#include "common/foundation/supportfolder.h"
#include "model/appservices.h"
#include "model/vxdatabase.h"
#include "platform/core/color.h"
#include "platform/core/stringstable.h"
#include "platform/core/typedstream.h"
#include "platform/core/userdefaults.h"

#include <QUrl>

namespace AppDefaultPreferences
{

namespace
{

    // Keys of earlier versions whose stored values must not override the registered ones.
    void removeOldKeys(vx::UserDefaults &defaults)
    {
        // With the stored value gone, the yes registered for this key is what a reader finds after
        // each setup.
        defaults.removeObject(AgentLaunchKey);
    }

} // namespace

// The map is built anew at each call. The group names in it pass through vx::localized(), so their
// values follow the language in effect at that moment.
QVariantMap registeredDefaults()
{
    const QVariant yes(true);
    const QVariant no(false);
    // The registered feed is that of current systems; the updater sets the exact one at start.
    const QString feed = UpdateFeedAddress + QStringLiteral("?feed=VX7-LION");
    // Encodings are unsigned 32-bit values: "automatic" is 0xFFFFFFFF, never -1.
    const QVariant automaticEncoding(quint64(0xFFFFFFFFu));

    // The types matter as much as the values. Whole numbers are wrapped as qint64 and switches as
    // bool, while the invisibles colour is stored as a typed stream, not as a colour object. The
    // automatic encoding is wrapped as quint64, so it reads back as 4294967295; a signed 32-bit
    // value would turn it into -1. The key strings are the names under which values are stored:
    // when one is renamed, a setting saved under the old name is no longer found.
    QVariantMap d {
        // Application
        { UseCustomHelpDisplayKey, no },
        { QStringLiteral("AppEnableAutosave"), yes },
        // Nothing is sent until the user turns crash reports on.
        { EnableCrashReportsKey, no },
        { QStringLiteral("AppAllowNoSelection"), yes },
        { QuitWhenLastWindowClosedKey, yes },
        { QStringLiteral("AppDontWarnWhenSwitchingToPlainText"), no },
        { QStringLiteral("NSRecentDocumentsLimit"), qint64(10) },
        { QStringLiteral("AppFilterUsesAnd"), yes },
        { QStringLiteral("AppSortedLibrary"), no },
        { QStringLiteral("AppInvisiblesColor"),
            vx::TypedStream::writeColor(vx::Color::calibratedRgb(0.437, 0.684, 0.925, 1.0)) },
        { QStringLiteral("AppPaletteDisplayStyle"), qint64(0) },
        { QStringLiteral("GrayscaleToolbar"), no },
        { IgnoreCustomIconKey, no },
        { LastVersionRunKey, QStringLiteral("0") },
        { LastPreferenceViewKey, QStringLiteral("prefs.general") },
        { QStringLiteral("AppIgnoreUnicodeSoftReturns"), no },
        { QStringLiteral("AppActionSourceListNameOnly"), yes },
        { QStringLiteral("ShowDataFilePref"), no },
        { QStringLiteral("DefaultCleanerGroup"), vx::localized(QStringLiteral(":Standard")) },
        { QStringLiteral("TreatWorkflowsAsCleaners"), no },
        { QStringLiteral("DisableAutoUpdatePlugins"), no },
        // Clipboard workspace
        { ClipWorkspaceEnabledKey, yes },
        { QStringLiteral("ClipWorkspaceIsRichFormat"), yes },
        { QStringLiteral("ClipWorkspaceDefaultZoom"), qint64(0) },
        { QStringLiteral("ClipWorkspaceBorder"), qint64(1) },
        { QStringLiteral("ClipDefaultSearchType"), qint64(0) },
        { QStringLiteral("ClipOpenSidebar"), qint64(1) },
        { QStringLiteral("ClipStickySidebar"), no },
        { QStringLiteral("ClipStickySearchType"), yes },
        { QStringLiteral("ClipCheckSpellingWhileTyping"), yes },
        { QStringLiteral("ClipCheckGrammarWithSpelling"), yes },
        { QStringLiteral("ClipCorrectSpellingAutomatically"), yes },
        { QStringLiteral("ClipShowRuler"), yes },
        { QStringLiteral("ClipDataDetectors"), no },
        { QStringLiteral("ClipSmartCopyPaste"), yes },
        { QStringLiteral("ClipSmartQuotes"), no },
        { QStringLiteral("ClipSmartDashes"), no },
        { QStringLiteral("ClipSmartLinks"), no },
        { QStringLiteral("ClipTextReplacement"), yes },
        { QStringLiteral("ClipShowInvisibles"), yes },
        { QStringLiteral("ClipShowWordCount"), no },
        // New documents
        { NewDocTextFormatKey, yes },
        { QStringLiteral("NewDocCheckSpellingWhileTyping"), yes },
        { QStringLiteral("NewDocCheckGrammarWithSpelling"), yes },
        { QStringLiteral("NewDocCorrectSpellingAutomatically"), yes },
        { QStringLiteral("NewDocShowRuler"), yes },
        { QStringLiteral("NewDocDataDetectors"), no },
        { QStringLiteral("NewDocSmartCopyPaste"), yes },
        { QStringLiteral("NewDocSmartQuotes"), no },
        { QStringLiteral("NewDocSmartDashes"), no },
        { QStringLiteral("NewDocSmartLinks"), no },
        { QStringLiteral("NewDocTextReplacement"), yes },
        { QStringLiteral("NewDocDefaultSearchType"), qint64(0) },
        { QStringLiteral("NewDocShowInvisibles"), yes },
        { QStringLiteral("NewDocShowWordCount"), no },
        { QStringLiteral("AddExtensionToNewPlainTextFiles"), yes },
        { QStringLiteral("NewDocAutomaticEncoding"), qint64(4) },
        { QStringLiteral("NewDocPlainFont"), QStringLiteral("Courier") },
        { QStringLiteral("NewDocPlainFontSize"), 12.0 },
        { QStringLiteral("NewDocRichFont"), QStringLiteral("Helvetica") },
        { QStringLiteral("NewDocRichFontSize"), 12.0 },
        { QStringLiteral("NewDocOpenEncoding"), automaticEncoding },
        { QStringLiteral("NewDocSaveEncoding"), automaticEncoding },
        // Updates and news
        { CheckAtStartupKey, yes },
        { QStringLiteral("ShowBetaReleases"), no },
        { FeedURLKey, feed },
        { QStringLiteral("VXNewsNextCheckTime"), qint64(0) },
        { QStringLiteral("VXNewsDisplayCountsByUUID"), QVariantMap() },
        // Services and agent
        { ServicesInstalledKey, no },
        { ServicesGroupKey, vx::localized(QStringLiteral("MyList")) },
        { QStringLiteral("ServicesShortcuts"), QVariantMap() },
        { QStringLiteral("VXUInstalled"), no },
        { AgentLaunchKey, yes },
        { AgentLifeKey, DefaultAgentLife },
        // Editor and search
        { QStringLiteral("CCEditorGroupColor"), GroupColor().archivedData() },
        { QStringLiteral("CCEditorCurrentUUID"), QString() },
        { QStringLiteral("CCEditorShowProperties"), no },
        { QStringLiteral("CCEditorAllowMultipleSelection"), no },
        { QStringLiteral("EditorShowNospaceCount"), no },
        { QStringLiteral("EditorDisplayUnknowns"), no },
        { QStringLiteral("SearchHistoryLimit"), qint64(25) },
        { QStringLiteral("SearchAutoFindClip"), no },
    };
    // The debugging switches share one value, so they are added in a loop, and a new switch that
    // starts off needs just its key here.
    for (const char *key : { "DebugShowBetaActions", "DebugShowSpecialActins", "DebugCCEditor",
             "DebugWriteExtendedLogs", "DebugShowDeveloperTab", "DebugCustomPopover",
             "DebugUseOldReplaceHandler", "DebugShowLogs", "DebugShowDevelopMenu" })
        d.insert(QString::fromLatin1(key), no);
    return d;
}

void setupDefaultPreferences(vx::UserDefaults &defaults)
{
    // Registering stores nothing; it sets what a read falls back on. A default changed in the
    // table therefore reaches users who never set that key, and the others keep their own value.
    defaults.registerDefaults(registeredDefaults());
    // The statistics the engine counts, and the wrap settings, which are the application's own
    // rather than the user's: they are written anew at every launch, over whatever was stored.
    VXApplicationDefaults::setupDefaultPreferences(defaults);

    if (defaults.stringForKey(VXDatabase::DatafileURLKey).isEmpty()) {
        const QString package
            = DirectoryLocations::fileInApplicationSupportDirectory(DataPackageName);
        // With no path to offer, the key stays empty and the next launch tries again.
        if (!package.isEmpty())
            defaults.setObject(QUrl::fromLocalFile(package).toString(), VXDatabase::DatafileURLKey);
    }
    removeOldKeys(defaults);
    // Synchronizing comes last so that the settings written above, the data file's location and
    // the removal of the old key are all covered by one call.
    defaults.synchronize();
}

} // namespace AppDefaultPreferences
