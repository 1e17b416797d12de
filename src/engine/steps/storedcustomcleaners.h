#pragma once

#include "src/engine/core/actionengine.h"

class CustomCleanerStore;

// The registry's custom cleaners taken from the custom-cleaner store: its uuids in display
// order, names and descriptions, and a fresh CustomCleanerAction for each at every rebuild.
class StoredCustomCleaners : public CustomCleanerSource
{
public:
    explicit StoredCustomCleaners(CustomCleanerStore &store);

    QStringList customCleanerIDList() const override;
    QString nameForID(const QString &uuid) const override;
    QString descriptionForID(const QString &uuid) const override;
    BaseActionPtr actionForID(const QString &uuid) const override;

private:
    CustomCleanerStore &m_store;
};
