#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QThread;

// A serial queue: one named thread with its own event loop. Work given to it runs in order,
// one item at a time; sync() waits for its item (and runs it at once when called from the
// queue's own thread, so nested use cannot deadlock).
class FLGDispatchQueue
{
public:
    explicit FLGDispatchQueue(const QString &name);
    ~FLGDispatchQueue();
    FLGDispatchQueue(const FLGDispatchQueue &) = delete;
    FLGDispatchQueue &operator=(const FLGDispatchQueue &) = delete;

    QString name() const;
    void async(std::function<void()> work);
    void sync(const std::function<void()> &work);
    // Runs the work on the queue after the delay, however long (a timer alone holds less than
    // 25 days; longer waits are made of several).
    void after(qint64 milliseconds, std::function<void()> work);
    bool isCurrent() const;
    // The object that lives on the queue's thread (a parent for its timers and sockets).
    QObject *context() const;

private:
    QString m_name;
    QThread *m_thread;
    QObject *m_context;
};
