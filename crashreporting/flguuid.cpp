/*
 * Builds 16-byte identifiers by packing clock, counter, process id and caller bytes in a fixed
 * order, then renders them as dashed hex. The counter separates identifiers made within the same
 * millisecond. Overrides and counter are process-wide, so a test's replacement stays in force
 * until it is reset.
 */
#include "crashreporting/flguuid.h"

#include <QMutex>

#include <chrono>

#include <unistd.h>

namespace
{

QMutex mutex;
uint16_t sequence = 0;
std::function<FLGUUID::Clock()> clockOverride;
std::function<uint32_t()> processIdOverride;

// Call with `mutex` held. The override runs under that non-recursive lock, so it must not call
// back into this class's generator or setters, or it deadlocks.
FLGUUID::Clock now()
{
    if (clockOverride)
        return clockOverride();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return { ms / 1000, static_cast<uint32_t>(ms % 1000) };
}

// Keeps only the low `length` bytes, highest first: 0x1234 with length 2 appends 0x12, then 0x34.
void appendBigEndian(QByteArray &bytes, uint64_t value, int length)
{
    for (int i = length - 1; i >= 0; --i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

std::optional<FLGUUID> FLGUUID::generateWithSegmentData(const QByteArray &segmentData)
{
    if (segmentData.size() < 6)
        return std::nullopt;
    Clock clock;
    {
        QMutexLocker locker(&mutex);
        clock = now();
    }
    if (clock.seconds <= 0)
        return std::nullopt;
    uint16_t number;
    {
        QMutexLocker locker(&mutex);
        // Both rejections come earlier, so a failed call uses up no number. The first is 1; after
        // 65535 it wraps to 0.
        number = ++sequence;
    }
    const uint32_t pid = processIdOverride ? processIdOverride() : static_cast<uint32_t>(getpid());

    QByteArray bytes;
    appendBigEndian(bytes, static_cast<uint64_t>(clock.seconds), 4);
    appendBigEndian(bytes, clock.milliseconds, 2);
    appendBigEndian(bytes, number, 2);
    appendBigEndian(bytes, pid & 0xffff, 2);
    bytes.append(segmentData.left(6));
    return FLGUUID(bytes);
}

QString FLGUUID::stringValue() const
{
    const QString hex = QString::fromLatin1(m_data.toHex()).toUpper();
    return hex.mid(0, 12) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20, 12);
}

void FLGUUID::setClockForTesting(std::function<Clock()> clock)
{
    QMutexLocker locker(&mutex);
    clockOverride = std::move(clock);
}

void FLGUUID::setProcessIdForTesting(std::function<uint32_t()> processId)
{
    QMutexLocker locker(&mutex);
    processIdOverride = std::move(processId);
}

void FLGUUID::resetSequenceForTesting()
{
    QMutexLocker locker(&mutex);
    sequence = 0;
}
