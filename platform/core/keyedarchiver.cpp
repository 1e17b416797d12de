/*
 * Turns a tree of variants into a keyed archive and reads one back. While archiving, values are
 * appended to one flat list and their parents keep only their numbers; the finished list and the
 * top dictionary go to PropertyList. The unarchiver checks that outer shape, then decodes an
 * object when it is first asked for and follows its references from there. Both sides point
 * m_current at the dictionary of the object at hand, so class coders registered beforehand can
 * encode and decode by key. Each side keeps its first error, which callers check at the end.
 */
#include "platform/core/keyedarchiver.h"

#include "platform/core/color.h"
#include "platform/core/format.h"
#include "platform/core/log.h"
#include "platform/core/propertylistcodec.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <mutex>

namespace vx
{

namespace
{

    using PropertyList::Uid;

    constexpr const char *ArchiverName = "NSKeyedArchiver";
    constexpr qint64 ArchiverVersion = 100000;
    // Holds number 0 in the object list, so a reference to 0 means no value in both directions.
    constexpr const char *NullObject = "$null";
    constexpr const char *RootKey = "root";
    // Corrupt archives are reported like the platform reports them.
    constexpr const char *CorruptDomain = "NSCocoaErrorDomain";
    constexpr qint64 CorruptCode = 4864;
    constexpr qint64 InvalidValueCode = 4866;
    // Bounds the recursion of decodeReference(), so that a deeply nested archive ends in an error
    // rather than in ever deeper calls.
    constexpr int MaxDepth = 512;
    // Seconds between the Unix epoch and 2001-01-01 00:00 UTC, the archive's date origin.
    constexpr double ReferenceDateOffset = 978307200.0;

    // Colour spaces of the keyed colour form.
    enum ColorSpaceCode : int {
        // These numbers are written into archives and read back, so changing one makes existing
        // archives decode as another colour space.
        CalibratedRgbCode = 1,
        DeviceRgbCode = 2,
        CalibratedWhiteCode = 3,
        DeviceWhiteCode = 4,
        NamedCode = 6,
    };

    // The process-wide table of class coders, reached by archived name when decoding and by type
    // when encoding. Lookups return a copy, so the mutex is released before a coder runs; a coder
    // that archives or reads nested objects comes back here, and one thread cannot lock a
    // std::mutex twice.
    struct Registry {
        std::mutex mutex;
        QHash<QString, ArchivedClass> byName;
        QHash<int, QString> nameByType;

        static Registry &shared()
        {
            static Registry registry;
            return registry;
        }

        std::optional<ArchivedClass> forName(const QString &name)
        {
            std::lock_guard lock(mutex);
            auto it = byName.constFind(name);
            if (it == byName.constEnd())
                return std::nullopt;
            return *it;
        }

        std::optional<ArchivedClass> forType(int typeId)
        {
            std::lock_guard lock(mutex);
            auto it = nameByType.constFind(typeId);
            if (it == nameByType.constEnd())
                return std::nullopt;
            return byName.value(*it);
        }
    };

    // "0.5 0.25 1" with a terminating NUL: the textual components of the keyed colour form.
    QByteArray componentText(std::initializer_list<double> components, double alpha)
    {
        QStringList parts;
        for (double c : components)
            parts << QString::number(c, 'g', QLocale::FloatingPointShortest);
        // An alpha of 1 is left out and the reader fills it in; with an alpha of 0.5 the colour
        // 0.5 0.25 1 is stored as 0.5 0.25 1 0.5.
        if (alpha != 1.0)
            parts << QString::number(alpha, 'g', QLocale::FloatingPointShortest);
        return parts.join(u' ').toLatin1() + '\0';
    }

