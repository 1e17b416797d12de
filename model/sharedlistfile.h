#pragma once

#include <QString>

// The shared list file "vermilox7_plugin_info.plist" in the Application Support folder: every
// group and every cleaner token of the main application, written by the group manager for the
// other deliverables, which never see the data package. Its root dictionary has the keys
// below; a group dictionary is {"name", "list", "richlist"}, a "richlist" item is {"token",
// "hexColor", "name", "description"}.
namespace VXSharedListFile
{

inline const QString FileName = QStringLiteral("vermilox7_plugin_info.plist");

inline const QString AutomaticNamesKey = QStringLiteral("^^AUTOMATIC-NAMES^^");
inline const QString UserListsNamesKey = QStringLiteral("^^USERLISTS-NAMES^^");
inline const QString UserListsAllNamesKey = QStringLiteral("^^USERLISTS-ALL-NAMES^^");
inline const QString MasterKey = QStringLiteral("^^MASTER^^");
inline const QString MasterNamesKey = QStringLiteral("^^MASTER-NAMES^^");
inline const QString TokenInfoKey = QStringLiteral("^^TOKENINFO^^");
inline const QString ReverseTokenInfoKey = QStringLiteral("^^REVERSE_TOKENINFO^^");
inline const QString TextEncodingKey = QStringLiteral("^^TEXT-ENCODING^^");
inline const QString FormatVersionKey = QStringLiteral("^^FORMAT-VERSION^^");
inline constexpr qint64 FormatVersion = 1;

inline const QString GroupNameKey = QStringLiteral("name");
inline const QString GroupListKey = QStringLiteral("list");
inline const QString GroupRichListKey = QStringLiteral("richlist");
inline const QString ItemTokenKey = QStringLiteral("token");
inline const QString ItemColorKey = QStringLiteral("hexColor");
inline const QString ItemNameKey = QStringLiteral("name");
inline const QString ItemDescriptionKey = QStringLiteral("description");

// Pseudo tokens of group entries: a heading row and a separator row.
inline const QString LabelPrefix = QStringLiteral("#LABEL:");
inline const QString SpacerToken = QStringLiteral("#SPACER");

// Posted on the distributed centre whenever the file was rewritten; the user info is the
// whole content of the file.
inline const QString GroupsChangedNotification = QStringLiteral("VXGroupsChangedNotification");

} // namespace VXSharedListFile
