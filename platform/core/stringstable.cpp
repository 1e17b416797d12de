/*
 * Reads string tables into a hash of keys and values and looks up display text in them.
 * StringsTable::load() reads a file and hands its bytes to parse(), which decodes them and runs a
 * StringsParser over the text. The parser's methods share one position that moves through the
 * text, and its first error comes back as a message with a line number. load() then rebuilds that
 * error so that it names the file. localized() sits on top with a cache for the whole process,
 * keyed by path and guarded by a mutex, and falls back to the key.
 */
#include "platform/core/stringstable.h"

#include "platform/core/bundle.h"
#include "platform/core/hexdigits.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace vx
{

namespace
{

    // Characters that may stand in a string without quotes. The limit of 0x80 is needed because
    // isLetterOrNumber() accepts letters of other scripts too. Space, = and ; are left out, so
    // they end such a word.
    bool isUnquotedChar(QChar c)
    {
        return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'_' || c == u'$' || c == u'+'
            || c == u'/' || c == u':' || c == u'.' || c == u'-';
    }

    // Parses one text, once. It holds a reference to the text, which must outlive it, and keeps
    // m_pos at the next unread character.
    class StringsParser
    {
    public:
        explicit StringsParser(const QString &text)
            : m_text(text)
        {
        }

        // Takes entries until nothing but space and comments remains, so an empty text gives a
        // valid, empty table. Each break leads to the failure exit, where fail() has already set
        // m_error. Entries read before the error stay in *entries, so the caller has to discard
        // them. A key that occurs twice keeps its later value, since insert() replaces.
        bool parse(QHash<QString, QString> *entries, QString *message)
        {
            for (;;) {
                if (!skipSpaceAndComments())
                    break;
                if (atEnd())
                    return true;
                QString key;
                if (!string(&key))
                    break;
                if (!skipSpaceAndComments())
                    break;
                if (peek() == u';') {
                    ++m_pos;
                    entries->insert(key, key);
                    continue;
                }
                if (peek() != u'=') {
                    fail(QStringLiteral("Expected \u201c=\u201d or \u201c;\u201d after the key"));
                    break;
                }
                ++m_pos;
                QString value;
                if (!skipSpaceAndComments() || !string(&value) || !skipSpaceAndComments())
                    break;
                if (peek() != u';') {
                    fail(QStringLiteral("Missing \u201c;\u201d after the value"));
                    break;
                }
                ++m_pos;
                entries->insert(key, value);
            }
            *message = m_error;
            return false;
        }

    private:
        bool atEnd() const { return m_pos >= m_text.size(); }
        // Past the end this gives a null character, which matches nothing the parser looks for, so
        // callers can compare without testing atEnd() first.
        QChar peek(qsizetype ahead = 0) const
        {
            return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
        }

        bool fail(const QString &what)
        {
            if (m_error.isEmpty()) {
                const int line = int(QStringView(m_text).left(m_pos).count(u'\n')) + 1;
                m_error = QStringLiteral("%1 on line %2.").arg(what).arg(line);
            }
            return false;
        }

        bool skipSpaceAndComments()
        {
            while (!atEnd()) {
                const QChar c = peek();
                if (c.isSpace()) {
                    ++m_pos;
                } else if (c == u'/' && peek(1) == u'*') {
                    const qsizetype end = m_text.indexOf(QLatin1StringView("*/"), m_pos + 2);
                    if (end < 0)
                        return fail(QStringLiteral("Unterminated comment"));
                    m_pos = end + 2;
                } else if (c == u'/' && peek(1) == u'/') {
                    const qsizetype end = m_text.indexOf(u'\n', m_pos);
                    m_pos = end < 0 ? m_text.size() : end + 1;
                } else {
                    break;
                }
            }
            return true;
        }

        // Reads a quoted string or a bare word at m_pos. A bare word is copied as it stands,
        // without escapes, and needs at least one character, whereas an empty pair of quotes is
        // valid.
        bool string(QString *out)
        {
            if (peek() == u'"')
                return quoted(out);
            const qsizetype start = m_pos;
            while (!atEnd() && isUnquotedChar(peek()))
                ++m_pos;
            if (m_pos == start)
                return fail(atEnd() ? QStringLiteral("Unexpected end of text")
                                    : QStringLiteral("Expected a string"));
            *out = m_text.mid(start, m_pos - start);
            return true;
        }

        bool quoted(QString *out)
        {
            const qsizetype open = m_pos++;
            while (!atEnd()) {
                const QChar c = m_text.at(m_pos++);
                if (c == u'"')
                    return true;
                if (c != u'\\') {
                    *out += c;
                    continue;
                }
                // escape() reads its character without a bounds check and relies on this test; a
                // backslash at the very end counts as an unterminated string.
                if (atEnd())
                    break;
                escape(out);
            }
            // Going back to the opening quote makes the error name the line where the string
            // began, not the last line of the text.
            m_pos = open;
            return fail(QStringLiteral("Unterminated string"));
        }

        void escape(QString *out)
        {
            const QChar c = m_text.at(m_pos++);
            switch (c.unicode()) {
            case u'n':
                *out += u'\n';
                return;
            case u't':
                *out += u'\t';
                return;
            case u'r':
                *out += u'\r';
                return;
            case u'a':
                *out += u'\a';
                return;
            case u'b':
                *out += u'\b';
                return;
            case u'f':
                *out += u'\f';
                return;
            case u'v':
                *out += u'\v';
                return;
            case u'U':
            case u'u': {
                // Up to four hexadecimal digits name one UTF-16 unit; pairs of \U escapes make a
                // character outside the Basic Multilingual Plane.
                char16_t unit = 0;
                int digits = 0;
                // Stops at the first character that is not a hexadecimal digit, so \U41; gives 4 *
                // 16 + 1 = 0x41, an A, and leaves the semicolon. Without any digit the letter
                // after the backslash is kept.
                while (digits < 4 && !atEnd() && hexDigitValue(peek().unicode()) >= 0) {
                    unit = char16_t(unit * 16 + hexDigitValue(peek().unicode()));
                    ++m_pos;
                    ++digits;
                }
                *out += digits ? QChar(unit) : c;
                return;
            }
            default:
                break;
            }
            // Up to three octal digits: \101 gives (1 * 8 + 0) * 8 + 1 = 65, an A. In \18 the 8 is
            // no octal digit, so it stays behind as ordinary text.
            if (c >= u'0' && c <= u'7') {
                int value = c.unicode() - u'0';
                for (int i = 0; i < 2 && peek() >= u'0' && peek() <= u'7'; ++i)
                    value = value * 8 + (m_text.at(m_pos++).unicode() - u'0');
                *out += QChar(char16_t(value));
                return;
            }
            // Any other escaped character stands for itself (\" and \\ among them).
            *out += c;
        }

        const QString &m_text;
        qsizetype m_pos = 0;
        QString m_error;
    };

    // The detail goes into the debug description, while the message for the user stays general and
    // names the file if a path is given.
    void setFormatError(Error *error, const QString &detail, const QString &path = {})
    {
        if (!error)
            return;
        QVariantMap info {
            { LocalizedDescriptionKey,
                path.isEmpty()
                    ? QStringLiteral("The data couldn\u2019t be read because it isn\u2019t "
                                     "in the correct format.")
                    : QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened "
                                     "because it isn\u2019t in the correct format.")
                          .arg(QFileInfo(path).fileName()) },
            { QStringLiteral("NSDebugDescription"), detail }
        };
        if (!path.isEmpty())
            info.insert(FilePathErrorKey, path);
        *error = Error(QStringLiteral("NSCocoaErrorDomain"), 3840, info);
    }

} // namespace

