#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vx
{

// A freedesktop desktop entry (".desktop" file): groups of keys in the order they were first
// set, values written with the entry format's escapes.
class DesktopEntry
{
public:
    static inline const QString MainGroup = QStringLiteral("Desktop Entry");
    // The group of the action with that identifier.
    static QString actionGroup(const QString &action);

    // A string value; line breaks, tabs and backslashes are escaped when written.
    void setValue(const QString &group, const QString &key, const QString &value);
    // A list value: each item escaped (";" too), each followed by ";".
    void setList(const QString &group, const QString &key, const QStringList &items);
    // The value as set (unescaped); empty when missing.
    QString value(const QString &group, const QString &key) const;
    QStringList groups() const;

    QByteArray toByteArray() const;
    // Writes the entry atomically, creating the folder when missing.
    bool write(const QString &path, Error *error = nullptr) const;

    // The command line of an "Exec" key for the arguments: arguments with reserved characters
    // are quoted and "%" is doubled, so the desktop runs exactly these arguments.
    static QString execCommandLine(const QStringList &arguments);
    // An action identifier may hold only letters, digits and "-".
    static bool isValidActionIdentifier(const QString &identifier);

private:
    struct Group {
        QString name;
        QList<QPair<QString, QString>> entries; // key, escaped value
    };
    Group &group(const QString &name);
    void setRaw(const QString &group, const QString &key, const QString &escaped);

    QList<Group> m_groups;
};

} // namespace vx
