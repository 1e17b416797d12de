/*
 * Turns a change notification into an objectChanged() signal carrying its key.
 */
#include "model/rqobservable.h"

void RQObservable::notifyObjectChanged(const QString &key)
{
    emit objectChanged(key);
}
