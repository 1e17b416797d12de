/*
 * Holds a desktop entry in memory as ordered groups of keys and turns it into file text. Values
 * are escaped on the way in and stored in that form, so writing only joins strings and reading a
 * value undoes the escapes. Command lines for "Exec" have their own quoting, which comes before
 * the escaping of the value.
 */
#include "platform/desktop/desktopentry.h"

#include "platform/core/atomicfile.h"

#include <QDir>
#include <QFileInfo>

namespace vx
{

namespace
{

    // Escapes one value or one list item. The semicolon is escaped only for list items, where a
    // bare one would end the item: "a;b" becomes "a\;b" in a list and stays "a;b" in a plain
    // value.
    QString escapeString(const QString &value, bool escapeSemicolon)
    {
        QString escaped;
        escaped.reserve(value.size());
        for (const QChar c : value) {
            switch (c.unicode()) {
            case '\\':
                escaped += QLatin1String("\\\\");
                break;
            case '\n':
                escaped += QLatin1String("\\n");
                break;
            case '\t':
                escaped += QLatin1String("\\t");
                break;
            case '\r':
                escaped += QLatin1String("\\r");
                break;
            case ';':
                escaped += escapeSemicolon ? QLatin1String("\\;") : QLatin1String(";");
                break;
            default:
                escaped += c;
            }
        }
        // A value may not begin with a space: it would be taken for the separator.
        if (escaped.startsWith(QLatin1Char(' ')))
            escaped.replace(0, 1, QLatin1String("\\s"));
        return escaped;
    }

    // Reverses escapeString. An unknown escape yields the character after the backslash, which
    // covers both "\\" and "\;".
    QString unescapeString(const QString &escaped)
    {
        QString value;
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            const QChar c = escaped.at(i);
            // A backslash at the very end has nothing to escape and is kept, which also keeps the
            // read of the next character within the string.
            if (c != u'\\' || i + 1 == escaped.size()) {
                value += c;
                continue;
            }
            const QChar next = escaped.at(++i);
            switch (next.unicode()) {
            case 's':
                value += QLatin1Char(' ');
                break;
            case 'n':
                value += QLatin1Char('\n');
                break;
            case 't':
                value += QLatin1Char('\t');
                break;
            case 'r':
                value += QLatin1Char('\r');
                break;
            default:
                value += next;
            }
        }
        return value;
    }

    // Characters that make an "Exec" argument need quotes.
    bool needsQuotes(const QString &argument)
    {
        // Without quotes an empty argument would vanish from the joined command line.
        if (argument.isEmpty())
            return true;
        static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
        for (const QChar c : argument)
            if (reserved.contains(c))
                return true;
        return false;
    }

} // namespace

QString DesktopEntry::actionGroup(const QString &action)
{
    return QStringLiteral("Desktop Action ") + action;
}

// Finds the group or appends an empty one, so groups keep the order of first use. The reference
// points into m_groups and holds only until another group is appended.
DesktopEntry::Group &DesktopEntry::group(const QString &name)
{
    for (Group &g : m_groups)
        if (g.name == name)
            return g;
    m_groups.append(Group { name, {} });
    return m_groups.last();
}

// Expects a value that is already escaped. A key set again keeps its place and takes the new
// value, so a group never holds a key twice.
void DesktopEntry::setRaw(const QString &groupName, const QString &key, const QString &escaped)
{
    Group &g = group(groupName);
    for (auto &entry : g.entries) {
        if (entry.first == key) {
            entry.second = escaped;
            return;
        }
    }
    g.entries.append({ key, escaped });
}

void DesktopEntry::setValue(const QString &groupName, const QString &key, const QString &value)
{
    setRaw(groupName, key, escapeString(value, false));
}

// The separator also follows the last item: "x" and "y;z" are stored as "x;y\;z;".
void DesktopEntry::setList(const QString &groupName, const QString &key, const QStringList &items)
{
    QString escaped;
    for (const QString &item : items)
        escaped += escapeString(item, true) + QLatin1Char(';');
    setRaw(groupName, key, escaped);
}

QString DesktopEntry::value(const QString &groupName, const QString &key) const
{
    for (const Group &g : m_groups) {
        if (g.name != groupName)
            continue;
        // A missing key and a key set to an empty value give the same result.
        for (const auto &entry : g.entries)
            if (entry.first == key)
                return unescapeString(entry.second);
    }
    return {};
}

QStringList DesktopEntry::groups() const
{
    QStringList names;
    for (const Group &g : m_groups)
        names.append(g.name);
    return names;
}

QByteArray DesktopEntry::toByteArray() const
{
    QString text;
    for (const Group &g : m_groups) {
        // A blank line separates groups; none stands before the first.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + g.name + QLatin1String("]\n");
        for (const auto &entry : g.entries)
            text += entry.first + QLatin1Char('=') + entry.second + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool DesktopEntry::write(const QString &path, Error *error) const
{
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                QStringLiteral("Cannot write %1: %2").arg(path, reason));
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("its folder cannot be created"));
    // The cause is collected in a local error, so that the caller gets it with the path in front.
    Error failure;
    if (!writeFileAtomically(path, toByteArray(), &failure))
        return fail(failure.localizedDescription());
    return true;
}

// Quotes each argument as needed and joins them with spaces. The result still has to go through
// setValue, which doubles the backslashes added here: the argument a$b gives "a\$b" with its
// quotes, and "a\\$b" in the file.
QString DesktopEntry::execCommandLine(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments) {
        QString a = argument;
        // A single "%" would start a field code such as %f, so 50% is written as 50%%. This is
        // done whether or not the argument gets quotes.
        a.replace(QLatin1Char('%'), QLatin1String("%%"));
        if (!needsQuotes(argument)) {
            quoted.append(a);
            continue;
        }
        QString inside;
        for (const QChar c : a) {
            // Inside double quotes these four characters still have a meaning and need a
            // backslash; the other reserved ones are covered by the quotes.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                inside += QLatin1Char('\\');
            inside += c;
        }
        quoted.append(QLatin1Char('"') + inside + QLatin1Char('"'));
    }
    return quoted.join(QLatin1Char(' '));
}

bool DesktopEntry::isValidActionIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return false;
    // The limit of 128 leaves out letters and digits beyond ASCII, which isLetterOrNumber alone
    // would accept.
    for (const QChar c : identifier)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
            return false;
    return true;
}

} // namespace vx
