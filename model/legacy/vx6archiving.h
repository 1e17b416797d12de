#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace vx
{
class KeyedUnarchiver;
}

// What an object of a class nobody knows decodes as, so that decoding an old archive goes on
// past it. It holds nothing.
struct VX6PlainObject {
};
Q_DECLARE_METATYPE(VX6PlainObject)

// Keyed archiving of the previous generation's model. Its archives name the classes with that
// generation's names ("VXCleaner", "VXActionAtom", ...), which today belong to the current
// model, so a reader maps them to the "VX6" classes registered here.
namespace VX6Archiving
{

// Registers the "VX6" classes with the keyed archiver. Safe to call more than once.
void registerClasses();

// Makes the unarchiver decode the previous generation's class names as the "VX6" classes,
// and any other class it cannot decode as a VX6PlainObject (with the log line
// "cannotDecodeObjectOfClassName:<name> originalClasses:<chain>"); with unknownClasses, such
// classes are listed there once each.
void prepareUnarchiver(vx::KeyedUnarchiver &unarchiver, QStringList *unknownClasses = nullptr);

} // namespace VX6Archiving