std::optional<StringsTable> StringsTable::parse(const QByteArray &bytes, Error *error)
{
    QString text;
    if (!decodeUnicodeText(bytes, &text)) {
        setFormatError(error, QStringLiteral("The text is not valid UTF-8 or UTF-16."));
        return std::nullopt;
    }
    StringsTable table;
    QString message;
    if (!StringsParser(text).parse(&table.m_entries, &message)) {
        setFormatError(error, message);
        return std::nullopt;
    }
    if (error)
        *error = Error();
    return table;
}

std::optional<StringsTable> StringsTable::load(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = Error(QStringLiteral("NSCocoaErrorDomain"), 260,
                QVariantMap { { LocalizedDescriptionKey,
                                  QStringLiteral("The file \u201c%1\u201d couldn\u2019t be "
                                                 "opened because there is no such file.")
                                      .arg(QFileInfo(path).fileName()) },
                    { FilePathErrorKey, path } });
        return std::nullopt;
    }
    // parse() knows no path, so its error is caught here and just its detail is carried over into
    // one that names the file.
    Error parseError;
    auto table = parse(file.readAll(), &parseError);
    if (!table)
        setFormatError(error,
            parseError.userInfo.value(QStringLiteral("NSDebugDescription")).toString(), path);
    else if (error)
        *error = Error();
    return table;
}

QString localized(const QString &key, const QString &table)
{
    const QString path = Bundle::main().pathForResource(
        table, QStringLiteral("strings"), QStringLiteral("en.lproj"));
    // This case is not cached, so a table without a file is searched for again at each call.
    if (path.isEmpty())
        return key;

    // A table that failed to read is remembered as empty so the failure is logged once.
    static QMutex mutex;
    static QHash<QString, StringsTable> tables;
    // Held through the load as well, so threads that ask for a new table at the same time read it
    // once. The mutex is not recursive: nothing called below may come back to localized().
    QMutexLocker lock(&mutex);
    auto found = tables.constFind(path);
    if (found == tables.cend()) {
        Error error;
        std::optional<StringsTable> loaded = StringsTable::load(path, &error);
        if (!loaded)
            log("Cannot read string table %@: %@ %@", path, error,
                error.userInfo.value(QStringLiteral("NSDebugDescription")));
        found = tables.insert(path, loaded.value_or(StringsTable()));
    }
    return found->value(key, key);
}

} // namespace vx
