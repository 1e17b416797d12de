#pragma once

#include "platform/core/range.h"

#include <QString>

// Word finding on plain strings, as the plain find handler and the find pane need it.
namespace TextFinding
{

// The range a double click at the index selects: the run of alphanumeric characters (letters,
// marks and digits of any script) or of horizontal white space around it, or else the one
// character there. Underscore, apostrophe and hyphen are words of their own; a line break is
// never part of a white-space run. An index at or past the end raises
// NSInternalInconsistencyException "location exceeds length".
vx::Range doubleClickAtIndex(const QString &string, qsizetype index);

// True when `other` occurs in the string, compared case-insensitively. An empty `other` never
// occurs.
bool contains(const QString &string, const QString &other);

} // namespace TextFinding
