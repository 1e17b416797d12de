/*
 * Wraps one enchant broker and up to two dictionaries: the language's, chosen once in the
 * constructor, and a personal word list, opened early if its file exists or else by the first
 * learned word. Text is cut into words at Unicode boundaries, pieces of addresses are dropped, and
 * what remains goes through checkWord(), which asks both dictionaries. Learning and ignoring
 * change what those dictionaries accept and then emit wordsChanged(), so that users of earlier
 * results can check again.
 */
#include "platform/spelling/spellchecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <enchant.h>

namespace vx
{

namespace
{

    // Called by enchant for each dictionary; `languages` is the QStringList that brokerLanguages()
    // passes in. The tag is copied into a QString because it belongs to enchant.
    void collectLanguage(const char *const tag, const char *const, const char *const,
        const char *const, void *languages)
    {
        const QString language = QString::fromUtf8(tag);
        auto *list = static_cast<QStringList *>(languages);
        if (!list->contains(language))
            list->append(language);
    }

    QStringList brokerLanguages(EnchantBroker *broker)
    {
        QStringList languages;
        enchant_broker_list_dicts(broker, collectLanguage, &languages);
        languages.sort();
        return languages;
    }

    // Dictionaries know the typewriter apostrophe; typed text often has the typographic one.
    QByteArray dictionaryForm(const QString &word)
    {
        QString form = word;
        form.replace(QChar(0x2019), u'\'');
        return form.toUtf8();
    }

    bool isAddressToken(QStringView token)
    {
        if (token.contains(u"://") || token.startsWith(u"www.", Qt::CaseInsensitive)
            || token.startsWith(u"mailto:", Qt::CaseInsensitive))
            return true;
        const qsizetype at = token.indexOf(u'@');
        // Something must stand before the @ and between it and the next dot: with the @ at index
        // 3, that dot must be at 5 or later. A missing dot gives -1 and fails too.
        return at > 0 && token.indexOf(u'.', at) > at + 1;
    }

