#pragma once
// One small cleaner and the text the cleaner formatter renders for it, for the tests of the
// formatter and of everything that shows its text (the file previewer).

#include "platform/core/stringstable.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace vxtest
{

// One step of a cleaner's action list as stored.
inline QVariantMap atom(const QString &identifier, const QVariantMap &parameters = {},
    bool enabled = true, bool collapsed = false)
{
    return { { "identifier", identifier }, { "enabled", enabled }, { "collapsed", collapsed },
        { "parameters", parameters } };
}

// A step's name as the catalogue shows it.
inline QString stepName(const QString &identifier)
{
    return vx::localized(identifier, QStringLiteral("ActionData"));
}

// Tidy by Ann: a condition step holding a disabled wrap step, in its "main" list. The lists in
// `before` come ahead of "main".
inline QVariantMap tidyCleaner(const QVariant &version = 4, const QVariantList &before = {})
{
    QVariantList subLists = before;
    subLists.append(QVariantMap { { "name", "main" },
        { "actions",
            QVariantList {
                atom("vermilox.if.match.text",
                    { { "type", 0 }, { "find", "x" }, { "capture_group", 0 } }),
                atom("vermilox.text.wrap", { { "wrap_amount", 72 } }, false),
                atom("vermilox.if.end"),
            } } });
    return {
        { "name", "Tidy" },
        { "author", "Ann" },
        { "min_required", "7.0" },
        { "uuid", "0C5E-77" },
        { "description", "Tidies up" },
        { "version", version },
        { "sub_list", subLists },
    };
}

// The formatter's text for tidyCleaner(), byte for byte.
inline QString tidyCleanerText()
{
    return QStringLiteral("* name: Tidy\n"
                          "* author: Ann\n"
                          "* requires: 7.0\n"
                          "* uuid: 0C5E-77\n"
                          "* description: Tidies up\n"
                          "\n"
                          "   \n"
                          "   - %1\n"
                          "   | type: textual\n"
                          "   | options: contains\n"
                          "   | find: x\n"
                          "   | use capture: $0\n"
                          "\n"
                          "      ~ %2 (disabled)\n"
                          "\n"
                          "   - %3\n"
                          "\n"
                          "\n")
        .arg(stepName("vermilox.if.match.text"), stepName("vermilox.text.wrap"),
            stepName("vermilox.if.end"));
}

} // namespace vxtest
