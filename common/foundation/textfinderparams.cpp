/*
 * Keeps one set of find options in step with its keyed dictionary form, which serves storage,
 * description and reads by key. Values coming in by key pass through typed readers, then the plain
 * setters, and the setters store nothing themselves. Storing happens when a caller announces a
 * change through didChangeValueForKey() or calls writeToPreferences().
 */
#include "common/foundation/textfinderparams.h"

#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/stringutilities.h"
#include "platform/core/format.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/userdefaults.h"

#include <QHash>

using namespace DictionaryUtilities;

TextFinderParams::TextFinderParams(const QVariantMap &dictionary)
{
    setWithDictionary(dictionary);
}

// Assigns all six fields, so a key missing from the dictionary resets its field.
// setValuesForKeysWithDictionary() differs: it touches just the keys present.
void TextFinderParams::setWithDictionary(const QVariantMap &d)
{
    setSearchType(integerForKey(d, SearchTypeKey));
    setSearchGranularity(integerForKey(d, SearchGranularityKey));
    setSearchIgnoreCase(boolForKey(d, SearchIgnoreCaseKey));
    setSearchRegexFlags(unsignedIntegerForKey(d, SearchRegexFlagsKey));
    setFindValue(stringForKey(d, FindValueKey));
    setReplaceValue(stringForKey(d, ReplaceValueKey));
}

QVariantMap TextFinderParams::dictionary() const
{
    QVariantMap d;
    setInteger(d, m_searchType, SearchTypeKey);
    setInteger(d, m_searchGranularity, SearchGranularityKey);
    setBool(d, m_searchIgnoreCase, SearchIgnoreCaseKey);
    setUnsignedInteger(d, m_searchRegexFlags, SearchRegexFlagsKey);
    setString(d, m_findValue, FindValueKey);
    setString(d, m_replaceValue, ReplaceValueKey);
    return d;
}

QString TextFinderParams::processedFindValue() const
{
    return StringUtilities::stringByProcessingLiteralCharacters(m_findValue);
}

// Must draw on no field that isEqual() ignores, or equal sets could hash apart. The sum is
// symmetric: swapping the two texts gives the same hash, and isEqual() then tells the sets apart.
size_t TextFinderParams::hash() const
{
    return ::qHash(m_findValue) + ::qHash(m_replaceValue);
}

bool TextFinderParams::isEqual(const TextFinderParams &other) const
{
    // Equal hashes alone would call different texts equal whenever their hashes happen to
    // add up alike; the texts themselves decide.
    return m_findValue == other.m_findValue && m_replaceValue == other.m_replaceValue;
}

QString TextFinderParams::description() const
{
    return vx::describe(dictionary());
}

QVariant TextFinderParams::valueForKey(const QString &key) const
{
    const QVariantMap d = dictionary();
    const auto it = d.constFind(key);
    if (it != d.constEnd())
        return it.value();
    vx::log("valueForUndefinedKey = %@", key);
    // The fallback has the type a caller expects: a number for the search options, text for the
    // others.
    if (key.startsWith(QLatin1String("search")))
        return QVariant(qint64(0));
    return QVariant(QStringLiteral(""));
}

void TextFinderParams::setValueForKey(const QVariant &value, const QString &key)
{
    // Wrapping the value in a one-entry map lets the same typed readers convert it as in
    // setWithDictionary(), so both ways in treat a value alike.
    const QVariantMap single { { key, value } };
    if (key == QLatin1String(SearchTypeKey))
        setSearchType(integerForKey(single, key));
    else if (key == QLatin1String(SearchGranularityKey))
        setSearchGranularity(integerForKey(single, key));
    else if (key == QLatin1String(SearchIgnoreCaseKey))
        setSearchIgnoreCase(boolForKey(single, key));
    else if (key == QLatin1String(SearchRegexFlagsKey))
        setSearchRegexFlags(unsignedIntegerForKey(single, key));
    else if (key == QLatin1String(FindValueKey))
        setFindValue(stringForKey(single, key));
    else if (key == QLatin1String(ReplaceValueKey))
        setReplaceValue(stringForKey(single, key));
    else
        vx::log("setValue:%@\nforUndefinedKey:%@", value, key);
}

void TextFinderParams::setValuesForKeysWithDictionary(const QVariantMap &values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        setValueForKey(it.value(), it.key());
}

// Call it after the property is set, because the current fields are what gets written. A new find
// text is not stored by itself but goes along with the next option change.
void TextFinderParams::didChangeValueForKey(const QString &key)
{
    if (key != QLatin1String(FindValueKey))
        writeToPreferences();
}

void TextFinderParams::readFromPreferences()
{
    const QVariant stored = vx::UserDefaults::standard().objectForKey(PreferencesKey);
    // Anything but a map, including no stored value, leaves the fields untouched.
    if (stored.typeId() == QMetaType::QVariantMap)
        setValuesForKeysWithDictionary(stored.toMap());
}

void TextFinderParams::writeToPreferences() const
{
    vx::UserDefaults::standard().setObject(dictionary(), PreferencesKey);
}

void TextFinderParams::writeFindStringToPasteboard() const
{
    vx::Pasteboard pasteboard = vx::Pasteboard::find();
    pasteboard.declareTypes({ vx::PasteboardTypeString });
    // The text goes out as typed, with its escape sequences unexpanded, unlike
    // processedFindValue().
    pasteboard.setString(m_findValue, vx::PasteboardTypeString);
}