    bool isCheckableWord(QStringView word)
    {
        bool letters = false;
        for (const QChar c : word) {
            if (c.isDigit())
                return false;
            letters = letters || c.isLetter();
        }
        return letters;
    }

} // namespace

SpellChecker::SpellChecker(
    const QString &personalWordList, const QString &language, QObject *parent)
    : QObject(parent)
    , m_personalPath(personalWordList)
{
    m_broker = enchant_broker_init();
    if (!m_broker)
        return;
    QStringList candidates;
    if (!language.isEmpty())
        candidates << language;
    candidates << QLocale().name() << QStringLiteral("en_US");
    candidates << brokerLanguages(m_broker);
    // The first candidate that really opens wins. A dictionary that is reported to exist may still
    // fail to load, and then the next one is tried.
    for (const QString &candidate : std::as_const(candidates)) {
        if (candidate.isEmpty() || candidate == u"C")
            continue;
        const QByteArray tag = candidate.toUtf8();
        if (!enchant_broker_dict_exists(m_broker, tag.constData()))
            continue;
        m_dictionary = enchant_broker_request_dict(m_broker, tag.constData());
        if (m_dictionary) {
            m_language = candidate;
            break;
        }
    }
    // The personal list is read when it exists and made when the first word is learned.
    if (m_dictionary && !m_personalPath.isEmpty() && QFileInfo::exists(m_personalPath))
        openPersonalWordList();
}

// Sets m_personal, creating the folder and the file when needed. On failure m_personal stays null,
// so the next learnWord() tries again.
bool SpellChecker::openPersonalWordList()
{
    QDir().mkpath(QFileInfo(m_personalPath).absolutePath());
    QFile file(m_personalPath);
    // Append creates a missing file but leaves the words of an existing one in place; opening for
    // plain writing would empty it.
    if (!file.open(QIODevice::Append)) {
        qWarning("The personal word list %s cannot be written", qPrintable(m_personalPath));
        return false;
    }
    file.close();
    m_personal
        = enchant_broker_request_pwl_dict(m_broker, QFile::encodeName(m_personalPath).constData());
    return m_personal != nullptr;
}

SpellChecker::~SpellChecker()
{
    if (!m_broker)
        return;
    // Dictionaries belong to the broker that handed them out, so they are released before it.
    if (m_personal)
        enchant_broker_free_dict(m_broker, m_personal);
    if (m_dictionary)
        enchant_broker_free_dict(m_broker, m_dictionary);
    enchant_broker_free(m_broker);
}

// Needs m_dictionary, which the callers test first. Enchant answers 0 for a known word; both an
// unknown word and an error count as misspelled here.
bool SpellChecker::checkWord(const QString &word) const
{
    const QByteArray form = dictionaryForm(word);
    if (enchant_dict_check(m_dictionary, form.constData(), form.size()) == 0)
        return true;
    return m_personal && enchant_dict_check(m_personal, form.constData(), form.size()) == 0;
}

bool SpellChecker::isCorrect(const QString &word) const
{
    return !m_dictionary || word.isEmpty() || checkWord(word);
}

QStringList SpellChecker::suggestions(const QString &word) const
{
    // Also covers a missing dictionary, since isCorrect() is true then; below this m_dictionary is
    // not null.
    if (isCorrect(word))
        return {};
    const QByteArray form = dictionaryForm(word);
    size_t count = 0;
    char **list = enchant_dict_suggest(m_dictionary, form.constData(), form.size(), &count);
    QStringList result;
    for (size_t i = 0; list && i < count; ++i)
        result.append(QString::fromUtf8(list[i]));
    if (list)
        enchant_dict_free_string_list(m_dictionary, list);
    result.removeDuplicates();
    return result;
}

void SpellChecker::learnWord(const QString &word)
{
    if (!m_dictionary || word.isEmpty())
        return;
    const QByteArray form = dictionaryForm(word);
    // The personal list is opened only if it is not open yet. Without a path, or when the file
    // cannot be opened, the word still counts until the checker goes away.
    if (m_personal || (!m_personalPath.isEmpty() && openPersonalWordList()))
        enchant_dict_add(m_personal, form.constData(), form.size());
    else
        enchant_dict_add_to_session(m_dictionary, form.constData(), form.size());
    emit wordsChanged();
}

void SpellChecker::ignoreWord(const QString &word)
{
    if (!m_dictionary || word.isEmpty())
        return;
    const QByteArray form = dictionaryForm(word);
    // Goes to the session even when a personal list is open, so an ignored word is not written to
    // the user's file.
    enchant_dict_add_to_session(m_dictionary, form.constData(), form.size());
    emit wordsChanged();
}

QList<Range> SpellChecker::misspelledWords(const QString &text, qsizetype from, qsizetype to) const
{
    QList<Range> result;
    if (!m_dictionary)
        return result;
    if (to < 0 || to > text.size())
        to = text.size();
    // `to` is settled first because it is the upper bound here. A `from` beyond it gives an empty
    // part and no words.
    from = std::clamp<qsizetype>(from, 0, to);
    const QStringView part = QStringView(text).mid(from, to - from);
    // The finder reads the caller's characters in place, and its positions count from the start of
    // `part`; `from` is added back when a result is stored.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, part.data(), int(part.size()));
    // The run of non-blank characters around the words being looked at, and whether it is an
    // address whose pieces are no words.
    qsizetype tokenEnd = -1;
    bool tokenIsAddress = false;
    qsizetype start = -1;
    for (qsizetype position = 0; position >= 0; position = words.toNextBoundary()) {
        const auto reasons = words.boundaryReasons();
        // One boundary can end a word and start the next, so the end is handled before `start` is
        // set anew.
        if (start >= 0 && (reasons & QTextBoundaryFinder::EndOfItem)) {
            const QStringView word = part.mid(start, position - start);
            // The surrounding run is worked out once and reused for its later words. In
            // "either/or" the first word sets tokenEnd to 9, and "or", starting at 7, keeps that
            // answer.
            if (start >= tokenEnd) {
                qsizetype tokenStart = start;
                while (tokenStart > 0 && !part[tokenStart - 1].isSpace())
                    --tokenStart;
                tokenEnd = position;
                while (tokenEnd < part.size() && !part[tokenEnd].isSpace())
                    ++tokenEnd;
                tokenIsAddress = isAddressToken(part.mid(tokenStart, tokenEnd - tokenStart));
            }
            if (!tokenIsAddress && isCheckableWord(word) && !checkWord(word.toString()))
                result.append({ from + start, word.size() });
            start = -1;
        }
        if (reasons & QTextBoundaryFinder::StartOfItem)
            start = position;
    }
    return result;
}

Range SpellChecker::nextMisspelledWord(const QString &text, qsizetype from) const
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    // Slices start and end on blanks, so no word is cut in two; the first word found ends the
    // search early in a long text.
    constexpr qsizetype Slice = 16384;
    auto search = [&](qsizetype begin, qsizetype end, qsizetype notBefore) -> Range {
        // Backs up to the start of the run, so that a word or address around `begin` is seen
        // whole; `notBefore` then drops words that start too early.
        while (begin > 0 && !text[begin - 1].isSpace())
            --begin;
        for (qsizetype at = begin; at < end;) {
            qsizetype sliceEnd = std::min(end, at + Slice);
            // The slice may pass `end` to reach the next blank, so a very long run without blanks
            // makes a longer slice.
            while (sliceEnd < text.size() && !text[sliceEnd].isSpace())
                ++sliceEnd;
            for (const Range &word : misspelledWords(text, at, sliceEnd))
                if (word.location >= notBefore)
                    return word;
            at = sliceEnd;
        }
        return { NotFound, 0 };
    };
    const Range after = search(from, text.size(), from);
    if (!after.isNotFound())
        return after;
    // Also finds a word that `from` cuts. With "helo world" and 3, the first search skips "helo"
    // because it starts at 0; this one extends its end from 3 to 4 and returns it.
    return search(0, from, 0);
}

QStringList SpellChecker::installedLanguages()
{
    // A broker of its own, so that no checker is needed; the list holds copies and outlives it.
    EnchantBroker *broker = enchant_broker_init();
    if (!broker)
        return {};
    const QStringList languages = brokerLanguages(broker);
    enchant_broker_free(broker);
    return languages;
}

} // namespace vx
