#pragma once

// Conversion events (install and activation) that the settings request carries when the
// application turns conversion tracking on.

#include <QString>
#include <QVariantList>

#include <optional>

// Arms the hourly timer on the crash context's queue that runs the conversion callback.
void FLGEventsInit();
// A key for one event type; empty without an advertising identifier or a store item id.
QString FLGEventsGenerateEventKey(const QString &type);
// The install event (when due) and an activation event; nothing unless tracking is on.
std::optional<QVariantList> FLGEventsGetEvents();
