#pragma once

#include <QDomAttr>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Property-list values as XML elements in a small format of their own, marked by a "type"
// attribute:
//   dictionary  <dictionary><key>text</key><count type="num">5</count>...</dictionary>
//   array       <array type="array">...</array> (named by its key inside a dictionary)
//   string      a text node; number: a text node whose element gets type="num"
//   data, date  empty elements "data" / "date" with type="data" / type="date": their
//               contents are not written and do not come back.
// Nodes are created by (and belong to) the document passed in.
namespace rq_xmlExtensions
{

// The element or text node of a value (QVariantMap, QVariantList, QString, a number, bool,
// QByteArray or QDateTime); a null node for any other value.
QDomNode xmlElement(const QVariant &value, QDomDocument &document);

// A dictionary from the child elements of an element: no "type" gives the child's text under
// its name, type "num" its integer value, type "array" arrayWithXML() of the child; any
// other type is skipped.
QVariantMap dictionaryWithXML(const QDomElement &element);
// dictionaryWithXML() of each child element named "dictionary"; other children are skipped.
QVariantList arrayWithXML(const QDomElement &element);

// An attribute or element whose text is the integer in decimal.
QDomAttr attributeWithNameIntegerValue(const QString &name, qint64 value, QDomDocument &document);
QDomElement elementWithNameIntegerValue(const QString &name, qint64 value, QDomDocument &document);

// The node's text read as an integer or a boolean, the way the platform's strings read
// them: leading blanks skipped, an optional sign, digits up to the first other character;
// a boolean is true when the first character after blanks, sign and leading zeros is one of
// Y, y, T, t or a digit 1 to 9.
qint64 integerValue(const QDomNode &node);
bool boolValue(const QDomNode &node);

// The last child element of that name, or a new element of that name that is not attached
// to the element.
QDomElement oneElementForName(const QDomElement &element, const QString &name);

} // namespace rq_xmlExtensions
