/*
 * Adapts the custom-cleaner store to the CustomCleanerSource interface by passing each query
 * straight on. The store is held by reference and must outlive this object.
 */
#include "src/engine/steps/storedcustomcleaners.h"

#include "model/customcleanerstore.h"
#include "src/engine/steps/customcleaneraction.h"

StoredCustomCleaners::StoredCustomCleaners(CustomCleanerStore &store)
    : m_store(store)
{
}

QStringList StoredCustomCleaners::customCleanerIDList() const
{
    return m_store.customCleanerIDList();
}

QString StoredCustomCleaners::nameForID(const QString &uuid) const
{
    return m_store.nameForID(uuid);
}

QString StoredCustomCleaners::descriptionForID(const QString &uuid) const
{
    return m_store.descriptionForID(uuid);
}

// The uuid is not checked here; the new action receives it together with the store.
BaseActionPtr StoredCustomCleaners::actionForID(const QString &uuid) const
{
    return std::make_shared<CustomCleanerAction>(uuid, m_store);
}
