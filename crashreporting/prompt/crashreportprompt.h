#pragma once

#include "crashreporting/faultledger.h"

// The question the crash reporter asks before it sends reports, when the report server wants
// the user asked: a modal alert with the server's texts, through the suite's alerts.
FLGPermissionPrompt crashReportPermissionPrompt();
