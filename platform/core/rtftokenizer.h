#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstring>

namespace vx
{

// Whether a control word is the one named. Readers test each word against many names, so the
// name's length is known when compiling rather than measured on every test.
template <size_t N> bool isWord(QByteArrayView word, const char (&name)[N])
{
    return word.size() == qsizetype(N - 1) && std::memcmp(word.data(), name, N - 1) == 0;
}

// One lexical element of an RTF stream.
struct RtfToken {
    enum class Kind {
        GroupStart, // "{"
        GroupEnd, // "}"
        ControlWord, // "\word" with an optional signed parameter
        ControlSymbol, // "\" and one non-letter; "\'hh" is HexByte, "\\", "\{", "\}" are Text
        HexByte, // "\'hh": one byte of text in the current code page
        Text, // a run of literal bytes (line breaks of the source are not text)
        Binary, // the data that follows "\binN"
        End, // end of input
    };

    Kind kind = Kind::End;
    QByteArrayView word; // ControlWord: the letters; Text and Binary: the bytes
    bool hasParameter = false;
    int parameter = 0; // ControlWord parameter; HexByte value; ControlSymbol character
    qsizetype offset = 0; // where the token starts in the input
};

// Splits RTF bytes into tokens. The tokenizer checks only the lexical rules; what a control
// word means is the reader's business, with one exception: "\binN" decides how many raw
// bytes follow, so it is resolved here and bounded by maxBinaryLength.
class RtfTokenizer
{
public:
    explicit RtfTokenizer(QByteArrayView input, qint64 maxBinaryLength);

    // The next token. On a lexical fault it returns End and error() describes the fault.
    RtfToken next();

    const QString &error() const { return m_error; }
    qsizetype position() const { return m_position; }

private:
    RtfToken fail(const QString &message);
    RtfToken readControl(qsizetype start);
    RtfToken readText(qsizetype start);

    QByteArrayView m_input;
    qsizetype m_position = 0;
    qint64 m_maxBinaryLength;
    QString m_error;
};

} // namespace vx
