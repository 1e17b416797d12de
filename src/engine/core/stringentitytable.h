#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <mutex>
#include <optional>

// The engine's table of HTML character entities and of net-text replacements, read once from
// the resources "entity.strings" (entity as written in HTML -> its code, decimal or "x" and
// hexadecimal) and "NetText.strings" (text -> replacement), plus the two fixed character sets
// of the quote-smartening step. Any thread: runs of several threads share it.
class StringEntityTable
{
public:
    static StringEntityTable &shared();

    // "&eacute;", "&#233;" or "&#xE9;" -> "é". Names the table does not know stay as written.
    // A numeric reference without digits gives ""; one naming no character (zero, a
    // surrogate, past U+10FFFF) stays as written. Every answer is remembered for the life of
    // the process.
    QString lookupEntityName(const QString &entity);
    // The entity for one character (a code point): its name when the table has one, else its
    // decimal reference ("&#8364;", "&#128512;").
    QString lookupEntityValue(char32_t character);

    // The replacement of a text, or the text itself.
    QString convertNetText(const QString &text);
    // Every character that occurs in the net-text keys.
    QSet<char32_t> netTextCharacterSet();

    // Characters after which a quotation mark opens a quotation, and the quotation marks.
    const QString &quoteBreakCharacterString() const { return m_quoteBreakString; }
    const QSet<char32_t> &quoteBreakCharacterSet() const { return m_quoteBreakSet; }
    const QString &quoteCharacterString() const { return m_quoteString; }
    const QSet<char32_t> &quoteCharacterSet() const { return m_quoteSet; }

    // Builds the entity tables unless they are built; resetting builds them again.
    void loadEntityDictionaries();
    void resetEntityDictionaries();
    // Reads the net-text table unless it is read; resetting drops it until the next use.
    void setupNetText();
    void resetNetText();

    // A code text ("0038", "x41", "X1F600") -> the character; "" when the text holds no
    // number or the number names no character.
    static QString convertHexOrIntegerToCharacter(const QString &code);
    // Kept for callers that translate names; answers its argument.
    static QString lookupCleanerName(const QString &name) { return name; }

    // The entity file as read, with the fixed "&nbsp;" entry.
    const QHash<QString, QString> &entityName() const { return m_entityName; }

private:
    StringEntityTable();

    // Guards the tables read on first use and the remembered answers.
    std::recursive_mutex m_lock;
    QHash<QString, QString> m_entityName;
    QHash<QString, QString> m_entityNameToChar;
    QHash<char32_t, QString> m_entityVal;
    QHash<QString, QString> m_cachedValues;
    bool m_isDataLoaded = false;

    std::optional<QHash<QString, QString>> m_netText;
    QSet<char32_t> m_netTextCharacterSet;

    QString m_quoteBreakString;
    QSet<char32_t> m_quoteBreakSet;
    QString m_quoteString;
    QSet<char32_t> m_quoteSet;
};
