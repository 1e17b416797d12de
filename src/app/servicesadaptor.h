#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

// The Services entries of the application on the session bus: the caller puts the selected
// text on a named pasteboard, asks for it to be cleaned, and takes the result back from there.
class ServicesAdaptor : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillfen.vermilox7.Services")
public:
    static inline const QString ObjectPath = QStringLiteral("/com/quillfen/vermilox7/Services");

    explicit ServicesAdaptor(QObject *parent = nullptr);

    // Exports a new adaptor, owned by `parent`, on the bus; false when the path is taken.
    static bool registerOn(QDBusConnection bus, QObject *parent);

public Q_SLOTS:
    // `userData` is the cleaner token, or "#cleanText" to let the user pick one;
    // `sourceApplication` the identifier of the application the text came from (may be empty).
    void CleanText(
        const QString &pasteboardName, const QString &userData, const QString &sourceApplication);
};
