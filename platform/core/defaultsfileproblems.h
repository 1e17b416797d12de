#pragma once

#include "platform/core/error.h"

#include <QString>

#include <functional>

namespace vx
{

// Problems with a settings (defaults) file that the user must hear of:
// - Damaged: the file was there but could not be read as a dictionary (damaged, cut short,
//   emptied). It is renamed to "<file>.damaged-<date>" (movedTo) when it is read or written;
//   the domain then works from its registered defaults and is saved again.
// - NotSaved: the file could not be written (a full disk, no permission); told once until a
//   write succeeds again. The changes stay pending for the next synchronize().
struct DefaultsFileProblem {
    enum class Kind { Damaged, NotSaved };
    Kind kind = Kind::Damaged;
    QString domain;
    QString path;
    QString movedTo;
    Error error;
};

// The reporter hears of each problem on the thread that found it, with no defaults lock held;
// problems found before a reporter was set are told to the first one set. An empty function
// stops the reports (they are kept for the next reporter).
using DefaultsFileProblemReporter = std::function<void(const DefaultsFileProblem &)>;
void setDefaultsFileProblemReporter(DefaultsFileProblemReporter reporter);

} // namespace vx
