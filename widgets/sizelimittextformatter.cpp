/*
 * Keeps text within m_maxLength UTF-16 units in two ways: checks that refuse an overlong edit, and
 * cuts that shorten text already too long. validate and the isPartialStringValid overloads only
 * compare sizes, while getObjectValue and fixup go through truncated.
 */
#include "widgets/sizelimittextformatter.h"

SizeLimitTextFormatter::SizeLimitTextFormatter(QObject *parent)
    : QValidator(parent)
{
}

SizeLimitTextFormatter::SizeLimitTextFormatter(qsizetype maxLength, QObject *parent)
    : QValidator(parent)
    , m_maxLength(maxLength)
{
}

SizeLimitTextFormatter *SizeLimitTextFormatter::formatterWithLength(
    qsizetype maxLength, QObject *parent)
{
    return new SizeLimitTextFormatter(maxLength, parent);
}

QString SizeLimitTextFormatter::stringForObjectValue(const QVariant &value) const
{
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    return {};
}

QString SizeLimitTextFormatter::truncated(const QString &string) const
{
    if (string.size() <= m_maxLength)
        return string;
    // A negative limit counts as 0 here, so the result is empty. With limit 3 and "ab" followed by
    // a surrogate pair, units 2 and 3 form the pair, so the cut moves back to 2 and gives "ab".
    qsizetype length = qMax<qsizetype>(m_maxLength, 0);
    // Never keep the first half of a surrogate pair without its second half.
    if (length > 0 && string.at(length - 1).isHighSurrogate() && string.at(length).isLowSurrogate())
        --length;
    return string.left(length);
}

bool SizeLimitTextFormatter::getObjectValue(QVariant *value, const QString &string, QString *) const
{
    // A null target is allowed: the call still succeeds and stores nothing.
    if (value)
        *value = truncated(string);
    return true;
}

bool SizeLimitTextFormatter::isPartialStringValid(
    const QString &partialString, QString *newString, QString *) const
{
    if (partialString.size() <= m_maxLength)
        return true;
    if (newString)
        *newString = QString();
    return false;
}

bool SizeLimitTextFormatter::isPartialStringValid(QString *partialString,
    vx::Range *proposedSelection, const QString &originalString, vx::Range originalSelection,
    QString *) const
{
    // A null string counts as valid, so the writes below always have a target.
    if (!partialString || partialString->size() <= m_maxLength)
        return true;
    *partialString = originalString;
    if (proposedSelection)
        *proposedSelection = originalSelection;
    return false;
}

QValidator::State SizeLimitTextFormatter::validate(QString &input, int &) const
{
    // Never Intermediate: a line edit would let an Intermediate text be typed.
    return input.size() <= m_maxLength ? Acceptable : Invalid;
}

void SizeLimitTextFormatter::fixup(QString &input) const
{
    input = truncated(input);
}
