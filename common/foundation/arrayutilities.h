#pragma once

#include <QList>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <optional>

// Shuffling and moving list elements (the shuffle-lines step, drag-and-drop reordering), and a
// stack on a list.
namespace ArrayUtilities
{

// Shuffles in place: each element from the first to the last but one is exchanged with one at
// or after it, chosen by the C library's random().
template <typename T> void randomize(QList<T> &list)
{
    const qsizetype count = list.size();
    for (qsizetype i = 0; i + 1 < count; ++i)
        list.swapItemsAt(i, i + qsizetype(quint64(::random()) % quint64(count - i)));
}

// Moves the elements at the indexes so they stand, in their previous order, just before the
// element that stood at the destination (at the end for a destination of the list's size).
// Indexes outside the list are ignored.
template <typename T>
void moveObjectsFromIndexes(QList<T> &list, QList<qsizetype> indexes, qsizetype destination)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    destination = std::clamp<qsizetype>(destination, 0, list.size());
    qsizetype movedFromAbove = 0;
    // From the highest index to the lowest. An element from above the destination goes to the
    // destination, in front of those moved there before it; an element from below goes just in
    // front of them too, which is one place further up once it has left its own place.
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
        const qsizetype index = *it;
        if (index < 0 || index >= list.size())
            continue;
        if (index >= destination) {
            list.move(index + movedFromAbove, destination);
            ++movedFromAbove;
        } else {
            --destination;
            list.move(index, destination);
        }
    }
}

// A stack on a list: the last element is the top.
template <typename T> void stackPush(QList<T> &stack, const T &value)
{
    stack.append(value);
}
// A missing (invalid) value is not pushed.
inline void stackPush(QVariantList &stack, const QVariant &value)
{
    if (value.isValid())
        stack.append(value);
}
template <typename T> std::optional<T> stackPop(QList<T> &stack)
{
    if (stack.isEmpty())
        return std::nullopt;
    return stack.takeLast();
}
template <typename T> std::optional<T> stackPeek(const QList<T> &stack)
{
    if (stack.isEmpty())
        return std::nullopt;
    return stack.last();
}
template <typename T> bool stackIsEmpty(const QList<T> &stack)
{
    return stack.isEmpty();
}
template <typename T> void stackClear(QList<T> &stack)
{
    stack.clear();
}

} // namespace ArrayUtilities
