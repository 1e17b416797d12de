#pragma once
// Internal to the property-list implementation: the two encoders and decoders behind
// vx::PropertyList. Callers use propertylist.h.

#include "platform/core/propertylist.h"

#include <QDateTime>

namespace vx::PropertyList::Codec
{

// Seconds between the Unix epoch and the property-list reference date 2001-01-01 00:00 UTC.
inline constexpr qint64 ReferenceDateOffsetSeconds = 978307200;

// Nesting deeper than this is treated as corrupt input rather than risking the stack.
inline constexpr int MaxDepth = 512;

// The most values one property list may hold once every reference is followed: an object that
// several containers share counts once for each of them. A few hundred bytes of binary list
// can otherwise stand for more values than any machine holds, and every walk over them (a
// writer, a validator, a preview) would never end. The readers refuse more as corrupt; keyed
// archives count their decoded objects the same way.
inline constexpr quint64 NodeBudget = 1'000'000;

// The kinds a value can take once the caller's QVariant types have been normalised.
enum class Kind { Invalid, Dictionary, Array, String, Integer, Real, Boolean, Data, Date, Uid };
Kind kindOf(const QVariant &value);

// The storage a non-empty dictionary or array shares with every implicit copy of it, so a walk
// can tell a value it met before (a read list's shared objects stay shared in memory); null for
// anything else.
const void *sharedStorage(const QVariant &value);

// The integer held by a value of kind Integer: its magnitude bits and whether it is negative.
// Negative values fit qint64; non-negative ones may use the full quint64 range.
struct IntegerValue {
    quint64 bits = 0;
    bool negative = false;
};
IntegerValue integerOf(const QVariant &value);
QVariant integerVariant(IntegerValue value);

QDateTime dateFromReferenceSeconds(double seconds, bool *ok);
double referenceSecondsFromDate(const QDateTime &date);

// Each decoder returns a null QVariant and sets *message (a short English sentence naming
// what is wrong and where) when the bytes are not a well-formed property list.
QVariant readXml(const QByteArray &bytes, QString *message);
QVariant readBinary(const QByteArray &bytes, QString *message);

// Encoders expect a value for which isValid() holds.
QByteArray writeXml(const QVariant &value);
QByteArray writeBinary(const QVariant &value);

} // namespace vx::PropertyList::Codec
