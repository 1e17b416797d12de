#include "common/foundation/stringhashes.h"

#include <gtest/gtest.h>

#include <QSet>

TEST(StringHashes, UpperCaseHexadecimalDigests)
{
    EXPECT_EQ(StringHashes::md5Hash(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(StringHashes::md5Hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(StringHashes::sha256Hash(""),
        "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(StringHashes::sha256Hash("abc"),
        "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // UTF-8 bytes: "é" is C3 A9.
    EXPECT_EQ(
        StringHashes::md5Hash("\u00e9"), StringHashes::md5Hash(QString::fromUtf8("\xc3\xa9")));
    EXPECT_EQ(
        StringHashes::digestBytes("\u00e9\U0001F600"), QByteArray("\xc3\xa9\xf0\x9f\x98\x80"));
}

TEST(StringHashes, DistinctTextsNeverShareTheirBytes)
{
    // Lines that differ only after a zero character, or only in an unpaired surrogate, must not
    // look like duplicates of each other.
    const QString texts[] = {
        QString::fromLatin1("a\0b", 3),
        QString::fromLatin1("a\0c", 3),
        "a",
        QString(QChar(0xD800)),
        QString(QChar(0xDC00)),
        "\uFFFD",
        "?",
    };
    QSet<QString> digests;
    for (const QString &text : texts)
        digests.insert(StringHashes::sha256Hash(text));
    EXPECT_EQ(digests.size(), qsizetype(std::size(texts)));
}
