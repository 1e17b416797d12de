/*
 * Puts a cleaning's result on a pasteboard, or only moves its change count, and turns the outcome
 * into a bool with an optional error. Both entry points hand the count seen at reading to the
 * pasteboard, which makes the comparison itself, and pass the count it answers to one shared
 * report.
 */
#include "src/engine/server/cleanedpasteboardwriter.h"

#include "platform/core/log.h"

namespace
{

// The answer to a conditional write that gave the new change count `count` (0: not written,
// -1: failed with `error`).
bool reportWrite(vx::Pasteboard &pasteboard, qint64 count, vx::Error error, vx::Error *errorOut)
{
    // Returns before *errorOut is touched, so an older error stays in it: callers must go by the
    // bool.
    if (count > 0)
        return true;
    if (count == 0) {
        vx::log("The pasteboard %@ was changed or released while it was cleaned; the cleaned "
                "text is dropped.",
            pasteboard.name());
        // A count of 0 is a refusal, so this error replaces the one passed in; a negative count
        // keeps the pasteboard's own.
        error = vx::Error(vx::PasteboardErrorDomain, vx::PasteboardChangedMeanwhile,
            QStringLiteral("The pasteboard “%1” was changed or released while it was cleaned, so "
                           "the cleaned text was not put on it.")
                .arg(vx::logExcerpt(pasteboard.name())));
    } else {
        vx::log(
            "The cleaned text cannot be put on the pasteboard %@: %@", pasteboard.name(), error);
    }
    if (errorOut)
        *errorOut = error;
    return false;
}

} // namespace

bool WriteCleanedPasteboard(vx::Pasteboard &pasteboard, const QList<vx::PasteboardItem> &cleaned,
    qint64 readChangeCount, vx::Error *errorOut)
{
    vx::Error error;
    const qint64 count = pasteboard.replaceContentsIfUnchanged(cleaned, readChangeCount, &error);
    return reportWrite(pasteboard, count, error, errorOut);
}

bool TouchCleanedPasteboard(vx::Pasteboard &pasteboard, qint64 readChangeCount, vx::Error *errorOut)
{
    vx::Error error;
    const qint64 count = pasteboard.touchContentsIfUnchanged(readChangeCount, &error);
    return reportWrite(pasteboard, count, error, errorOut);
}
