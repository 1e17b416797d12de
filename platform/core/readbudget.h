#pragma once

#include <QString>
#include <QtGlobal>

namespace vx
{

class AttributedString;

// A picture or attachment file larger than this is not read into a text.
inline constexpr qint64 LargestPictureFile = 64 * 1024 * 1024;

// What a reader may make of one file: the text, its runs of attributes and the pictures it
// produces from the file together stay within a multiple of the file's size, with a floor for
// small files. A note, a field, a run or a picture that the file names once and uses many times
// costs each time it is used, so a small file cannot make gigabytes by repetition. A reader
// spends as it makes, stops at the first refusal and refuses the file with reason().
class ReadBudget
{
public:
    // What a file may make, in bytes: this many times its size...
    static constexpr qint64 ExpansionRatio = 100;
    // ...but never less than this.
    static constexpr qint64 MinimumBytes = 32 * 1024 * 1024;
    // The cost of one character of text (UTF-16) and of one run of attributes.
    static constexpr qint64 CharacterCost = 2;
    static constexpr qint64 RunCost = 128;

    // A budget for what a file of `sourceBytes` may make.
    explicit ReadBudget(qint64 sourceBytes);

    // Spends `bytes`; false, and from then on exceeded(), when they pass the budget. A refused
    // amount is not spent.
    bool spend(qint64 bytes);
    bool spendText(qint64 characters) { return spend(characters * CharacterCost); }
    // The cost of a piece of text about to be added: its characters, its runs and the data of
    // its attachments.
    static qint64 costOf(const AttributedString &piece);

    bool exceeded() const { return m_exceeded; }
    qint64 limit() const { return m_limit; }
    qint64 spent() const { return m_spent; }
    // Why the file is refused, for an error message: "it makes more than 32 MiB of text and
    // pictures from 13 KiB".
    QString reason() const;

private:
    qint64 m_source;
    qint64 m_limit;
    qint64 m_spent = 0;
    bool m_exceeded = false;
};

} // namespace vx
