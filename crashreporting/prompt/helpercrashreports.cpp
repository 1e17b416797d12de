/*
 * Starts the helper's crash reporter and, only when that yields one, gives it the suite's
 * permission prompt.
 */
#include "crashreporting/prompt/helpercrashreports.h"

#include "crashreporting/faultledger.h"
#include "crashreporting/prompt/crashreportprompt.h"

void startHelperCrashReports()
{
    if (Faultledger *reporter
        = Faultledger::startSuiteHelper(QStringLiteral("4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13")))
        reporter->setPermissionPrompt(crashReportPermissionPrompt());
}
