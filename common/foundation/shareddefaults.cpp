/*
 * Reads and writes typed preferences of one domain, trims text entered through a formatter, and
 * reads a stored colour with a fallback. The typed accessors of SharedUserDefaults mostly go
 * through objectForKey and setObject, where null keys are handled, and the actual storage is left
 * to the vx::UserDefaults object it owns. The colour function works on a vx::UserDefaults passed
 * in by the caller instead.
 */
#include "common/foundation/shareddefaults.h"

#include "common/foundation/stringutilities.h"
#include "platform/core/log.h"
#include "platform/core/typedstream.h"
#include "platform/core/valueconversion.h"

namespace
{

using vx::ValueConversion::isNumber;

template <typename T> std::optional<T> valueOfType(const QVariant &value, QMetaType::Type type)
{
    // The type has to match exactly and nothing is converted: a stored number is not returned as a
    // string. A missing value carries no type and fails here as well.
    if (value.typeId() != type)
        return std::nullopt;
    return value.value<T>();
}

} // namespace

SharedUserDefaults::SharedUserDefaults(const QString &domain)
    : m_defaults(std::make_unique<vx::UserDefaults>(domain))
{
}

SharedUserDefaults::~SharedUserDefaults() = default;
// A moved-from object no longer holds a store, and the methods use m_defaults unchecked, so it may
// only be destroyed or assigned to.
SharedUserDefaults::SharedUserDefaults(SharedUserDefaults &&) noexcept = default;
SharedUserDefaults &SharedUserDefaults::operator=(SharedUserDefaults &&) noexcept = default;

QString SharedUserDefaults::domain() const
{
    return m_defaults->domain();
}

void SharedUserDefaults::setDomain(const QString &domain)
{
    // Setting the current domain again keeps the existing store object; a different one replaces
    // and destroys it.
    if (domain != m_defaults->domain())
        m_defaults = std::make_unique<vx::UserDefaults>(domain);
}

QVariant SharedUserDefaults::objectForKey(const QString &key) const
{
    // Only a null key is turned away here. An empty key that is not null still goes to the store.
    return key.isNull() ? QVariant() : m_defaults->objectForKey(key);
}

// The setters for numbers and booleans end here too, so a null key is logged and dropped for them
// in the same way.
void SharedUserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (key.isNull()) {
        vx::log("setObject:forKey: - key cannot be NULL");
        return;
    }
    m_defaults->setObject(value, key);
}

void SharedUserDefaults::removeObjectForKey(const QString &key)
{
    if (key.isNull()) {
        vx::log("removeObjectForKey: - key cannot be NULL");
        return;
    }
    m_defaults->removeObject(key);
}

std::optional<QString> SharedUserDefaults::stringForKey(const QString &key) const
{
    return valueOfType<QString>(objectForKey(key), QMetaType::QString);
}

std::optional<QVariantList> SharedUserDefaults::arrayForKey(const QString &key) const
{
    return valueOfType<QVariantList>(objectForKey(key), QMetaType::QVariantList);
}

std::optional<QVariantMap> SharedUserDefaults::dictionaryForKey(const QString &key) const
{
    return valueOfType<QVariantMap>(objectForKey(key), QMetaType::QVariantMap);
}

std::optional<QByteArray> SharedUserDefaults::dataForKey(const QString &key) const
{
    return valueOfType<QByteArray>(objectForKey(key), QMetaType::QByteArray);
}

// All or nothing: a list of "a" and the number 1 gives no value rather than just "a", while an
// empty array gives an empty list.
std::optional<QStringList> SharedUserDefaults::stringArrayForKey(const QString &key) const
{
    const std::optional<QVariantList> array = arrayForKey(key);
    if (!array)
        return std::nullopt;
    QStringList strings;
    for (const QVariant &item : *array) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(item.toString());
    }
    return strings;
}

qint64 SharedUserDefaults::integerForKey(const QString &key) const
{
    // Integers and booleans rely on the store's own conversion, unlike doubleForKey, which checks
    // the value itself.
    return key.isNull() ? 0 : m_defaults->integerForKey(key);
}

bool SharedUserDefaults::boolForKey(const QString &key) const
{
    return !key.isNull() && m_defaults->boolForKey(key);
}

float SharedUserDefaults::floatForKey(const QString &key) const
{
    return float(doubleForKey(key));
}

double SharedUserDefaults::doubleForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // A missing value and one that isNumber rejects both read as 0.0, so callers who must tell
    // them from a stored zero need objectForKey.
    return isNumber(value) ? value.toDouble() : 0.0;
}

void SharedUserDefaults::setInteger(qint64 value, const QString &key)
{
    setObject(value, key);
}

void SharedUserDefaults::setFloat(float value, const QString &key)
{
    // Widening to double is exact, so the narrowing in floatForKey gives back the same float.
    setObject(double(value), key);
}

void SharedUserDefaults::setDouble(double value, const QString &key)
{
    setObject(value, key);
}

void SharedUserDefaults::setBool(bool value, const QString &key)
{
    setObject(value, key);
}

bool SharedUserDefaults::synchronize()
{
    return m_defaults->synchronize();
}

QString TrimmedTextFormatter::stringForObjectValue(const QVariant &object) const
{
    return object.typeId() == QMetaType::QString ? object.toString() : QString();
}

// Trimming happens on the way in, and no input is refused: false means only that there was nowhere
// to put the result, and errorDescription is never written.
bool TrimmedTextFormatter::getObjectValue(
    QVariant *value, const QString &string, QString *errorDescription) const
{
    Q_UNUSED(errorDescription)
    if (!value)
        return false;
    *value = StringUtilities::stringByTrimmingSpaces(string);
    return true;
}

namespace RQColorPreference
{

vx::Color colorForKey(const vx::UserDefaults &defaults, const QString &key)
{
    const vx::Color blue = vx::Color::calibratedRgb(0.0, 0.0, 1.0);
    const QVariant stored = defaults.objectForKey(key);
    // A colour that was never set is an ordinary case and gives blue without a log entry; the log
    // below is for stored values that cannot be read.
    if (!stored.isValid() || stored.isNull())
        return blue;
    vx::Error error;
    // A value that is not a byte array skips the decoder, so the error logged for it is still the
    // default one.
    const std::optional<vx::Color> color = stored.typeId() == QMetaType::QByteArray
        ? vx::TypedStream::readColor(stored.toByteArray(), &error)
        : std::nullopt;
    if (!color) {
        vx::log("colorForKey: %@ holds no colour: %@", key, error);
        return blue;
    }
    return *color;
}

} // namespace RQColorPreference
