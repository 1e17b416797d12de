#pragma once

#include <QColor>
#include <QString>

namespace vx
{
class UserDefaults;
}

// The settings of the clipboard workspace ("Clip…"), with the values they have until the user
// changes them, and the tables its zoom and skin settings index.
namespace ClipWorkspaceDefaults
{

inline const QString EnabledKey = QStringLiteral("ClipWorkspaceEnabled");
inline const QString IsRichFormatKey = QStringLiteral("ClipWorkspaceIsRichFormat");
inline const QString DefaultZoomKey = QStringLiteral("ClipWorkspaceDefaultZoom");
inline const QString BorderKey = QStringLiteral("ClipWorkspaceBorder");
inline const QString StickySearchTypeKey = QStringLiteral("ClipStickySearchType");
inline const QString DefaultSearchTypeKey = QStringLiteral("ClipDefaultSearchType");
inline const QString StickySidebarKey = QStringLiteral("ClipStickySidebar");
inline const QString OpenSidebarKey = QStringLiteral("ClipOpenSidebar");
inline const QString CheckSpellingWhileTypingKey = QStringLiteral("ClipCheckSpellingWhileTyping");
inline const QString CheckGrammarWithSpellingKey = QStringLiteral("ClipCheckGrammarWithSpelling");
inline const QString CorrectSpellingAutomaticallyKey
    = QStringLiteral("ClipCorrectSpellingAutomatically");
inline const QString ShowRulerKey = QStringLiteral("ClipShowRuler");
inline const QString DataDetectorsKey = QStringLiteral("ClipDataDetectors");
inline const QString SmartCopyPasteKey = QStringLiteral("ClipSmartCopyPaste");
inline const QString SmartQuotesKey = QStringLiteral("ClipSmartQuotes");
inline const QString SmartDashesKey = QStringLiteral("ClipSmartDashes");
inline const QString SmartLinksKey = QStringLiteral("ClipSmartLinks");
inline const QString TextReplacementKey = QStringLiteral("ClipTextReplacement");
inline const QString ShowInvisiblesKey = QStringLiteral("ClipShowInvisibles");
inline const QString ShowWordCountKey = QStringLiteral("ClipShowWordCount");

// Posted on the local centre when the skin setting changed.
inline const QString SkinChangedNotification = QStringLiteral("VXClipboardSkinChangedNotification");

// The prefix of the text view's checking and substitution settings ("ClipSmartQuotes", ...).
inline const QString TextCheckingPrefix = QStringLiteral("Clip");

// The standard settings, with the workspace's values registered on first use (a value the
// application registered before is left as it is).
vx::UserDefaults &defaults();

// The zoom of "ClipWorkspaceDefaultZoom": 100 % to 800 %; an index outside the table is 100 %.
double zoomForIndex(qint64 index);
// The colour of a skin of "ClipWorkspaceBorder" (1 to 3); invalid for any other value.
QColor skinColor(qint64 skin);

} // namespace ClipWorkspaceDefaults
