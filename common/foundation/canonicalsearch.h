#pragma once

#include "platform/core/range.h"

#include <QString>

#include <vector>

// Search that compares text the way a person reads it rather than unit by unit: canonically
// equivalent sequences match each other (a precomposed "é" and "e" followed by a combining
// acute accent), optionally ignoring case (full case folding, so "ß" matches "SS"). An
// occurrence always covers whole combining sequences: "e" is not found inside "é".
namespace CanonicalSearch
{

// The occurrences a search from the end of the text towards its start meets when each next
// search covers only the text before the previous occurrence, so they never overlap. In
// ascending order, as ranges of `text`. An empty find text has no occurrence.
std::vector<vx::Range> backwardOccurrences(
    const QString &text, const QString &find, bool ignoreCase);

} // namespace CanonicalSearch
