#include "src/engine/builtins/linesort.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace
{

constexpr unsigned MaxThreads = 8;

// Runs job(0) .. job(count - 1), each on its own thread but the first, which runs on the
// caller's; the first exception a job throws is thrown again once all have ended.
void runEach(unsigned count, const std::function<void(unsigned)> &job)
{
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto guarded = [&](unsigned i) {
        try {
            job(i);
        } catch (...) {
            const std::lock_guard<std::mutex> locked(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(count);
    for (unsigned i = 1; i < count; ++i)
        workers.emplace_back(guarded, i);
    guarded(0);
    for (std::thread &worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

// The first of `parts` nearly equal slices of [0, n) ... the end of the last.
std::vector<std::size_t> sliceBounds(std::size_t n, unsigned parts)
{
    std::vector<std::size_t> bounds(parts + 1);
    for (unsigned i = 0; i <= parts; ++i)
        bounds[i] = n * i / parts;
    return bounds;
}

// A stable sort that sorts slices side by side and merges them pairwise, rounds of merges
// side by side too; a merge takes the earlier slice's element first among equal ones, so the
// order is the one a serial stable sort gives.
template <typename Less>
void stableSort(std::vector<std::size_t> &order, const Less &less, unsigned threads)
{
    const std::size_t n = order.size();
    if (threads <= 1) {
        std::stable_sort(order.begin(), order.end(), less);
        return;
    }
    const std::vector<std::size_t> bounds = sliceBounds(n, threads);
    runEach(threads, [&](unsigned i) {
        std::stable_sort(
            order.begin() + qsizetype(bounds[i]), order.begin() + qsizetype(bounds[i + 1]), less);
    });
    std::vector<std::size_t> merged(n);
    for (unsigned width = 1; width < threads; width *= 2) {
        const unsigned merges = (threads + 2 * width - 1) / (2 * width);
        runEach(merges, [&](unsigned m) {
            const unsigned first = m * 2 * width;
            const std::size_t low = bounds[first];
            const std::size_t middle = bounds[std::min(first + width, threads)];
            const std::size_t high = bounds[std::min(first + 2 * width, threads)];
            std::merge(order.begin() + qsizetype(low), order.begin() + qsizetype(middle),
                order.begin() + qsizetype(middle), order.begin() + qsizetype(high),
                merged.begin() + qsizetype(low), less);
        });
        order.swap(merged);
    }
}

// Comparing like QCollator::compare of the C locale, which has no collator and compares the
// strings' case-folded UTF-16 units. A line of ASCII alone carries the folded form of its first
// eight units, which decides most comparisons without reading the line; lines with any other
// character are compared by the same comparison QCollator falls back to.
class FoldedLines
{
public:
    FoldedLines(QStringView text, const std::vector<vx::Range> &lines, unsigned threads)
        : m_lines(lines.size())
    {
        const std::vector<std::size_t> bounds = sliceBounds(lines.size(), threads);
        runEach(threads, [&](unsigned part) {
            for (std::size_t i = bounds[part]; i < bounds[part + 1]; ++i)
                m_lines[i] = folded(text.mid(lines[i].location, lines[i].length));
        });
    }

    int compare(std::size_t a, std::size_t b) const
    {
        const Line &x = m_lines[a];
        const Line &y = m_lines[b];
        if (!x.ascii || !y.ascii)
            return x.text.compare(y.text, Qt::CaseInsensitive);
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix ? -1 : 1;
        const qsizetype common = std::min(x.text.size(), y.text.size());
        for (qsizetype i = std::min<qsizetype>(PrefixUnits, common); i < common; ++i) {
            const int difference = fold(x.text[i].unicode()) - fold(y.text[i].unicode());
            if (difference)
                return difference;
        }
        return x.text.size() < y.text.size() ? -1 : x.text.size() > y.text.size() ? 1 : 0;
    }

private:
    static constexpr qsizetype PrefixUnits = 8;

    struct Line {
        QStringView text;
        // The first eight folded units, the first in the highest byte, zeros past the end:
        // a difference here orders the lines as the units do (a line that ends first has
        // only zeros where the other has a unit, so it comes first unless that unit is
        // U+0000, when the prefixes are equal and the units decide).
        quint64 prefix = 0;
        bool ascii = false;
    };

    static int fold(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit; }

    static Line folded(QStringView text)
    {
        Line line { text, 0, true };
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                line.ascii = false;
                return line;
            }
        }
        for (qsizetype i = 0; i < PrefixUnits; ++i)
            line.prefix
                = (line.prefix << 8) | quint64(i < text.size() ? fold(text[i].unicode()) : 0);
        return line;
    }

    std::vector<Line> m_lines;
};

// Comparing like QCollator::compare with a collator: by sort keys, which order as the
// collator's own comparison does, except that QCollator puts an empty string before any
// other, even one the collator would take as equal to it (a line of ignorable characters).
class CollatedLines
{
public:
    CollatedLines(QStringView text, const std::vector<vx::Range> &lines, unsigned threads)
    {
        m_keys.resize(lines.size());
        m_empty.resize(lines.size());
        const std::vector<std::size_t> bounds = sliceBounds(lines.size(), threads);
        runEach(threads, [&](unsigned part) {
            // A collator of its own for each thread.
            const QCollator collator = caseInsensitiveCollator();
            for (std::size_t i = bounds[part]; i < bounds[part + 1]; ++i) {
                m_empty[i] = lines[i].isEmpty();
                m_keys[i].emplace(
                    collator.sortKey(text.mid(lines[i].location, lines[i].length).toString()));
            }
        });
    }

    int compare(std::size_t a, std::size_t b) const
    {
        if (m_empty[a] || m_empty[b])
            return int(m_empty[b]) - int(m_empty[a]);
        return m_keys[a]->compare(*m_keys[b]);
    }

    static QCollator caseInsensitiveCollator()
    {
        QCollator collator { QLocale() };
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        return collator;
    }

private:
    std::vector<std::optional<QCollatorSortKey>> m_keys;
    std::vector<char> m_empty;
};

template <typename Lines>
std::vector<std::size_t> sortWith(
    const Lines &lines, std::size_t count, bool ascending, unsigned threads)
{
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    if (ascending)
        stableSort(
            order, [&](std::size_t a, std::size_t b) { return lines.compare(a, b) < 0; }, threads);
    else
        stableSort(
            order, [&](std::size_t a, std::size_t b) { return lines.compare(b, a) < 0; }, threads);
    return order;
}

} // namespace

namespace LineSort
{

std::vector<std::size_t> sortedOrder(QStringView text, const std::vector<vx::Range> &lines,
    bool ascending, std::size_t parallelFrom, unsigned threads)
{
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1U, MaxThreads);
    if (lines.size() < std::max<std::size_t>(parallelFrom, 2))
        threads = 1;
    threads = unsigned(std::min<std::size_t>(threads, lines.size() / 2 + 1));

    // QCollator compares with a collator of the locale's, but for the C locale, which it
    // compares by code unit.
    if (CollatedLines::caseInsensitiveCollator().locale().language() == QLocale::C)
        return sortWith(FoldedLines(text, lines, threads), lines.size(), ascending, threads);
    return sortWith(CollatedLines(text, lines, threads), lines.size(), ascending, threads);
}

} // namespace LineSort
