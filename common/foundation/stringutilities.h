#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

// String conversions used across the suite: escape sequences of find and replace texts, UUID
// strings, containment tests for search filters, line splitting, quoting and trimming.
// Every function answers a new string; the receiver is the first argument.
namespace StringUtilities
{

// A length-prefixed UTF-16 name of up to 255 units, as old file-system interfaces pass names.
struct HFSUniStr255 {
    quint16 length = 0;
    char16_t unicode[255] = {};
};

// The string of a file-system path given in the file system's encoding.
QString stringWithFileSystemRepresentation(const char *path);
// The bytes after the length byte of a length-prefixed byte string, read as ASCII.
QString stringWithPString(const unsigned char *pascalString);
// The standard (upper-case) string form of a UUID; of a newly created one.
QString stringWithUUID(const QUuid &uuid);
QString stringWithNewUUID();
QString stringWithUnichar(char16_t unit);
// The name with every "/" turned into ":".
QString stringWithHFSUniStr255(const HFSUniStr255 &name);
// The string repeated count times; a count below 1 gives the string itself.
QString stringByRepeating(const QString &string, qsizetype count);

// Fills the name with the string, every ":" turned into "/", cut to 255 units.
void getHFSUniStr255(const QString &string, HFSUniStr255 *name);
// Every occurrence of target replaced, compared literally. An empty target changes nothing.
QString stringByReplacing(const QString &string, const QString &target, const QString &replacement);
// stringByReplacing for each index in order: targets[i] by replacements[i]. Raises
// NSInvalidArgumentException when there are fewer replacements than targets.
QString stringByReplacingValuesInArray(
    const QString &string, const QStringList &targets, const QStringList &replacements);
// The string without the suffix; a null string when it does not end with it.
QString stringByDeletingSuffix(const QString &string, const QString &suffix);
// In single quotes for a shell; each single quote inside written as '\''.
QString stringWithShellCharactersQuoted(const QString &string);
// A backslash before each of " :'()[]! and the whole in double quotes.
QString stringWithShellCharactersQuotedold(const QString &string);
// True when every non-empty string of the list occurs (literal, case-sensitive).
bool stringContainsAllValuesFromArray(const QString &string, const QStringList &values);
// True when any non-empty string of the list occurs (literal, case-sensitive).
bool stringContainsValueFromArray(const QString &string, const QStringList &values);
bool isEqualToStringCaseInsensitive(const QString &string, const QString &other);
// The complete lines, each without its terminator (LF, CR, CRLF, NEL, LS or PS). A last line
// without terminator goes to *remainder instead (a null string when there is none).
QStringList linesFromString(const QString &string, QString *remainder = nullptr);
// The first line without its terminator when there is a terminated line; else the string.
QString getFirstLine(const QString &string);
// A backslash before each of " :'()[]!?*+&;|.
QString stringWithRegularExpressionCharactersQuoted(const QString &string);
// Percent escapes in UTF-8 for every character that may not stand in a URL as it is.
QString URLEncodedString(const QString &string);
// The string when it is at most length units long; else its first k units, "..." and its last
// k units, k = length / 2 - 2. A length under 4 counts as 4.
QString stringByTruncatingToLength(const QString &string, qsizetype length);
// The path extension, or "" when the extension contains a blank.
QString strictPathExtension(const QString &path);
// The path without its extension when strictPathExtension is not empty; else the path.
QString strictStringByDeletingPathExtension(const QString &path);
// The escape sequences users type into find and replace fields expanded: \\ \f \n \r \s \t \v,
// \d{decimal}, \x{hex}, \uXXXX; a backslash before any other character is dropped.
QString stringByProcessingLiteralCharacters(const QString &string);
// Without leading and trailing blanks (U+0020 only).
QString stringByTrimmingSpaces(const QString &string);

// In-place forms on a mutable string.
void appendCharacter(QString &string, char16_t unit);
// Replaces every occurrence of target in place, compared literally; an empty target changes
// nothing.
void replace(QString &string, const QString &target, const QString &replacement);

} // namespace StringUtilities
