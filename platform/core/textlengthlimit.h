#pragma once

#include <QtGlobal>

#include <exception>

namespace vx
{

// The longest text a piece of work on the calling thread may make, for work whose result has
// to fit somewhere bounded (an answer over the bus). While a limit is set, an attributed
// string of this thread that an edit would make longer refuses the edit, before anything of
// it is built, by raising TextLengthLimitExceeded; so may code that grows a text by other
// means (check()). Work that passes the limit is thus stopped where it passes it, not after
// it built a text it cannot hand over.
//
// The exception is not a vx::Exception on purpose: steps that swallow a failed step's
// exception and go on must let this one through. Should a step swallow it all the same, the
// limit still remembers it was passed (exceeded()), and refuses every later growth.
class TextLengthLimitExceeded : public std::exception
{
public:
    const char *what() const noexcept override;
};

class TextLengthLimit
{
public:
    // Sets the limit on the calling thread until destroyed (an outer limit comes back then).
    explicit TextLengthLimit(qsizetype maximum);
    ~TextLengthLimit();
    TextLengthLimit(const TextLengthLimit &) = delete;
    TextLengthLimit &operator=(const TextLengthLimit &) = delete;

    // Whether a text passed the limit, or was refused for it, while it was set.
    bool exceeded() const { return m_exceeded; }

    // Raises TextLengthLimitExceeded when the calling thread has a limit below `length`, and
    // remembers it; nothing otherwise. Never raises while an exception unwinds the stack (a
    // text put back as it was on the way out may grow).
    static void check(qsizetype length);

private:
    qsizetype m_maximum;
    bool m_exceeded = false;
    TextLengthLimit *m_outer;
};

} // namespace vx
