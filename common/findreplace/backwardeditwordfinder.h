#pragma once

#include "platform/core/range.h"

#include <QString>

#include <memory>

// Word ranges, as a double click selects them (Unicode word boundaries: "don't" and "ab_cd" are
// one word each, a full stop ending a sentence is not part of the word before it), in a text
// that a replace-all edits from its end towards its start. The current text is the untouched
// head of the original followed by the tail as edited so far; each match is judged against
// that text without the text ever being built.
class BackwardEditWordFinder
{
public:
    explicit BackwardEditWordFinder(const QString &original);
    ~BackwardEditWordFinder();
    BackwardEditWordFinder(const BackwardEditWordFinder &) = delete;
    BackwardEditWordFinder &operator=(const BackwardEditWordFinder &) = delete;

    // The word around the index in the current text; {index, 0} at or past its end.
    vx::Range wordAt(qsizetype index);

    // Replaces a range of the current text. The range must end at or before the start of every
    // range replaced earlier. The finder keeps a view of the replacement (and of the original),
    // which must outlive it.
    void replace(vx::Range range, QStringView replacement);

    // The length of the current text.
    qsizetype length() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
