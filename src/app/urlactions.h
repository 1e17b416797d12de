#pragma once

#include <QString>

// Addresses of the application's own scheme, "x-vermilox7-action://ACTION", which the desktop
// hands to the application (a link in a web page or a note, for example).
namespace AppURLActions
{

inline const QString Scheme = QStringLiteral("x-vermilox7-action");
inline const QString CheckForUpdates = QStringLiteral("checkforupdates");
inline const QString CheckForBetaUpdates = QStringLiteral("checkforbetaupdates");

// Whether the text is an address of the scheme (compared without regard to case).
bool isActionURL(const QString &text);
// The lower-cased action of such an address (its host, percent escapes replaced as UTF-8);
// empty for any other text, and for an address of the scheme that is more than
// "x-vermilox7-action://ACTION" (a path, a query, no "//").
QString actionForURL(const QString &text);
// Whether the application carries out the (lower-cased) action.
bool isKnownAction(const QString &action);

} // namespace AppURLActions
