#pragma once

#include "model/observablelist.h"
#include "platform/core/keyedarchiver.h"

#include <optional>

// Keyed archiving of an ObservableList's items under "rqArrayItems". The item type must be a value
// the archiver knows (a registered class or a built-in kind).

template <typename T> void encodeRQArrayItems(const QList<T> &items, vx::KeyedArchiver &archiver)
{
    QVariantList archived;
    archived.reserve(items.size());
    for (const T &item : items)
        archived.append(QVariant::fromValue(item));
    archiver.encodeObject(archived, ObservableListItemsArchiveKey);
}

template <typename T>
void encodeRQArrayItems(const ObservableList<T> &array, vx::KeyedArchiver &archiver)
{
    encodeRQArrayItems(array.items(), archiver);
}

// The archived items that are of the array's type, in order; none when the key is missing.
template <typename T> QList<T> decodeRQArrayItems(vx::KeyedUnarchiver &unarchiver)
{
    QList<T> items;
    const QVariantList archived = unarchiver.decodeObject(ObservableListItemsArchiveKey).toList();
    items.reserve(archived.size());
    for (const QVariant &value : archived) {
        if (value.metaType() == QMetaType::fromType<T>())
            items.append(value.value<T>());
    }
    return items;
}

// The value archived under the key when it is of the type T; none when the key is missing or
// holds another kind of value.
template <typename T>
std::optional<T> decodeArchivedValue(vx::KeyedUnarchiver &unarchiver, const QString &key)
{
    if (!unarchiver.containsValue(key))
        return std::nullopt;
    const QVariant value = unarchiver.decodeObject(key);
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}
