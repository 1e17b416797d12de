/*
 * Checks the conversion between variant values and XML in both directions. Writing turns a
 * dictionary into an element with one child per key and marks values other than strings with a
 * type attribute; reading uses that attribute to choose how a child's text is understood. The
 * round trip loses some kinds of value, which the expected results spell out. The remaining tests
 * cover lenient number and boolean parsing and the lookup of a child by name.
 */
#include "common/foundation/xmlelement.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace rq_xmlExtensions;

namespace
{

QString serialized(const QDomNode &node)
{
    QString text;
    QTextStream stream(&text);
    // With an indent of -1 Qt adds no line breaks or spaces, so the text can be compared exactly.
    node.save(stream, -1);
    return text;
}

} // namespace

TEST(XmlElement, DictionaryBecomesTypedElementsAndReadsBack)
{
    QDomDocument document;
    // QVariantMap sorts its keys, so the elements come out as a, blob, list, n, when. The current
    // time is usable here because the date element is written without its value.
    const QVariantMap dictionary {
        { "a", QStringLiteral("x") },
        { "n", qint64(5) },
        { "list",
            QVariantList {
                QVariantMap { { "k", QStringLiteral("v") } }, QVariantMap { { "m", -3 } } } },
        { "blob", QByteArray("\x01\x02", 2) },
        { "when", QDateTime::currentDateTimeUtc() },
    };
    const QDomNode node = xmlElement(dictionary, document);
    ASSERT_TRUE(node.isElement());
    EXPECT_EQ(serialized(node),
        QStringLiteral("<dictionary><a>x</a><blob type=\"data\"/>"
                       "<list type=\"array\"><dictionary><k>v</k></dictionary><dictionary><m "
                       "type=\"num\">-3</m></dictionary></list>"
                       "<n type=\"num\">5</n><when type=\"date\"/></dictionary>"));

    // Data and dates do not come back: their keys are missing.
    const QVariantMap back = dictionaryWithXML(node.toElement());
    // Numbers come back as 64-bit integers, including the -3 that went in as an int.
    EXPECT_EQ(back,
        (QVariantMap { { "a", QStringLiteral("x") }, { "n", qint64(5) },
            { "list",
                QVariantList { QVariantMap { { "k", QStringLiteral("v") } },
                    QVariantMap { { "m", qint64(-3) } } } } }));
}

TEST(XmlElement, ValuesOfEachKind)
{
    QDomDocument document;
    // Strings and numbers turn into bare text nodes, while lists, data, dates and dictionaries
    // turn into elements. A string inside a list is likewise bare text, with no element of its
    // own.
    const struct {
        QVariant value;
        const char *xml;
    } cases[] = {
        { QStringLiteral("a < b"), "a &lt; b" },
        { 42, "42" },
        { 1.5, "1.5" },
        { true, "1" },
        { QVariantList { QStringLiteral("s") }, "<array type=\"array\">s</array>" },
        { QByteArray("d"), "<data type=\"data\"/>" },
        { QDateTime::currentDateTimeUtc(), "<date type=\"date\"/>" },
        { QVariantMap {}, "<dictionary/>" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(serialized(xmlElement(c.value, document)), QString::fromUtf8(c.xml)) << c.xml;
    // An invalid variant has no XML form and gives a null node, which callers must expect.
    EXPECT_TRUE(xmlElement(QVariant(), document).isNull());
}

TEST(XmlElement, ReadingSkipsUnknownTypesAndForeignChildren)
{
    QDomDocument document;
    // An element without a type is read as its whole text, nested tags included: "text bold". The
    // number skips the leading space and stops at the first letter, giving 12. An unknown type
    // drops the key, and the array takes its dictionary child but not the other one.
    ASSERT_TRUE(document.setContent(QStringLiteral(
        "<root><s>text <b>bold</b></s><n type=\"num\"> 12abc</n><x type=\"other\">gone</x>"
        "<l type=\"array\"><dictionary><k>1</k></dictionary><other>skipped</other></l></root>")));
    EXPECT_EQ(dictionaryWithXML(document.documentElement()),
        (QVariantMap { { "s", QStringLiteral("text bold") }, { "n", qint64(12) },
            { "l", QVariantList { QVariantMap { { "k", QStringLiteral("1") } } } } }));
}

TEST(XmlElement, IntegerAndBooleanValuesReadLikeThePlatform)
{
    QDomDocument document;
    // The two readings are independent: "YES" has no digits and is 0 as an integer, yet true as a
    // boolean. Integers beyond the 64-bit range, about 9.2e18 on either side, stop at the nearest
    // limit.
    const struct {
        const char *text;
        qint64 integer;
        bool boolean;
    } cases[] = {
        { "42", 42, true },
        { "  -7 apples", -7, true },
        { "+0009", 9, true },
        { "0", 0, false },
        { "YES", 0, true },
        { "true", 0, true },
        { "no", 0, false },
        { "", 0, false },
        { "99999999999999999999", std::numeric_limits<qint64>::max(), true },
        { "-99999999999999999999", std::numeric_limits<qint64>::min(), true },
        // 2e19 wraps an unsigned 64-bit accumulator below the limit; it must still saturate.
        { "20000000000000000000", std::numeric_limits<qint64>::max(), true },
        { "-20000000000000000000", std::numeric_limits<qint64>::min(), true },
    };
    for (const auto &c : cases) {
        const QDomText node = document.createTextNode(QString::fromUtf8(c.text));
        EXPECT_EQ(integerValue(node), c.integer) << c.text;
        EXPECT_EQ(boolValue(node), c.boolean) << c.text;
    }
    EXPECT_EQ(serialized(elementWithNameIntegerValue("count", -12, document)),
        QStringLiteral("<count>-12</count>"));
    const QDomAttr attribute = attributeWithNameIntegerValue("size", 7, document);
    EXPECT_EQ(attribute.name(), QStringLiteral("size"));
    // The integer reader takes attributes as well as text nodes.
    EXPECT_EQ(integerValue(attribute), 7);
}

TEST(XmlElement, OneElementForNameFindsTheLastOrMakesADetachedOne)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral("<r><a>1</a><b/><a>2</a></r>")));
    const QDomElement root = document.documentElement();
    // With two matches the later one wins.
    EXPECT_EQ(oneElementForName(root, "a").text(), QStringLiteral("2"));

    const QDomElement made = oneElementForName(root, "c");
    EXPECT_EQ(made.tagName(), QStringLiteral("c"));
    // The new element has no parent and the root is unchanged, so a caller who wants it in the
    // document must append it.
    EXPECT_TRUE(made.parentNode().isNull());
    EXPECT_TRUE(root.firstChildElement("c").isNull());
}
