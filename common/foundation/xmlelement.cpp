/*
 * Turns nested QVariant values into DOM nodes and reads such elements back. Writing starts at
 * xmlElement(), which calls the map and list builders, and these call it again for each entry; a
 * null node means the value has no XML form, and its entry is left out. Reading recurses between
 * dictionaryWithXML(), which goes by the type attribute, and arrayWithXML(), which goes by the tag
 * name. New nodes come from the one document handed down through the calls, so a finished tree has
 * a single owner.
 */
#include "common/foundation/xmlelement.h"
#include "platform/core/valueconversion.h"

#include <QDateTime>
#include <QDomText>

namespace rq_xmlExtensions
{

namespace
{

    const QString TypeAttribute = QStringLiteral("type");

    using vx::ValueConversion::isNumber;

    // A number's text as the platform writes it: booleans as 1 and 0, reals in their shortest form.
    QString numberText(const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case QMetaType::Double:
        case QMetaType::Float:
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        // Unsigned types have their own branch because a value above the signed 64-bit maximum,
        // such as 18446744073709551615, would come out negative through toLongLong().
        case QMetaType::ULongLong:
        case QMetaType::ULong:
        case QMetaType::UInt:
        case QMetaType::UShort:
            return QString::number(value.toULongLong());
        default:
            return QString::number(value.toLongLong());
        }
    }

    QDomElement emptyTypedElement(const QString &name, QDomDocument &document)
    {
        QDomElement element = document.createElement(name);
        // The type attribute repeats the tag because dictionaryElement() may rename the element to
        // its key; the attribute still tells data from date afterwards.
        element.setAttribute(TypeAttribute, name);
        return element;
    }

    QDomElement arrayElement(const QVariantList &list, QDomDocument &document)
    {
        QDomElement element = document.createElement(QStringLiteral("array"));
        element.setAttribute(TypeAttribute, QStringLiteral("array"));
        for (const QVariant &item : list) {
            const QDomNode child = xmlElement(item, document);
            // An item without an XML form is dropped and leaves no gap, so positions in the output
            // can differ from those in the list.
            if (!child.isNull())
                element.appendChild(child);
        }
        return element;
    }

    QDomElement dictionaryElement(const QVariantMap &map, QDomDocument &document)
    {
        QDomElement element = document.createElement(QStringLiteral("dictionary"));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QDomNode node = xmlElement(it.value(), document);
            if (node.isNull())
                continue;
            // Every child is named by its key: text (strings and numbers) is wrapped in an
            // element of that name, elements are renamed to it.
            QDomElement child;
            if (node.isText()) {
                child = document.createElement(it.key());
                child.appendChild(node);
                // The string "5" and the number 5 both arrive as a text node reading 5; the
                // attribute, set from the original value, is what tells them apart on reading.
                if (isNumber(it.value()))
                    child.setAttribute(TypeAttribute, QStringLiteral("num"));
            } else {
                child = node.toElement();
                // Only the tag changes: an array keeps its type attribute, by which
                // dictionaryWithXML() finds it.
                child.setTagName(it.key());
            }
            element.appendChild(child);
        }
        return element;
    }

    bool leadingBool(const QString &text)
    {
        qsizetype i = 0;
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        while (i < text.size() && text[i] == u'0')
            ++i;
        // Text that is empty or has run out after blanks, sign and zeros is false: "000" ends
        // here, while "-07" stops at the 7 and is true, and "0.5" stops at the point and is false.
        if (i >= text.size())
            return false;
        const QChar c = text[i];
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }

    // The text of a node and its descendants, as an element's string value.
    QString stringValue(const QDomNode &node)
    {
        // An element has no node value of its own, so its text is gathered from below; attributes
        // and text nodes hold theirs directly.
        if (node.isElement())
            return node.toElement().text();
        return node.nodeValue();
    }

} // namespace

QDomNode xmlElement(const QVariant &value, QDomDocument &document)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return dictionaryElement(value.toMap(), document);
    case QMetaType::QVariantList:
        return arrayElement(value.toList(), document);
    case QMetaType::QString:
        return document.createTextNode(value.toString());
    case QMetaType::QByteArray:
        return emptyTypedElement(QStringLiteral("data"), document);
    case QMetaType::QDateTime:
        return emptyTypedElement(QStringLiteral("date"), document);
    default:
        if (isNumber(value))
            return document.createTextNode(numberText(value));
        return {};
    }
}

QVariantMap dictionaryWithXML(const QDomElement &element)
{
    QVariantMap result;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (!child.hasAttribute(TypeAttribute)) {
            // A repeated tag overwrites the earlier entry: two children named a with the texts 1
            // and 2 leave a = "2".
            result.insert(child.tagName(), child.text());
            continue;
        }
        const QString type = child.attribute(TypeAttribute);
        if (type == QLatin1String("num"))
            result.insert(child.tagName(), integerValue(child));
        else if (type == QLatin1String("array"))
            result.insert(child.tagName(), arrayWithXML(child));
    }
    return result;
}

QVariantList arrayWithXML(const QDomElement &element)
{
    QVariantList result;
    for (QDomElement child = element.firstChildElement(QStringLiteral("dictionary"));
         !child.isNull(); child = child.nextSiblingElement(QStringLiteral("dictionary")))
        result.append(dictionaryWithXML(child));
    return result;
}

QDomAttr attributeWithNameIntegerValue(const QString &name, qint64 value, QDomDocument &document)
{
    QDomAttr attribute = document.createAttribute(name);
    attribute.setValue(QString::number(value));
    return attribute;
}

QDomElement elementWithNameIntegerValue(const QString &name, qint64 value, QDomDocument &document)
{
    QDomElement element = document.createElement(name);
    // No type attribute is set, so dictionaryWithXML() would read this element back as text, not
    // as a number.
    element.appendChild(document.createTextNode(QString::number(value)));
    return element;
}

qint64 integerValue(const QDomNode &node)
{
    // No error, just the leading number, saturated, the way the platform's strings read.
    return vx::ValueConversion::leadingInteger(stringValue(node));
}

bool boolValue(const QDomNode &node)
{
    return leadingBool(stringValue(node));
}

QDomElement oneElementForName(const QDomElement &element, const QString &name)
{
    const QDomElement last = element.lastChildElement(name);
    if (!last.isNull())
        return last;
    QDomDocument document = element.ownerDocument();
    // A null document makes itself on first use, so a lone element still gets an owner.
    return document.createElement(name);
}

} // namespace rq_xmlExtensions
