/*
 * Builds the callback that asks the person what to do when an opened cleaner differs from their
 * own. The returned function logs the clash, shows an alert with three buttons and turns the
 * answer into a Replace, KeepBoth or Cancel choice.
 */
#include "src/editor/cleanerlist/openedcleanerquestion.h"

#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/gui/alerts.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

VXCleanerImporter::OpenedCleanerQuestion openedCleanerQuestion(
    const QString &path, QWidget *window, std::function<void()> beforeAsking)
{
    using Choice = VXCleanerImporter::OpenedCleanerChoice;
    // The function can run after this call has returned, so it holds its own copies of the path
    // and beforeAsking; the QPointer turns null if the window is destroyed first.
    return [path, over = QPointer<QWidget>(window), beforeAsking = std::move(beforeAsking)](
               const VXCleaner &stored, const VXCleaner &opened) {
        if (beforeAsking)
            beforeAsking();
        vx::log("\u201c%@\u201d differs from the cleaner in \u201c%@\u201d; the person is asked "
                "which to keep.",
            stored.name(), QFileInfo(path).fileName());
        vx::Alert alert;
        alert.messageText = vx::localized(QStringLiteral("\u201c%1\u201d is among your cleaners "
                                                         "already, with other steps or settings."))
                                .arg(stored.name());
        // Both names go in through one arg() call, so a file name that contains "%2" is not itself
        // filled in.
        alert.informativeText = vx::localized(
            QStringLiteral("Replace your cleaner with the one in \u201c%1\u201d (named "
                           "\u201c%2\u201d there), keep both, or leave yours as it is?"))
                                    .arg(QFileInfo(path).fileName(), opened.name());
        alert.buttons = { vx::localized(QStringLiteral("Replace")),
            vx::localized(QStringLiteral("Keep Both")), vx::localized(QStringLiteral("Cancel")) };
        alert.window = over;
        switch (vx::Alerts::shared().run(alert)) {
        case vx::Alerts::FirstButton:
            return Choice::Replace;
        case vx::Alerts::SecondButton:
            return Choice::KeepBoth;
        // An answer other than the first two buttons counts as Cancel.
        default:
            return Choice::Cancel;
        }
    };
}
