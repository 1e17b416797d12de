#pragma once

#include <QObject>
#include <QString>

// Base of the model objects whose changes windows bind to. Every mutation of a model object
// ends in notifyObjectChanged() with the key of what changed ("rqItems", "name", ...), so
// there is exactly one place to observe; the default body emits objectChanged().
class Observable : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void notifyObjectChanged(const QString &key);

signals:
    void objectChanged(const QString &key);
};
