#pragma once

#include "platform/core/error.h"
#include "platform/core/pasteboard.h"

// Puts a cleaning's result on the pasteboard it was read from, in one change, only while the
// pasteboard still holds what was read (`readChangeCount`). A client that gave up may have
// released the pasteboard meanwhile: writing then would create it again with a result nobody
// takes away. A dropped result is logged and answered as an error.
bool WriteCleanedPasteboard(vx::Pasteboard &pasteboard, const QList<vx::PasteboardItem> &cleaned,
    qint64 readChangeCount, vx::Error *errorOut);

// The same for a cleaning that left every item as it was: the items stay where they are and
// only the change count moves, as if they had been written again.
bool TouchCleanedPasteboard(
    vx::Pasteboard &pasteboard, qint64 readChangeCount, vx::Error *errorOut);
