#pragma once

#include "model/rqarray.h"
#include "platform/core/keyedarchiver.h"

// Keyed archiving of an RQArray's items under "rqArrayItems". The item type must be a value
// the archiver knows (a registered class or a built-in kind).

template <typename T> void encodeRQArrayItems(const RQArray<T> &array, vx::KeyedArchiver &archiver)
{
    QVariantList items;
    items.reserve(array.count());
    for (const T &item : array.items())
        items.append(QVariant::fromValue(item));
    archiver.encodeObject(items, RQArrayItemsArchiveKey);
}

// The archived items that are of the array's type, in order; none when the key is missing.
template <typename T> QList<T> decodeRQArrayItems(vx::KeyedUnarchiver &unarchiver)
{
    QList<T> items;
    const QVariantList archived = unarchiver.decodeObject(RQArrayItemsArchiveKey).toList();
    items.reserve(archived.size());
    for (const QVariant &value : archived) {
        if (value.metaType() == QMetaType::fromType<T>())
            items.append(value.value<T>());
    }
    return items;
}