    // Splits the text before the first NUL at white space. The text 0.5 x 1 gives 0.5, 0 and 1,
    // and an empty text gives a single 0.
    QList<double> parseComponents(const QByteArray &text)
    {
        QList<double> values;
        const QByteArray body
            = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
        for (const QByteArray &part : body.simplified().split(' ')) {
            bool ok = false;
            const double v = part.toDouble(&ok);
            values << (ok ? v : 0.0); // keep the positions of the components
        }
        return values;
    }

    // An integer stored as an integer, a boolean or a real; reals out of range give 0 rather
    // than an undefined conversion.
    qint64 integerValue(const QVariant &v)
    {
        if (v.metaType().id() == QMetaType::Double) {
            const double d = v.toDouble();
            return std::isfinite(d) && std::abs(d) < 9.0e18 ? qint64(d) : 0;
        }
        return v.toLongLong();
    }

    // An invalid variant counts as a scalar too, which lets decodeReference() hand back no value
    // for a missing key without an error.
    bool isScalar(const QVariant &v)
    {
        const int type = v.metaType().id();
        return type != QMetaType::QVariantMap && type != QMetaType::QVariantList
            && v.metaType() != QMetaType::fromType<Uid>();
    }

    bool isUid(const QVariant &v)
    {
        return v.metaType() == QMetaType::fromType<Uid>();
    }

} // namespace

// ---- archiver ----

KeyedArchiver::KeyedArchiver()
    : m_objects { QString::fromLatin1(NullObject) }
    , m_current(&m_top)
{
}

// Must run before values of the type are archived or read. Both tables change under one lock, so
// forType() cannot find a name whose coder is not there yet. Registering a name or a type again
// replaces its entry.
void KeyedArchiver::registerClass(const ArchivedClass &archivedClass)
{
    Registry &r = Registry::shared();
    std::lock_guard lock(r.mutex);
    r.byName.insert(archivedClass.className, archivedClass);
    r.nameByType.insert(archivedClass.type.id(), archivedClass.className);
}

// Archives root under the one top key that unarchivedObject() reads. An unsupported value anywhere
// in the tree makes the whole result empty. Otherwise error, when given, receives what the writer
// reported, so an old error in it is overwritten on success too.
QByteArray KeyedArchiver::archivedData(
    const QVariant &root, PropertyList::Format format, Error *error)
{
    KeyedArchiver archiver;
    archiver.encodeObject(root, QString::fromLatin1(RootKey));
    if (!archiver.error().isNull()) {
        if (error)
            *error = archiver.error();
        return {};
    }
    Error writeError;
    const QByteArray bytes = PropertyList::write(archiver.propertyList(), format, &writeError);
    if (error)
        *error = writeError;
    return bytes;
}

// add() has restored m_current by the time it returns, so the reference lands in the dictionary of
// the object being encoded, or in m_top outside any object.
void KeyedArchiver::encodeObject(const QVariant &value, const QString &key)
{
    const Uid uid = add(value);
    m_current->insert(key, QVariant::fromValue(uid));
}

void KeyedArchiver::encodeBool(bool value, const QString &key)
{
    m_current->insert(key, value);
}

void KeyedArchiver::encodeInt32(qint32 value, const QString &key)
{
    m_current->insert(key, qint64(value));
}

void KeyedArchiver::encodeInt64(qint64 value, const QString &key)
{
    m_current->insert(key, value);
}

void KeyedArchiver::encodeDouble(double value, const QString &key)
{
    m_current->insert(key, value);
}

QVariantMap KeyedArchiver::propertyList() const
{
    return { { QStringLiteral("$archiver"), QString::fromLatin1(ArchiverName) },
        { QStringLiteral("$version"), ArchiverVersion }, { QStringLiteral("$top"), m_top },
        { QStringLiteral("$objects"), m_objects } };
}

QByteArray KeyedArchiver::encodedData(PropertyList::Format format) const
{
    return PropertyList::write(propertyList(), format);
}

// Returns the number of the class description, which is appended the first time a class name is
// met and shared by its later objects. The superclasses are used only on that first call.
PropertyList::Uid KeyedArchiver::classReference(
    const QString &className, const QStringList &superclasses)
{
    auto it = m_classes.constFind(className);
    if (it != m_classes.constEnd())
        return *it;
    const Uid uid { quint64(m_objects.size()) };
    m_objects.append(QVariantMap { { QStringLiteral("$classname"), className },
        { QStringLiteral("$classes"), QStringList { className } + superclasses } });
    m_classes.insert(className, uid);
    return uid;
}

// Appends an object made of keys. For a root map from the text a to the number 7, the dictionary
// takes number 1, the text 2, the 7 takes 3 and the class description 4. encodeKeys writes through
// m_current, which points at the local keys meanwhile; nested calls each save and restore it, so
// they form a stack.
PropertyList::Uid KeyedArchiver::addObject(const QString &className,
    const QStringList &superclasses, const std::function<void()> &encodeKeys)
{
    const qsizetype index = m_objects.size();
    m_objects.append(QVariant()); // the object takes its number before its children
    QVariantMap keys;
    QVariantMap *outer = m_current;
    m_current = &keys;
    encodeKeys();
    m_current = outer;
    keys.insert(
        QStringLiteral("$class"), QVariant::fromValue(classReference(className, superclasses)));
    m_objects[index] = keys;
    return Uid { quint64(index) };
}

// Adds a value and everything inside it, and returns its number. Plain values are stored as they
// are; dates, lists, maps, colours and registered types become objects with a class. Equal values
// are not merged: each occurrence gets a number of its own.
PropertyList::Uid KeyedArchiver::add(const QVariant &value)
{
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        return Uid { 0 };
    const auto plain = [this](const QVariant &v) {
        m_objects.append(v);
        return Uid { quint64(m_objects.size() - 1) };
    };
    const QStringList objectChain { QStringLiteral("NSObject") };
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plain(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return plain(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values that fit are stored as qint64 like the signed ones; only those above
        // 9223372036854775807 stay unsigned.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return plain(value.toULongLong());
        return plain(qint64(value.toULongLong()));
    case QMetaType::Float:
    case QMetaType::Double:
        return plain(value.toDouble());
    case QMetaType::QString:
        return plain(value.toString());
    case QMetaType::QByteArray:
        return plain(value.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        // Stored as seconds from the 2001 origin: a moment one and a half seconds after it gives
        // 1.5.
        return addObject(QStringLiteral("NSDate"), objectChain, [&] {
            encodeDouble(
                date.toMSecsSinceEpoch() / 1000.0 - ReferenceDateOffset, QStringLiteral("NS.time"));
        });
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return addObject(QStringLiteral("NSArray"), objectChain, [&] {
            QVariantList refs;
            for (const QVariant &item : list)
                refs << QVariant::fromValue(add(item));
            m_current->insert(QStringLiteral("NS.objects"), refs);
        });
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        return addObject(QStringLiteral("NSDictionary"), objectChain, [&] {
            QVariantList keys, objects;
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                keys << QVariant::fromValue(add(it.key()));
                objects << QVariant::fromValue(add(it.value()));
            }
            m_current->insert(QStringLiteral("NS.keys"), keys);
            m_current->insert(QStringLiteral("NS.objects"), objects);
        });
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<Color>()) {
        const Color color = value.value<Color>();
        return addObject(QStringLiteral("NSColor"), objectChain, [&] {
            switch (color.space()) {
            case Color::Space::Named:
                encodeInt32(NamedCode, QStringLiteral("NSColorSpace"));
                encodeObject(color.catalogName(), QStringLiteral("NSCatalogName"));
                encodeObject(color.colorName(), QStringLiteral("NSColorName"));
                // An RGB copy goes along, which the decoder hands to Color::named() as the
                // fallback. It is archived through this same branch, so toCalibratedRgb() must not
                // give back a named colour.
                encodeObject(
                    QVariant::fromValue(color.toCalibratedRgb()), QStringLiteral("NSColor"));
                break;
            case Color::Space::CalibratedWhite:
            case Color::Space::DeviceWhite:
                encodeInt32(color.space() == Color::Space::CalibratedWhite ? CalibratedWhiteCode
                                                                           : DeviceWhiteCode,
                    QStringLiteral("NSColorSpace"));
                m_current->insert(QStringLiteral("NSWhite"),
                    componentText({ color.whiteComponent() }, color.alpha()));
                break;
            case Color::Space::CalibratedRgb:
            case Color::Space::DeviceRgb:
                encodeInt32(color.space() == Color::Space::CalibratedRgb ? CalibratedRgbCode
                                                                         : DeviceRgbCode,
                    QStringLiteral("NSColorSpace"));
                m_current->insert(QStringLiteral("NSRGB"),
                    componentText({ color.red(), color.green(), color.blue() }, color.alpha()));
                break;
            }
        });
    }
    // Registered types come after the built-in ones, so a coder registered for a type handled
    // above is not asked.
    if (const std::optional<ArchivedClass> archived
        = Registry::shared().forType(value.metaType().id())) {
        return addObject(
            archived->className, archived->superclasses, [&] { archived->encode(value, *this); });
    }
    // The first failure is the one kept. Archiving goes on with a null reference in the value's
    // place, and archivedData() discards the result at the end.
    if (m_error.isNull())
        m_error = Error(QString::fromLatin1(CorruptDomain), InvalidValueCode,
            format("A value of type %s cannot be archived.", value.metaType().name()));
    return Uid { 0 };
}

// ---- unarchiver ----

KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data)
    : m_current(&m_top)
{
    Error readError;
    const QVariant plist = PropertyList::read(data, &readError);
    if (!readError.isNull()) {
        fail(format("the data is not a property list (%@)", readError.localizedDescription()));
        return;
    }
    load(plist);
}

KeyedUnarchiver::KeyedUnarchiver(const QVariant &propertyList)
    : m_current(&m_top)
{
    load(propertyList);
}

// Accepts a dictionary with the expected archiver name, an object list and a top dictionary. After
// a failure decodeObject() yields nothing. The references inside are not checked here but when
// they are followed.
void KeyedUnarchiver::load(const QVariant &propertyList)
{
    const QVariantMap archive = propertyList.toMap();
    if (propertyList.metaType().id() != QMetaType::QVariantMap
        || archive.value(QStringLiteral("$archiver")).toString() != QLatin1String(ArchiverName)) {
        fail(QStringLiteral("the data is not a keyed archive"));
        return;
    }
    const QVariant objects = archive.value(QStringLiteral("$objects"));
    const QVariant top = archive.value(QStringLiteral("$top"));
    if (objects.metaType().id() != QMetaType::QVariantList
        || top.metaType().id() != QMetaType::QVariantMap) {
        fail(QStringLiteral("the archive has no \"$objects\" list or no \"$top\" dictionary"));
        return;
    }
    m_objects = objects.toList();
    m_top = top.toMap();
}

// Any error, even one deep inside a partly decoded tree, gives an invalid variant. An invalid
// result without an error can mean that the root was null, missing or of an unknown class.
QVariant KeyedUnarchiver::unarchivedObject(const QByteArray &data, Error *error)
{
    KeyedUnarchiver unarchiver(data);
    const QVariant root = unarchiver.decodeObject(QString::fromLatin1(RootKey));
    if (error)
        *error = unarchiver.error();
    return unarchiver.hasError() ? QVariant() : root;
}

void KeyedUnarchiver::fail(const QString &message)
{
    if (m_error.isNull())
        m_error = Error(QString::fromLatin1(CorruptDomain), CorruptCode,
            format("The archive could not be read: %@.", message));
}

// Charges decoded values against a budget. A small archive can refer to the same list many times
// over, and each reference counts at its full size, as code walking the result would meet it.
bool KeyedUnarchiver::countValues(quint64 values)
{
    m_expanded += values;
    if (m_expanded <= PropertyList::Codec::NodeBudget)
        return true;
    fail(format("it holds more than %lu objects once its shared objects are counted",
        PropertyList::Codec::NodeBudget));
    return false;
}

// Applies to objects decoded afterwards; those already in m_decoded stay as they are.
void KeyedUnarchiver::setClassName(const QString &className, const QString &archivedName)
{
    m_classNames.insert(archivedName, className);
}

// Tells a missing key from one that refers to the null object; decodeObject() returns an invalid
// variant for both.
bool KeyedUnarchiver::containsValue(const QString &key) const
{
    return m_current->contains(key);
}

// A missing key is no error. m_depth carries the nesting level through a class coder, which calls
// back here without knowing it, so MaxDepth holds across coders too.
QVariant KeyedUnarchiver::decodeObject(const QString &key)
{
    if (hasError())
        return {};
    auto it = m_current->constFind(key);
    if (it == m_current->constEnd())
        return {};
    return decodeReference(*it, m_depth);
}

bool KeyedUnarchiver::decodeBool(const QString &key) const
{
    return m_current->value(key).toBool();
}

qint32 KeyedUnarchiver::decodeInt32(const QString &key) const
{
    return qint32(integerValue(m_current->value(key)));
}

qint64 KeyedUnarchiver::decodeInt64(const QString &key) const
{
    return integerValue(m_current->value(key));
}

double KeyedUnarchiver::decodeDouble(const QString &key) const
{
    return m_current->value(key).toDouble();
}

// Resolves one reference, decoding an object the first time and serving it from m_decoded after
// that. The checks run in order: range, null, already decoded, in progress, depth. Only then is
// the object itself opened, so a cycle or a stray number ends in an error instead of endless
// recursion.
QVariant KeyedUnarchiver::decodeReference(const QVariant &reference, int depth)
{
    if (hasError())
        return {};
    if (!isUid(reference)) {
        // Numbers, booleans and the like may stand in place; collections never do.
        if (!isScalar(reference)) {
            fail(QStringLiteral("a collection stands where a reference belongs"));
            return {};
        }
        return reference;
    }
    const quint64 uid = reference.value<Uid>().value;
    if (uid >= quint64(m_objects.size())) {
        fail(format("reference %lu is outside the %ld archived objects", uid, m_objects.size()));
        return {};
    }
    if (uid == 0)
        return {};
    // A repeat costs what the first decoding cost. A list of ten distinct numbers weighs 11, the
    // ten values and the list, so a second reference to it adds 11 more.
    if (auto it = m_decoded.constFind(uid); it != m_decoded.constEnd())
        return countValues(m_weight.value(uid)) ? *it : QVariant();
    if (m_inProgress.count(uid)) {
        fail(format("object %lu refers back to itself", uid));
        return {};
    }
    if (depth >= MaxDepth) {
        fail(QStringLiteral("objects are nested too deeply"));
        return {};
    }
    const QVariant &object = m_objects.at(qsizetype(uid));
    if (object.metaType().id() != QMetaType::QVariantMap) {
        if (!isScalar(object)) {
            fail(format("object %lu is neither a value nor an archived object", uid));
            return {};
        }
        if (!countValues(1))
            return {};
        m_decoded.insert(uid, object);
        m_weight.insert(uid, 1);
        return object;
    }
    // What the object decodes to, with everything it refers to, shared or not, is what every
    // further reference to it costs.
    const quint64 before = m_expanded;
    // Marked before descending: if object 5 holds a list that refers to 5, the inner call finds it
    // in m_inProgress and fails.
    m_inProgress.insert(uid);
    const QVariant value = decodeDictionaryObject(uid, object.toMap(), depth + 1);
    m_inProgress.erase(uid);
    // Nothing is remembered after an error, so a partial value cannot be served later.
    if (hasError() || !countValues(1))
        return {};
    m_decoded.insert(uid, value);
    m_weight.insert(uid, m_expanded - before);
    return value;
}

// Order and empty places are kept, since a null reference still adds an entry; dictionaries depend
// on that to match keys with objects. An error drops the whole list.
QVariantList KeyedUnarchiver::decodeReferenceList(const QVariant &list, int depth)
{
    QVariantList result;
    if (list.metaType().id() != QMetaType::QVariantList) {
        fail(QStringLiteral("a collection without its list of objects"));
        return result;
    }
    for (const QVariant &reference : list.toList()) {
        result << decodeReference(reference, depth);
        if (hasError())
            return {};
    }
    return result;
}

// Finds the object's class and decodes the object in that class's terms. A coder reads keys from
// the unarchiver itself, so the state it sees is switched to this object and put back afterwards.
// The object must outlive the call, as m_current points at it.
QVariant KeyedUnarchiver::decodeDictionaryObject(quint64 uid, const QVariantMap &object, int depth)
{
    const QVariant classReference = object.value(QStringLiteral("$class"));
    const quint64 classUid = isUid(classReference) ? classReference.value<Uid>().value : 0;
    const QVariantMap classInfo = classUid > 0 && classUid < quint64(m_objects.size())
        ? m_objects[classUid].toMap()
        : QVariantMap();
    const QString archivedName = classInfo.value(QStringLiteral("$classname")).toString();
    if (archivedName.isEmpty()) {
        fail(format("object %lu has no class", uid));
        return {};
    }
    const QStringList classes = classInfo.value(QStringLiteral("$classes")).toStringList();

    const QVariantMap *outerObject = m_current;
    const QString outerName = m_currentClassName;
    const int outerDepth = m_depth;
    m_current = &object;
    m_currentClassName = archivedName;
    m_depth = depth;

    QVariant value;
    // The name set by setClassName() is tried first, then at most one name the delegate gives. In
    // each round a registered coder goes before the built-in classes. A class still unknown gives
    // an invalid variant without an error, so the rest of the archive can be read.
    QString name = m_classNames.value(archivedName, archivedName);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const std::optional<ArchivedClass> archived = Registry::shared().forName(name)) {
            value = archived->decode(*this);
            break;
        }
        bool known = false;
        value = decodeBuiltIn(name, object, depth, &known);
        if (known || attempt == 1)
            break;
        if (!m_delegate) {
            log("Cannot decode an object of class %@ (%@); it is left out", archivedName,
                classes.join(QStringLiteral(", ")));
            break;
        }
        name = m_delegate(archivedName, classes);
        if (name.isEmpty())
            break;
    }

    m_current = outerObject;
    m_currentClassName = outerName;
    m_depth = outerDepth;
    return value;
}

