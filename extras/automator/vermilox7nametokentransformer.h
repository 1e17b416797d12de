#pragma once

#include "extras/automator/valuetransformer.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>

// Shows cleaner tokens as their display names and turns names back into tokens, from the
// shared list file the main application writes. The file is read once, when the transformer
// is first asked for a name, a token or a list (not when it is made, so a run that never needs
// them never pays for reading them): a change of the lists reaches the actions only in a new
// process.
class Vermilox7NameTokenTransformer : public VXValueTransformer
{
public:
    inline static const QString RegisteredName = QStringLiteral("VermiloxNameTokenTransformer");

    // The transformer of the process under RegisteredName, made and registered on the first
    // call; both actions share it.
    static std::shared_ptr<Vermilox7NameTokenTransformer> registeredTransformer();

    // Where the main application writes the list file; empty when there is no support folder.
    static QString listFilePath();

    // Reads the list file when first needed (its folder is created when missing); an
    // unreadable or missing file gives empty lists.
    Vermilox7NameTokenTransformer();
    explicit Vermilox7NameTokenTransformer(QVariantMap nameInfo);

    // Token to display name; a null value stays null.
    QVariant transformedValue(const QVariant &token) const override;
    bool allowsReverseTransformation() const override { return true; }
    // Display name to token; a null value stays null.
    QVariant reverseTransformedValue(const QVariant &name) const override;

    // The token's name, or the token itself when the file has no entry for it.
    QString nameForToken(const QString &token) const;
    // The token stored under the lower-cased name, or the name itself.
    QString tokenForName(const QString &name) const;
    // Whether the file knows the token as a cleaner.
    bool hasToken(const QString &token) const;
    // {"name", "token"} for each cleaner of the "Library" group in its order, without
    // separators and headings; empty when there is no such group.
    QVariantList libraryList() const;
    QStringList textEncodingList() const;

    const QVariantMap &nameInfo() const;

private:
    mutable std::once_flag m_read;
    mutable QVariantMap m_nameInfo;
};
