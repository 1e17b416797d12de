#pragma once

#include "platform/core/range.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// enchant's handles, as its header declares them.
typedef struct str_enchant_broker EnchantBroker;
typedef struct str_enchant_dict EnchantDict;

namespace vx
{

// Spelling through the system's dictionaries (enchant): checks words, suggests corrections,
// learns words into a personal word list of our own (the user's other spelling settings are
// left alone) and ignores words for as long as the checker lives.
//
// The language is the one asked for, else the locale's, else "en_US", else any installed
// dictionary. With no dictionary at all the checker is not available: every word is correct
// and nothing is suggested.
class SpellChecker : public QObject
{
    Q_OBJECT
public:
    // `personalWordList` is the file learned words go to (made when the first word is
    // learned); an empty path keeps learned words for this session only.
    explicit SpellChecker(const QString &personalWordList = QString(),
        const QString &language = QString(), QObject *parent = nullptr);
    ~SpellChecker() override;

    bool isAvailable() const { return m_dictionary != nullptr; }
    // The dictionary's language, such as "en_US"; empty when not available.
    QString language() const { return m_language; }
    QString personalWordList() const { return m_personalPath; }

    bool isCorrect(const QString &word) const;
    // Best first; empty for a correct word or without a dictionary.
    QStringList suggestions(const QString &word) const;
    // Adds the word to the personal word list, for good.
    void learnWord(const QString &word);
    // Accepts the word until the checker goes away.
    void ignoreWord(const QString &word);

    // The misspelled words of text[from, to) (to < 0: the end), in order. Words are found on
    // Unicode word boundaries; words with digits, and whatever sits in a web address or an
    // e-mail address, are not checked.
    QList<Range> misspelledWords(const QString &text, qsizetype from = 0, qsizetype to = -1) const;
    // The first misspelled word at or after `from`, wrapping round to the start; NotFound
    // when there is none.
    Range nextMisspelledWord(const QString &text, qsizetype from) const;

    // The languages of the installed dictionaries.
    static QStringList installedLanguages();

signals:
    // A word was learned or ignored: what was misspelled may no longer be.
    void wordsChanged();

private:
    bool checkWord(const QString &word) const;
    bool openPersonalWordList();

    EnchantBroker *m_broker = nullptr;
    EnchantDict *m_dictionary = nullptr;
    EnchantDict *m_personal = nullptr;
    QString m_language;
    QString m_personalPath;
};

} // namespace vx
