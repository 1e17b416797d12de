#pragma once

#include "platform/core/error.h"

#include <QString>

#include <optional>

// Answers the Services requests that clean the selected text of another application: the text
// arrives on a pasteboard, is cleaned in place, and the requesting application takes it back
// from there. The user data of a request is the cleaner token, or PickCleanerUserData to let
// the user pick the cleaner first. Stateless. The pick runs on the main thread; the cleaning
// (doCleaner) on any thread, the general pasteboard then read and written through the main
// thread.
class VermiloxService
{
public:
    static inline const QString PickCleanerUserData = QStringLiteral("#cleanText");
    // The mail application, whose Services requests also leave the result on the general
    // pasteboard.
    static inline const QString MailApplication = QStringLiteral("com.apple.mail");

    // The Services message "cleanText". `frontApplication` is the identifier of the application
    // the text came from (empty when unknown). A pick needs a picker window: without one
    // nothing is cleaned and false comes back with *error set. A cancelled pick cleans nothing
    // and is no failure; a request that cleans nothing otherwise is one (see doCleaner).
    bool cleanText(const QString &pasteboardName, const QString &userData,
        const QString &frontApplication, vx::Error *error = nullptr);
    // The first half of cleanText: the token the user data names, or the one the user picks
    // for PickCleanerUserData (CancelToken when the pick was cancelled). Nothing, with *error
    // set, when a pick needs a picker window this process lacks.
    std::optional<QString> cleanerFor(const QString &userData, vx::Error *error = nullptr);

    // Cleans the pasteboard with the cleaner; for the mail application the result is also
    // copied to the general pasteboard in its richest form, as its only type. Refused, false
    // with *error set, as the scripting command that cleans a pasteboard refuses it: no cleaner
    // or one the engine does not have, a pasteboard that does not exist or holds nothing.
    bool doCleaner(const QString &pasteboardName, const QString &token,
        const QString &frontApplication, vx::Error *error = nullptr);

private:
    static void copyToGeneralPasteboard(const QString &pasteboardName);
};
