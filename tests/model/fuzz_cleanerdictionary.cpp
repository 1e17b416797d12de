// Reads arbitrary bytes as a cleaner file, a group list and a keyed archive of model objects:
// whatever they hold, reading must neither crash nor produce a cleaner that does not write back.
#include "model/cleanerfile.h"
#include "model/modelarchiving.h"
#include "model/vxgrouplist.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vx::LogCapture quiet;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariant root = vx::PropertyList::read(bytes);
    if (root.typeId() == QMetaType::QVariantMap) {
        const QVariantMap dictionary = root.toMap();
        const bool readable = VXCleanerFile::problemWithDictionary(dictionary).isEmpty();
        VXCleanerPtr cleaner = VXCleaner::cleanerWithDictionary(dictionary);
        if (readable) {
            // A cleaner read from an accepted dictionary survives its own round trip.
            // Compared as written bytes, so that NaN parameters compare equal to themselves.
            const QVariantMap written = cleaner->dictionary();
            const QVariantMap again = VXCleaner::cleanerWithDictionary(written)->dictionary();
            if (vx::PropertyList::write(again) != vx::PropertyList::write(written))
                abort();
        }
        VXGroup::groupWithDictionary(dictionary)->dictionary();
    } else if (root.typeId() == QMetaType::QVariantList) {
        VXGroupList::groupListFromArrayOfDictionaries(root.toList())->arrayOfDictionaries();
    }
    // The same bytes as a keyed archive of model objects.
    VXModelArchiving::registerClasses();
    const QVariant object = vx::KeyedUnarchiver::unarchivedObject(bytes);
    if (VXCleanerPtr cleaner = object.value<VXCleanerPtr>())
        cleaner->dictionary();
    else if (VXGroupListPtr groups = object.value<VXGroupListPtr>())
        groups->arrayOfDictionaries();
    else if (VXGroupPtr group = object.value<VXGroupPtr>())
        group->dictionary();
    return 0;
}
