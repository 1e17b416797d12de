#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// A time-ordered session identifier of 16 bytes, all fields big-endian: seconds since 1970
// (4), milliseconds (2), a process-wide sequence number (2), the low 16 bits of the process
// id (2) and the first 6 bytes of the caller's segment data.
class FLGUUID
{
public:
    struct Clock {
        int64_t seconds;
        uint32_t milliseconds;
    };

    // Nothing for segment data shorter than 6 bytes or a clock at or before 1970.
    static std::optional<FLGUUID> generateWithSegmentData(const QByteArray &segmentData);

    // "%08X%04X-%04X-%04X-%08X%04X" of the 16 bytes.
    QString stringValue() const;
    QByteArray data() const { return m_data; }

    // Replace the clock and the process id (tests); an empty function restores the real one.
    static void setClockForTesting(std::function<Clock()> clock);
    static void setProcessIdForTesting(std::function<uint32_t()> processId);
    static void resetSequenceForTesting();

private:
    explicit FLGUUID(QByteArray data)
        : m_data(std::move(data))
    {
    }
    QByteArray m_data;
};