QVariant KeyedUnarchiver::decodeBuiltIn(
    const QString &className, const QVariantMap &object, int depth, bool *known)
{
    *known = true;
    if (className == u"NSArray" || className == u"NSMutableArray" || className == u"NSSet"
        || className == u"NSMutableSet" || className == u"NSOrderedSet"
        || className == u"NSMutableOrderedSet") {
        if (object.contains(QStringLiteral("NS.objects")))
            return decodeReferenceList(object.value(QStringLiteral("NS.objects")), depth);
        // The older form numbers its elements.
        QVariantList result;
        for (int i = 0;; ++i) {
            const auto it = object.constFind(QStringLiteral("NS.object.%1").arg(i));
            if (it == object.constEnd())
                break;
            result << decodeReference(*it, depth);
        }
        return result;
    }
    if (className == u"NSDictionary" || className == u"NSMutableDictionary") {
        const QVariantList keys
            = decodeReferenceList(object.value(QStringLiteral("NS.keys")), depth);
        const QVariantList values
            = decodeReferenceList(object.value(QStringLiteral("NS.objects")), depth);
        if (keys.size() != values.size()) {
            fail(QStringLiteral("a dictionary has different numbers of keys and objects"));
            return {};
        }
        // The map is sorted by key text, so the stored order is lost, and of keys with the same
        // text the last object wins.
        QVariantMap result;
        for (qsizetype i = 0; i < keys.size(); ++i)
            result.insert(keys[i].toString(), values[i]);
        return result;
    }
    if (className == u"NSString" || className == u"NSMutableString") {
        // NS.string may be a reference or stand in place, and may hold text or UTF-8 bytes.
        // NS.bytes, when present, goes before an NS.string that holds no bytes.
        const QVariant text = decodeReference(object.value(QStringLiteral("NS.string")), depth);
        if (text.metaType().id() == QMetaType::QByteArray)
            return QString::fromUtf8(text.toByteArray());
        if (object.contains(QStringLiteral("NS.bytes")))
            return QString::fromUtf8(object.value(QStringLiteral("NS.bytes")).toByteArray());
        return text.toString();
    }
    if (className == u"NSData" || className == u"NSMutableData") {
        const QVariant bytes = object.contains(QStringLiteral("NS.data"))
            ? object.value(QStringLiteral("NS.data"))
            : object.value(QStringLiteral("NS.bytes"));
        return decodeReference(bytes, depth).toByteArray();
    }
    if (className == u"NSDate") {
        const double seconds = object.value(QStringLiteral("NS.time")).toDouble();
        // Beyond about 290 million years from now the milliseconds no longer fit.
        const double msecs = (seconds + ReferenceDateOffset) * 1000.0;
        if (!std::isfinite(msecs) || std::abs(msecs) > 9.0e18) {
            fail(QStringLiteral("a date lies outside the range of dates"));
            return {};
        }
        return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC);
    }
    if (className == u"NSNull")
        return {};
    if (className == u"NSColor") {
        const qint64 space = integerValue(object.value(QStringLiteral("NSColorSpace")));
        switch (space) {
        case CalibratedRgbCode:
        case DeviceRgbCode: {
            // Missing parts are filled up: 0.5 0.25 gives blue 0 and alpha 1. A fourth part is the
            // alpha.
            QList<double> c = parseComponents(object.value(QStringLiteral("NSRGB")).toByteArray());
            while (c.size() < 3)
                c << 0.0;
            const double alpha = c.size() > 3 ? c[3] : 1.0;
            return QVariant::fromValue(space == CalibratedRgbCode
                    ? Color::calibratedRgb(c[0], c[1], c[2], alpha)
                    : Color::deviceRgb(c[0], c[1], c[2], alpha));
        }
        case CalibratedWhiteCode:
        case DeviceWhiteCode: {
            QList<double> c
                = parseComponents(object.value(QStringLiteral("NSWhite")).toByteArray());
            if (c.isEmpty())
                c << 0.0;
            const double alpha = c.size() > 1 ? c[1] : 1.0;
            return QVariant::fromValue(space == CalibratedWhiteCode
                    ? Color::calibratedWhite(c[0], alpha)
                    : Color::deviceWhite(c[0], alpha));
        }
        case NamedCode: {
            const QString catalog = decodeObject(QStringLiteral("NSCatalogName")).toString();
            const QString name = decodeObject(QStringLiteral("NSColorName")).toString();
            const QVariant fallback = decodeObject(QStringLiteral("NSColor"));
            return QVariant::fromValue(Color::named(catalog, name,
                fallback.canConvert<Color>() ? fallback.value<Color>() : Color::black()));
        }
        default:
            // No error is set, so one unknown colour does not stop the rest; known stays true, so
            // the delegate is not asked about it.
            log("Cannot decode a colour in colour space %ld; it is left out", space);
            return {};
        }
    }
    *known = false;
    return {};
}

} // namespace vx
