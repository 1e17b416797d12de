/*
 * Translates HTML entities to characters and back, and replaces net-text keys, using tables built
 * from string resources on first use. scanCode sorts each code into no number, no character or a
 * usable code point, and loading turns the entity file into one map for decoding and one for
 * encoding. Lookups that need a table hold m_lock while calling the loader, which locks again, so
 * the mutex must stay recursive.
 */
#include "src/engine/core/stringentitytable.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "src/engine/core/numberscanner.h"

#include <QStringView>

namespace
{

// "&nbsp;" always stands for a plain space, whatever the file says, and U+00A0 encodes to it
// unless the file names that code otherwise.
const QString nbspEntity = QStringLiteral("&nbsp;");
constexpr char32_t noBreakSpace = 0xA0;

// NoNumber and NoCharacter stay apart because lookupEntityName answers them differently.
enum class CodeKind { NoNumber, NoCharacter, Character };

struct ScannedCode {
    CodeKind kind = CodeKind::NoNumber;
    char32_t character = 0;
};

// Zero, surrogates and values past the last code point name no character: inserting them
// would put a broken or invisible unit into the text.
ScannedCode scanCode(QStringView code)
{
    NumberScanner::Result number;
    // A leading x selects hexadecimal: "x41" gives 65, while "0038" is decimal 38 despite its
    // zeros.
    if (!code.isEmpty() && (code.front() == u'x' || code.front() == u'X'))
        number = NumberScanner::scanHex(code.mid(1));
    else
        number = NumberScanner::scanDecimal(code);
    if (!number.found)
        return {};
    // The flags are tested along with the value because the scanner stores only the magnitude:
    // "-5" arrives as 5 with negative set.
    if (number.overflow || number.negative || number.value == 0 || number.value > 0x10FFFF
        || (number.value >= 0xD800 && number.value <= 0xDFFF))
        return { CodeKind::NoCharacter, 0 };
    return { CodeKind::Character, char32_t(number.value) };
}

QString stringFromCodePoint(char32_t character)
{
    return QString::fromUcs4(&character, 1);
}

QSet<char32_t> codePointSet(const QString &text)
{
    QSet<char32_t> set;
    // Going through UCS-4 joins surrogate pairs, so a character beyond U+FFFF is one entry rather
    // than two halves.
    for (const char32_t c : text.toUcs4())
        set.insert(c);
    return set;
}

// Of several names for one character, the encoder uses the one an HTML 4 reader knows best:
// lower-case names before the upper-case HTML5 spellings (&copy; before &COPY;), then the
// longer name (&divide; before &div;), then the alphabetically first, so the choice does not
// depend on the order the table happens to be read in.
bool preferredName(const QString &candidate, const QString &current)
{
    // Index 1 is the first letter after the ampersand; the size test keeps shorter keys from being
    // read past their end.
    const bool candidateLower = candidate.size() > 1 && candidate.at(1).isLower();
    const bool currentLower = current.size() > 1 && current.at(1).isLower();
    if (candidateLower != currentLower)
        return candidateLower;
    if (candidate.size() != current.size())
        return candidate.size() > current.size();
    return candidate < current;
}

// Gives no table both when the resource is absent and when it cannot be read; only the second case
// is logged.
std::optional<QHash<QString, QString>> readStringsResource(const QString &name)
{
    const QString path = vx::Bundle::main().pathForResource(name, QStringLiteral("strings"));
    if (path.isEmpty())
        return std::nullopt;
    vx::Error error;
    auto table = vx::StringsTable::load(path, &error);
    if (!table) {
        vx::log("Cannot read %@: %@", path, error);
        return std::nullopt;
    }
    return table->entries();
}

} // namespace

StringEntityTable &StringEntityTable::shared()
{
    // C++ initialises a local static once even when several threads arrive together. Only the
    // quote sets are built here; the resource tables wait for their first use.
    static StringEntityTable table;
    return table;
}

StringEntityTable::StringEntityTable()
    // Tab, CR, LF, no-break space, space, the three opening brackets, and the curly quotes.
    : m_quoteBreakString(QStringLiteral("\t\r\n\u00A0 ({[\u201C\u201D\u2018\u2019"))
    , m_quoteString(QStringLiteral("\"'"))
{
    m_quoteBreakSet = codePointSet(m_quoteBreakString);
    m_quoteSet = codePointSet(m_quoteString);
}

