// Reads arbitrary bytes as a cleaner file and as a group list would: whatever the property
// list holds, reading must neither crash nor produce a cleaner that does not write back.
#include "model/cleanerfile.h"
#include "model/vxgrouplist.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vx::LogCapture quiet;
    const QVariant root
        = vx::PropertyList::read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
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
    return 0;
}
