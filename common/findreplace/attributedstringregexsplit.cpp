/*
 * Finds where each piece of a regular-expression split lies by searching forward for its text,
 * since the split gives strings without positions, and cuts those ranges out.
 */
#include "common/findreplace/attributedstringregexsplit.h"

#include "common/findreplace/regexstringoperations.h"

namespace AttributedStringUtilities
{

QList<vx::AttributedString> splitWithRegex(const vx::AttributedString &text, const QString &regex)
{
    QList<vx::AttributedString> pieces;
    const QString &string = text.string();
    qsizetype from = 0;
    for (const QString &component : componentsSeparatedByRegex(string, regex)) {
        if (component.isEmpty())
            continue;
        const qsizetype at = string.indexOf(component, from);
        if (at < 0)
            continue;
        pieces.append(text.attributedSubstring({ at, component.size() }));
        // Moving on makes equal pieces resolve to successive places: "a,a" split at the comma
        // gives {0, 1} and {2, 1}.
        from = at + component.size();
    }
    return pieces;
}

} // namespace AttributedStringUtilities
