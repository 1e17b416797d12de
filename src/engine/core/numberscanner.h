#pragma once

#include <QStringView>

#include <optional>

// Reading numbers at the start of a text the way the entity and MIME transforms read them:
// leading white space skipped, trailing text ignored.
namespace NumberScanner
{

// A scanned number, or why there is none.
struct Result {
    bool found = false; // at least one digit was read
    bool overflow = false; // the digits do not fit into 64 bits
    bool negative = false;
    quint64 value = 0;
};

// Hexadecimal digits, optionally after "0x" or "0X".
Result scanHex(QStringView text);
// Decimal digits after an optional sign.
Result scanDecimal(QStringView text);

} // namespace NumberScanner
