/*
 * Finds leftover files named in a bundled property list and moves them to the trash. The
 * maintenance command runs in a fixed order: look, ask, remove, tell. Nothing is remembered
 * between the steps: the list is read and the disk looked at again in each one, so a file that
 * vanishes meanwhile simply drops out.
 */
#include "src/app/previouscomponents.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/desktop/trash.h"
#include "platform/desktop/userfolders.h"
#include "src/app/appalerts.h"

#include <QFile>
#include <QFileInfo>

namespace PreviousComponents
{

namespace
{

    QString localized(const char *key)
    {
        return vx::localized(QString::fromLatin1(key));
    }

    void tell(const char *messageKey, const QString &detail = QString())
    {
        QString message = localized(messageKey);
        if (!detail.isEmpty())
            message += QStringLiteral("\n\n") + detail;
        AppAlerts::shared().runModal(
            { localized("PreviousComponentTitle"), message, { localized("OK") } });
    }

    // A path that exists, also as a dangling link.
    bool present(const QString &path)
    {
        // exists() follows a link and is false when its target is gone, so isSymLink() is needed
        // to find a dangling one.
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    }

} // namespace

QStringList componentList()
{
    // Without the resource the list is empty: installed() is then false and removeNow() true, with
    // nothing moved.
    const QString path = vx::Bundle::main().pathForResource(ListResource, QStringLiteral("plist"));
    QStringList paths;
    if (path.isEmpty())
        return paths;
    for (const QVariant &entry : vx::PropertyList::readFile(path).toList()) {
        const QString component = entry.toString();
        if (!component.isEmpty())
            paths.append(vx::UserFolders::expandPath(component));
    }
    return paths;
}

bool installed()
{
    for (const QString &path : componentList())
        if (present(path))
            return true;
    return false;
}

bool showAlert()
{
    // The answer is the index of the button, so 0 is "Now"; a different result counts as "Later".
    return AppAlerts::shared().runModal(
               { localized("PreviousComponentTitle"), localized("PreviousComponentMessage"),
                   { localized("PreviousComponentNow"), localized("PreviousComponentLater") } })
        == 0;
}

bool removeNow()
{
    QStringList left;
    for (const QString &path : componentList()) {
        if (!present(path))
            continue;
        // The outcome is judged by looking at the disk again, not by what the move reports.
        vx::Trash::moveToTrash(path);
        if (present(path))
            left.append(path);
        else
            vx::log("Removed: %@", path);
    }
    // Success is told only when every file is really gone.
    if (!left.isEmpty()) {
        vx::log(
            "Removal of older Vermilox Components failed for: %@", left.join(QStringLiteral(", ")));
        return false;
    }
    vx::log("Removal of older Vermilox Components completed.");
    return true;
}

void laterCheckAndRemove()
{
    if (!installed()) {
        tell("PreviousComponentNoneFound");
        return;
    }
    if (!showAlert())
        return;
    if (removeNow()) {
        tell("PreviousComponentSuccess");
        return;
    }
    // removeNow() gives only a yes or no, so the paths still present are gathered anew for the
    // message.
    QStringList left;
    for (const QString &path : componentList())
        if (present(path))
            left.append(path);
    tell("PreviousComponentFailed", left.join(QLatin1Char('\n')));
}

} // namespace PreviousComponents
