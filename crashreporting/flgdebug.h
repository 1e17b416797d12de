#pragma once

#include "platform/core/log.h"

// The SDK's debug mode: one flag for the whole process. Diagnostics that begin
// "[Faultledger] " are written only while it is on.
void FLGSetDebugMode(bool on);
bool FLGDebugMode();

template <typename... Args> void FLGDebugLog(const char *fmt, const Args &...args)
{
    if (FLGDebugMode())
        vx::log(fmt, args...);
}
