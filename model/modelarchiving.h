#pragma once

// Registers the keyed-archive forms of the model classes (steps, sub-routines, cleaners,
// groups and group entries) with the keyed archiver. Safe to call more than once; call it
// before archiving or unarchiving model objects.
namespace VXModelArchiving
{

void registerClasses();

} // namespace VXModelArchiving
