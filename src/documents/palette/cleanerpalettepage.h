#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class ClientCleanerLibrary;

// The HTML of the cleaner palette's page: the page template filled with a style sheet and the
// list of a group's items. Every text that comes from the user's groups (names, descriptions,
// tokens, colours) is escaped or checked before it goes into the page, so a cleaner named
// "<b>&" shows as written and cannot change the page.
//
// A cleaner row is a link whose address carries the token (linkForToken); a click on it comes
// back as that address (tokenForLink).
namespace CleanerPalettePage
{

// Where the template puts the style sheet's address, and the element that holds the list.
inline const QString StyleSheetPlaceholder = QStringLiteral("__STYLESHEETNAME__");
inline const QString ListElementId = QStringLiteral("MainList");
inline const QString TokenScheme = QStringLiteral("vxtoken");

// The item's "hexColor" when it is "#" and six hexadecimal digits, else "#000000".
QString itemColor(const QVariantMap &item);

// One <li> per item inside a <ul>: "vxspacer" rows, "vxlabel" rows in their colour, and
// "buttons" rows holding a link with the token, the description as title and the name.
QString listHTML(const QVariantList &items, const ClientCleanerLibrary &library);

// The template with the style sheet's address in place of the placeholder and the list as the
// whole content of the element with id "MainList" (the page without a list when the template
// has no such element). An empty template gives an empty page.
QString pageHTML(const QString &templateText, const QUrl &styleSheet, const QString &list);

QUrl linkForToken(const QString &token);
// The token of a row's link; an empty string for any other address.
QString tokenForLink(const QUrl &link);

} // namespace CleanerPalettePage
