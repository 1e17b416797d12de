/*
 * Emits objectChanged() with the given key as the default, overridable notification.
 */
#include "model/observable.h"

void Observable::notifyObjectChanged(const QString &key)
{
    emit objectChanged(key);
}
