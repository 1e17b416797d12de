#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// One frame of a backtrace: what applications use to describe the frames of a custom
// exception, and what crash file conversion makes of every recorded frame.
class FLGStackFrame
{
public:
    static FLGStackFrame stackFrame() { return {}; }
    static FLGStackFrame stackFrameWithAddress(uint64_t address)
    {
        FLGStackFrame frame;
        frame.address = address;
        return frame;
    }

    // "{[0x%llx] file - symbol:line}" with a file name, else "{[0x%llx + line] symbol}".
    QString description() const;

    QString symbol;
    QString fileName;
    uint32_t lineNumber = 0;
    uint64_t offset = 0;
    uint64_t address = 0;
    uint32_t importance = 0;

    friend bool operator==(const FLGStackFrame &, const FLGStackFrame &) = default;
};

// Records a custom exception in the crash context: its frames, name and reason (the reason
// percent-escaped) are written into the record if the process later dies.
void FLGRecordCustomException(
    const QString &name, const QString &reason, const QList<FLGStackFrame> &frames);
