/*
 * Holds what a reader makes of one file against a limit worked out once from the file's size:
 * pieces are priced by costOf(), taken off by spend(), and a refusal is worded by reason().
 */
#include "platform/core/readbudget.h"

#include "platform/core/attributedstring.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace vx
{

// A file of 1 MiB may make 100 MiB; one of 13 KiB would get about 1.3 MiB and is raised to the
// floor of 32 MiB. A negative size counts as 0.
ReadBudget::ReadBudget(qint64 sourceBytes)
    : m_source(std::max<qint64>(sourceBytes, 0))
{
    // A file so large that the multiple would overflow has no budget beyond what fits.
    m_limit = m_source > std::numeric_limits<qint64>::max() / ExpansionRatio
        ? std::numeric_limits<qint64>::max()
        : std::max(m_source * ExpansionRatio, MinimumBytes);
}

bool ReadBudget::spend(qint64 bytes)
{
    if (m_exceeded)
        return false;
    // Subtracting cannot overflow, as m_spent stays between 0 and m_limit; adding bytes to m_spent
    // could.
    if (bytes > m_limit - m_spent) {
        m_exceeded = true;
        return false;
    }
    m_spent += std::max<qint64>(bytes, 0);
    return true;
}

// Ten characters in two runs without attachments cost 10 * 2 + 2 * 128 = 276.
qint64 ReadBudget::costOf(const AttributedString &piece)
{
    qint64 cost = piece.length() * CharacterCost;
    piece.enumerateAttributes(
        { 0, piece.length() }, [&cost](const Attributes &attributes, Range, bool *) {
            cost += RunCost;
            const QVariant attachment
                = attributes.value(QString::fromLatin1(AttachmentAttributeName));
            if (attachment.canConvert<TextAttachment>())
                cost += attachment.value<TextAttachment>().data.size();
        });
    return cost;
}

QString ReadBudget::reason() const
{
    const QLocale locale = QLocale::c();
    return QStringLiteral("it makes more than %1 of text and pictures from %2, far more than a "
                          "file of its size holds")
        .arg(locale.formattedDataSize(m_limit, 0), locale.formattedDataSize(m_source, 0));
}

} // namespace vx
