#pragma once

#include "common/foundation/findtype.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Word granularity of a plain find: when a match counts.
enum TextFinderGranularity : qint64 {
    TextFinderGranularityAnywhere = 0,
    TextFinderGranularityStartsWord = 1,
    TextFinderGranularityWholeWord = 2,
    TextFinderGranularityEndsWord = 3, // any other value: never
};

// The suite's regular-expression flag bits, as find options and cleaner steps store them.
// The regular-expression find handler turns them into ICU flags; other bits are kept but have
// no effect.
enum TextFinderRegexFlag : quint64 {
    TextFinderRegexIgnoreCase = 2, // UREGEX_CASE_INSENSITIVE
    TextFinderRegexComments = 4, // UREGEX_COMMENTS
    TextFinderRegexDotAll = 8, // UREGEX_DOTALL
    TextFinderRegexMultiline = 16, // UREGEX_MULTILINE
    TextFinderRegexUnicodeWordBoundaries = 32, // UREGEX_UWORD
};

// One set of find options: what to find, what to put in its place, plain text or regular
// expression, word granularity, case and the regular-expression flag bits. The find pane and
// its history keep the user's last options in it.
class TextFinderParams
{
public:
    // Keys of the dictionary form, also the property names for key-value access.
    static constexpr const char *SearchTypeKey = "searchType";
    static constexpr const char *SearchGranularityKey = "searchGranularity";
    static constexpr const char *SearchIgnoreCaseKey = "searchIgnoreCase";
    static constexpr const char *SearchRegexFlagsKey = "searchRegexFlags";
    static constexpr const char *FindValueKey = "findValue";
    static constexpr const char *ReplaceValueKey = "replaceValue";
    // The standard-defaults key the last options are kept under.
    static constexpr const char *PreferencesKey = "findpanel.values";

    TextFinderParams() = default;
    explicit TextFinderParams(const QVariantMap &dictionary);
    static TextFinderParams params() { return TextFinderParams(); }
    static TextFinderParams paramsWithDictionary(const QVariantMap &dictionary)
    {
        return TextFinderParams(dictionary);
    }

    const QString &findValue() const { return m_findValue; }
    const QString &replaceValue() const { return m_replaceValue; }
    qint64 searchType() const { return m_searchType; }
    qint64 searchGranularity() const { return m_searchGranularity; }
    bool searchIgnoreCase() const { return m_searchIgnoreCase; }
    quint64 searchRegexFlags() const { return m_searchRegexFlags; }
    void setFindValue(const QString &value) { m_findValue = value; }
    void setReplaceValue(const QString &value) { m_replaceValue = value; }
    void setSearchType(qint64 value) { m_searchType = value; }
    void setSearchGranularity(qint64 value) { m_searchGranularity = value; }
    void setSearchIgnoreCase(bool value) { m_searchIgnoreCase = value; }
    void setSearchRegexFlags(quint64 value) { m_searchRegexFlags = value; }

    // Reads the six keys with the typed readers (missing: 0, false, "").
    void setWithDictionary(const QVariantMap &dictionary);
    QVariantMap dictionary() const;

    // True exactly when the search type is 1 (regular expression).
    bool isRegex() const { return isRegularExpressionType(m_searchType); }
    // The find text with its escape sequences expanded.
    QString processedFindValue() const;

    // Only the find and replacement texts take part: sets that differ only in their options
    // are equal. The hash is the sum of the two texts' hashes.
    size_t hash() const;
    bool isEqual(const TextFinderParams &other) const;
    friend bool operator==(const TextFinderParams &a, const TextFinderParams &b)
    {
        return a.isEqual(b);
    }

    QString description() const;

    // Key-value access by property name. An unknown key is logged; reading it answers 0 for a
    // key beginning with "search", else "".
    QVariant valueForKey(const QString &key) const;
    void setValueForKey(const QVariant &value, const QString &key);
    void setValuesForKeysWithDictionary(const QVariantMap &values);

    // What a bound find pane announces after it changed a property: a change of anything but
    // the find text stores the whole set in the standard defaults at once.
    void didChangeValueForKey(const QString &key);

    // Assigns the stored options (when there are any) by key; keys the store lacks keep their
    // values.
    void readFromPreferences();
    void writeToPreferences() const;
    // Puts the find text on the find pasteboard as plain text.
    void writeFindStringToPasteboard() const;

private:
    QString m_findValue = QStringLiteral("");
    QString m_replaceValue = QStringLiteral("");
    qint64 m_searchType = qint64(FindType::PlainText);
    qint64 m_searchGranularity = 0;
    bool m_searchIgnoreCase = false;
    quint64 m_searchRegexFlags = 0;
};

inline size_t qHash(const TextFinderParams &params, size_t seed = 0)
{
    return params.hash() ^ seed;
}