void StringEntityTable::loadEntityDictionaries()
{
    const std::lock_guard lock(m_lock);
    if (m_isDataLoaded)
        return;
    QHash<QString, QString> names
        = readStringsResource(QStringLiteral("entity")).value_or(QHash<QString, QString>());
    // "0032" scans as decimal 32, the space. Inserting it after the read overrides the file's own
    // entry and provides one when the file is missing.
    names.insert(nbspEntity, QStringLiteral("0032"));
    m_entityName = names;

    QHash<char32_t, QString> encoding;
    QHash<QString, QString> decoding;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const ScannedCode code = scanCode(it.value());
        // A name whose code is unusable decodes to nothing and stays out of the encoding map, so
        // no character is ever written as that name.
        if (code.kind != CodeKind::Character) {
            decoding.insert(it.key(), QString(""));
            continue;
        }
        decoding.insert(it.key(), stringFromCodePoint(code.character));
        if (it.key() == nbspEntity)
            continue;
        const auto current = encoding.constFind(code.character);
        if (current == encoding.cend() || preferredName(it.key(), current.value()))
            encoding.insert(code.character, it.key());
    }
    // Comes after the loop so that it replaces any other name the file gives to code 32.
    encoding.insert(U' ', nbspEntity);
    if (!encoding.contains(noBreakSpace))
        encoding.insert(noBreakSpace, nbspEntity);
    m_entityVal = encoding;
    m_entityNameToChar = decoding;
    // Set last, once all the maps are in place.
    m_isDataLoaded = true;
}

void StringEntityTable::resetEntityDictionaries()
{
    // Held across the cleared flag and the rebuild, so no other thread's lookup runs between them.
    const std::lock_guard lock(m_lock);
    m_isDataLoaded = false;
    loadEntityDictionaries();
}

QString StringEntityTable::lookupEntityName(const QString &entity)
{
    const std::lock_guard lock(m_lock);
    // Remembered answers are consulted before the tables, so one already given stays the same
    // after resetEntityDictionaries.
    const auto memo = m_cachedValues.constFind(entity);
    if (memo != m_cachedValues.cend())
        return memo.value();
    loadEntityDictionaries();

    QString answer;
    // The table is tried before the numeric form, so a key in the file wins even if it is itself
    // written as a number.
    const auto named = m_entityNameToChar.constFind(entity);
    if (named != m_entityNameToChar.cend()) {
        answer = named.value();
    } else if (entity.size() >= 3 && entity.at(1) == u'#' && entity.back() == u';') {
        // Drops the two leading characters and the semicolon: "&#233;" has 6 units, so 3 are taken
        // from index 2, giving "233". "&#;" leaves an empty code, which counts as NoNumber.
        const ScannedCode code = scanCode(QStringView(entity).mid(2, entity.size() - 3));
        switch (code.kind) {
        case CodeKind::NoNumber:
            answer = QString("");
            break;
        case CodeKind::NoCharacter:
            answer = entity;
            break;
        case CodeKind::Character:
            answer = stringFromCodePoint(code.character);
            break;
        }
    } else {
        answer = entity;
    }
    m_cachedValues.insert(entity, answer);
    return answer;
}

QString StringEntityTable::lookupEntityValue(char32_t character)
{
    const std::lock_guard lock(m_lock);
    loadEntityDictionaries();
    const auto named = m_entityVal.constFind(character);
    if (named != m_entityVal.cend())
        return named.value();
    return vx::format("&#%lu;", quint64(character));
}

QString StringEntityTable::convertHexOrIntegerToCharacter(const QString &code)
{
    // Both failures give the same answer here, whereas lookupEntityName leaves a reference that
    // names no character as written.
    const ScannedCode scanned = scanCode(code);
    return scanned.kind == CodeKind::Character ? stringFromCodePoint(scanned.character)
                                               : QString("");
}

void StringEntityTable::setupNetText()
{
    const std::lock_guard lock(m_lock);
    if (m_netText)
        return;
    // A missing file is tried again on the next use.
    m_netText = readStringsResource(QStringLiteral("NetText"));
    m_netTextCharacterSet.clear();
    if (!m_netText)
        return;
    // Collects characters from the keys only; the replacements add nothing to the set.
    for (auto it = m_netText->cbegin(); it != m_netText->cend(); ++it)
        m_netTextCharacterSet.unite(codePointSet(it.key()));
}

void StringEntityTable::resetNetText()
{
    const std::lock_guard lock(m_lock);
    m_netText.reset();
    m_netTextCharacterSet.clear();
}

QString StringEntityTable::convertNetText(const QString &text)
{
    const std::lock_guard lock(m_lock);
    setupNetText();
    if (!m_netText)
        return text;
    // The whole text must equal a key; keys inside a longer text are not searched for.
    return m_netText->value(text, text);
}

QSet<char32_t> StringEntityTable::netTextCharacterSet()
{
    const std::lock_guard lock(m_lock);
    setupNetText();
    return m_netTextCharacterSet;
}
