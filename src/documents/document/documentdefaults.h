#pragma once

#include <QString>
#include <QVariantMap>

namespace vx
{
class UserDefaults;
}

// The settings the documents read, with the values they have until the user changes them.
namespace DocumentDefaults
{

inline const QString AllowNoSelectionKey = QStringLiteral("AppAllowNoSelection");
inline const QString DisplayUnknownsKey = QStringLiteral("EditorDisplayUnknowns");
inline const QString InvisiblesColorKey = QStringLiteral("AppInvisiblesColor");
inline const QString ShowRulerKey = QStringLiteral("NewDocShowRuler");
inline const QString DontWarnWhenSwitchingToPlainTextKey
    = QStringLiteral("AppDontWarnWhenSwitchingToPlainText");
inline const QString AddExtensionToNewPlainTextFilesKey
    = QStringLiteral("AddExtensionToNewPlainTextFiles");
inline const QString AutomaticEncodingKey = QStringLiteral("NewDocAutomaticEncoding");
inline const QString OpenEncodingKey = QStringLiteral("NewDocOpenEncoding");
inline const QString PlainFontKey = QStringLiteral("NewDocPlainFont");
inline const QString PlainFontSizeKey = QStringLiteral("NewDocPlainFontSize");
inline const QString RichFontKey = QStringLiteral("NewDocRichFont");
inline const QString RichFontSizeKey = QStringLiteral("NewDocRichFontSize");
inline const QString TextFormatKey = QStringLiteral("NewDocTextFormat");
inline const QString ShowInvisiblesKey = QStringLiteral("NewDocShowInvisibles");
inline const QString ShowWordCountKey = QStringLiteral("NewDocShowWordCount");
// The start zoom of a document window, as an index into 100, 125, 150, 200, 400 and 800 %.
inline const QString DefaultZoomKey = QStringLiteral("NewDocDefaultZoom");
inline const QString EnableAutosaveKey = QStringLiteral("AppEnableAutosave");
inline const QString EncodingsKey = QStringLiteral("Encodings");
inline const QString DebugShowLogsKey = QStringLiteral("DebugShowLogs");
// The prefix of the text view's checking and substitution settings ("NewDocSmartQuotes", ...).
inline const QString TextCheckingPrefix = QStringLiteral("NewDoc");

// The standard settings, with the documents' values registered on first use (a value the
// application registered before is left as it is).
vx::UserDefaults &defaults();

// Registers the values whose keys nothing registered yet.
void registerMissing(vx::UserDefaults &settings, const QVariantMap &values);

} // namespace DocumentDefaults
