#pragma once

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Reads the custom cleaners the oldest generation kept as loose ".recipack" files under
// "Custom Cleaners" in the Application Support folder, and rewrites each as a cleaner
// dictionary of the previous generation (format 3), which VX6Cleaner reads.
class V5Upgrader
{
public:
    // The folder searched, inside the Application Support folder.
    static inline const QString CustomCleanersSubpath = QStringLiteral("Custom Cleaners");
    static inline const QString FileExtension = QStringLiteral("recipack");

    static V5Upgrader defaultUpgrader() { return {}; }

    // The converted dictionaries of every file found; empty when none was found.
    QVariantList importAllVermilox5Files() const;
    // The dictionaries of every file found, in the order found; a file that is not a
    // property-list dictionary is skipped with a log line.
    QVariantList collectFileContents() const;
    QVariantList convertArraytoV6Format(const QVariantList &dictionaries) const;
    // A format-3 dictionary with a new uuid (the file's own identity is not kept).
    QVariantMap convertV5toV6Format(const QVariantMap &dictionary) const;
    QVariantList convertVermilox5Actions(const QVariantList &steps) const;

    // Every file below the "Custom Cleaners" folder whose extension is "recipack" in any
    // letter case, sub-folders and hidden files included.
    QStringList customCleanerFoldersArray() const;
    // The files below "<Application Support folder>/<subpath>" whose lower-cased extension is
    // `ext`, sorted by path; none when the folder is missing.
    QStringList fileArrayWithSubpath(const QString &subpath, const QString &ext) const;
};
