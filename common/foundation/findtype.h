#pragma once

#include <QtGlobal>

// How a find's text is read: the "type" parameter of find steps and built-ins and the find
// pane's search type. Stored in cleaners and preferences as these integers.
enum class FindType : qint64 {
    // Plain text whose escape sequences are expanded.
    PlainText = 0,
    // An ICU regular expression.
    RegularExpression = 1,
};

// Reads a stored "type" integer: only 1 is a regular expression.
inline bool isRegularExpressionType(qint64 stored)
{
    return stored == qint64(FindType::RegularExpression);
}

inline bool isPlainTextType(qint64 stored)
{
    return stored == qint64(FindType::PlainText);
}
