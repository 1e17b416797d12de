#pragma once

#include "common/foundation/arrayutilities.h"
#include "model/observable.h"
#include "platform/core/error.h"
#include "platform/core/format.h"
#include "platform/core/range.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <set>

// Row indexes of a selection, kept sorted and unique.
using RQIndexSet = std::set<qsizetype>;

// The key under which an ObservableList announces every change of its items.
inline const QString RQItemsKey = QStringLiteral("rqItems");
// The key under which an ObservableList's items are archived.
inline const QString ObservableListItemsArchiveKey = QStringLiteral("rqArrayItems");

// An ordered container over one list. Every mutation funnels through notifyItemsChanged(), so
// an observer of "rqItems" sees each change exactly once. Index faults raise
// vx::Exception(RangeException) instead of touching memory outside the list.
// T is the stored element: a shared pointer for model objects (so equality is identity, as
// the items define none of their own) or a value type.
template <typename T> class ObservableList : public Observable
{
public:
    using Item = T;

    qsizetype count() const { return m_items.size(); }
    const T &objectAtIndex(qsizetype index) const
    {
        checkIndex(index, "objectAtIndex");
        return m_items.at(index);
    }
    QList<T> objectsAtIndexes(const RQIndexSet &indexes) const
    {
        QList<T> result;
        result.reserve(qsizetype(indexes.size()));
        for (qsizetype i : indexes)
            result.append(objectAtIndex(i));
        return result;
    }
    // The list itself; read-only so that no change escapes the hook.
    const QList<T> &items() const { return m_items; }
    // What `f` gives for each item, in order.
    template <typename List, typename F> List mapped(F f) const
    {
        List result;
        result.reserve(count());
        for (const T &item : m_items)
            result.append(f(item));
        return result;
    }
    typename QList<T>::const_iterator begin() const { return m_items.cbegin(); }
    typename QList<T>::const_iterator end() const { return m_items.cend(); }
    typename QList<T>::const_reverse_iterator rbegin() const { return m_items.crbegin(); }
    typename QList<T>::const_reverse_iterator rend() const { return m_items.crend(); }
    qsizetype indexOfObject(const T &object) const { return m_items.indexOf(object); }
    bool containsObject(const T &object) const { return m_items.contains(object); }

    void insertObject(const T &object, qsizetype index)
    {
        checkInsertIndex(index, "insertObject:atIndex:");
        m_items.insert(index, object);
        notifyItemsChanged();
    }
    // objects[k] ends up at the k-th smallest index of the set.
    void insertObjects(const QList<T> &objects, const RQIndexSet &indexes)
    {
        if (qsizetype(indexes.size()) != objects.size())
            throw vx::Exception(vx::InvalidArgumentException,
                vx::format("insertObjects:atIndexes: %ld objects for %ld indexes", objects.size(),
                    qsizetype(indexes.size())));
        qsizetype k = 0;
        for (qsizetype index : indexes) {
            if (index < 0 || index > m_items.size())
                rangeFault("insertObjects:atIndexes:", index);
            m_items.insert(index, objects.at(k++));
        }
        notifyItemsChanged();
    }
    void addObject(const T &object)
    {
        m_items.append(object);
        notifyItemsChanged();
    }
    void addObjectsFromArray(const QList<T> &objects)
    {
        m_items.append(objects);
        notifyItemsChanged();
    }
    // Removes every element equal to the object.
    void removeObject(const T &object)
    {
        m_items.removeAll(object);
        notifyItemsChanged();
    }
    void removeObjectAtIndex(qsizetype index)
    {
        checkIndex(index, "removeObjectAtIndex:");
        m_items.removeAt(index);
        notifyItemsChanged();
    }
    void removeObjectsAtIndexes(const RQIndexSet &indexes)
    {
        checkIndexes(indexes, "removeObjectsAtIndexes:");
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
            m_items.removeAt(*it);
        notifyItemsChanged();
    }
    void replaceObjectsInRange(vx::Range range, const QList<T> &objects)
    {
        if (range.location < 0 || range.length < 0 || range.end() > m_items.size())
            rangeFault("replaceObjectsInRange:withObjectsFromArray:", range.end());
        m_items.remove(range.location, range.length);
        for (qsizetype k = 0; k < objects.size(); ++k)
            m_items.insert(range.location + k, objects.at(k));
        notifyItemsChanged();
    }
    void replaceObjectAtIndex(qsizetype index, const T &object)
    {
        checkIndex(index, "replaceObjectAtIndex:withObject:");
        m_items[index] = object;
        notifyItemsChanged();
    }
    void removeAllObjects()
    {
        m_items.clear();
        notifyItemsChanged();
    }

    // Moves the rows of `indexes` so that they stand together, in their former order, before
    // the row that was at `drop` (both counted in the list as it was before the move); rows
    // not moved keep their order. An empty set changes nothing but is still announced.
    void moveObjectsFromIndexes(const RQIndexSet &indexes, qsizetype drop)
    {
        checkIndexes(indexes, "moveObjectsFromIndexes:toIndex:");
        checkInsertIndex(drop, "moveObjectsFromIndexes:toIndex:");
        ArrayUtilities::moveObjectsFromIndexes(
            m_items, QList<qsizetype>(indexes.begin(), indexes.end()), drop);
        notifyItemsChanged();
    }

    // Reorders the items by a strict weak ordering, as one change.
    void sortItems(const std::function<bool(const T &, const T &)> &lessThan)
    {
        std::stable_sort(m_items.begin(), m_items.end(), lessThan);
        notifyItemsChanged();
    }

    void notifyItemsChanged() { notifyObjectChanged(RQItemsKey); }

private:
    void checkIndexes(const RQIndexSet &indexes, const char *operation) const
    {
        if (!indexes.empty()) {
            checkIndex(*indexes.begin(), operation);
            checkIndex(*indexes.rbegin(), operation);
        }
    }
    void checkIndex(qsizetype index, const char *operation) const
    {
        if (index < 0 || index >= m_items.size())
            rangeFault(operation, index);
    }
    void checkInsertIndex(qsizetype index, const char *operation) const
    {
        if (index < 0 || index > m_items.size())
            rangeFault(operation, index);
    }
    [[noreturn]] void rangeFault(const char *operation, qsizetype index) const
    {
        throw vx::Exception(vx::RangeException,
            vx::format("-[RQArray %s]: index %ld beyond bounds [0 .. %ld]", operation, index,
                m_items.size() - 1));
    }

    QList<T> m_items;
};
