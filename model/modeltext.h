#pragma once

#include <QString>

// The texts the model gives new objects.
namespace VXModelText
{

// A localised text of the application's string table (the key itself when missing).
QString localized(const char *key);
// The string form of a newly created UUID.
QString newUUID();

} // namespace VXModelText
