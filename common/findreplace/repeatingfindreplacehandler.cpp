#include "common/findreplace/repeatingfindreplacehandler.h"

#include "common/foundation/stringutilities.h"

RepeatingFindReplaceHandler::RepeatingFindReplaceHandler(
    const QString &find, const QString &replace, qint64 count)
    : RegexFindReplaceHandler(find, replace, false, 0)
    , m_occurrences(count)
{
}

QString RepeatingFindReplaceHandler::regexFindString() const
{
    const QString find = StringUtilities::stringByProcessingLiteralCharacters(findString());
    if (find.isEmpty())
        return QStringLiteral("");
    // The whole first character: a character outside the Basic Multilingual Plane is one
    // code point to ICU, so naming only its leading surrogate would never match it.
    char32_t character = find.at(0).unicode();
    if (find.size() > 1 && find.at(0).isHighSurrogate() && find.at(1).isLowSurrogate())
        character = QChar::surrogateToUcs4(find.at(0), find.at(1));
    return QStringLiteral("\\x{%1}{%2,}")
        .arg(QString::number(quint32(character), 16), QString::number(m_occurrences));
}
