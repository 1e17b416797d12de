#pragma once

#include <QString>
#include <QVariantMap>

#include <exception>
#include <string>

namespace vx
{

// Key of the user-info entry that holds a ready-made description for the user.
inline constexpr const char *LocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char *UnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char *FilePathErrorKey = "NSFilePath";

// A reported failure: a domain, a code within it, and details. A default-constructed
// error is "no error".
struct Error {
    QString domain;
    qint64 code = 0;
    QVariantMap userInfo;

    Error() = default;
    Error(QString domain, qint64 code, QVariantMap userInfo = {})
        : domain(std::move(domain))
        , code(code)
        , userInfo(std::move(userInfo))
    {
    }
    Error(QString domain, qint64 code, const QString &description)
        : domain(std::move(domain))
        , code(code)
        , userInfo { { LocalizedDescriptionKey, description } }
    {
    }

    bool isNull() const { return domain.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    // The user-info description when there is one, otherwise the generic
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    QString localizedDescription() const;

    friend bool operator==(const Error &, const Error &) = default;
};

// A raised fault: a name (the kind of fault), a reason and details.
class Exception : public std::exception
{
public:
    Exception(QString name, QString reason, QVariantMap userInfo = {});

    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    std::string m_what;
};

// Names of the common kinds of raised faults.
inline constexpr const char *InvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char *RangeException = "NSRangeException";
inline constexpr const char *InternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char *MallocException = "NSMallocException";

} // namespace vx
