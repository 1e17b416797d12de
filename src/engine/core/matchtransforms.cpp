/*
 * Turns one regular-expression match at a time into its replacement text.
 */
#include "src/engine/core/matchtransforms.h"

#include "src/engine/core/numberscanner.h"
#include "src/engine/core/stringentitytable.h"

QString TransformMimeEncoding::transformMimeText(const QString &match)
{
    // The first character is skipped without a check: "=E9" scans "E9", giving 0xE9, "é".
    const NumberScanner::Result hex = NumberScanner::scanHex(QStringView(match).mid(1));
    if (!hex.found)
        return QString("");
    return QString(QChar(char16_t(hex.value & 0xFFFF)));
}

QString TransformHTMLEntity::transformHTMLEntityText(const QString &match)
{
    return StringEntityTable::shared().lookupEntityName(match);
}
