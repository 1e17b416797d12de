/*
 * Maps file extensions, MIME types and files to type identifiers, and tells whether one type is a
 * kind of another. A fixed table of types, indexed by identifier, extension and MIME type, is
 * asked first; what it does not know goes to Qt's MIME database, whose answer is led back to a
 * type in the table through its ancestors. When nothing matches, the answer is Data. Conformance
 * is found by climbing the parents listed in the table.
 */
#include "platform/core/contenttypes.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

namespace vx::ContentTypes
{

namespace
{

    // Parents are named by identifier and looked up only when conformance is asked, so rows may
    // stand in any order. An identifier without a row can still be named as a parent, but the
    // climb ends there.
    struct TypeInfo {
        const char *identifier;
        QStringList parents;
        QStringList extensions; // lower case
        QStringList mimeTypes;
    };

    class TypeTable
    {
    public:
        static const TypeTable &instance()
        {
            // Built at the first use and constant from then on, so the pointers find() gives out
            // stay valid.
            static const TypeTable table;
            return table;
        }

        const TypeInfo *find(const QString &identifier) const
        {
            const auto it = m_byIdentifier.constFind(identifier);
            return it == m_byIdentifier.cend() ? nullptr : &m_types[*it];
        }

        QString forExtension(const QString &extension) const
        {
            // The key is lowered here, so an extension written with capitals in the table would
            // never be found. An unknown extension gives an empty string.
            return m_byExtension.value(extension.toLower());
        }

        // Compared exactly, without lowering the case or cutting off parameters:
        // "text/plain;charset=utf-8" is a key of its own, apart from "text/plain".
        QString forMimeType(const QString &mimeType) const { return m_byMimeType.value(mimeType); }

    private:
        TypeTable()
        {
            const QString plain = QString::fromLatin1(PlainText);
            const QString text = QString::fromLatin1(Text);
            const QString data = QString::fromLatin1(Data);
            const QString package = QString::fromLatin1(Package);
            const QString sourceCode = QStringLiteral("public.source-code");
            const QString script = QStringLiteral("public.script");
            const QString composite = QStringLiteral("public.composite-content");
            m_types = {
                { Item, {}, {}, {} },
                { Content, {}, {}, {} },
                { Data, { Item }, {}, { "application/octet-stream" } },
                { "public.directory", { Item }, {}, {} },
                { Folder, { "public.directory" }, {}, { "inode/directory" } },
                { Package, { "public.directory" }, {}, {} },
                { "com.apple.bundle", { "public.directory" }, {}, {} },
                { "public.composite-content", { Content }, {}, {} },
                { Text, { data, Content }, {}, {} },
                { PlainText, { text }, { "txt", "text" }, { "text/plain" } },
                { Utf8PlainText, { plain }, {}, { "text/plain;charset=utf-8" } },
                { Utf16PlainText, { plain }, {}, {} },
                { Utf16ExternalPlainText, { plain }, { "utxt" }, {} },
                { "public.source-code", { plain }, {}, {} },
                { "public.c-source", { sourceCode }, { "c" }, { "text/x-csrc" } },
                { "public.c-header", { sourceCode }, { "h" }, { "text/x-chdr" } },
                { "public.c-plus-plus-source", { sourceCode }, { "cpp", "cc", "cxx", "c++" },
                    { "text/x-c++src" } },
                { "public.c-plus-plus-header", { sourceCode }, { "hpp", "hh", "hxx" },
                    { "text/x-c++hdr" } },
                { "public.script", { sourceCode }, {}, {} },
                { "public.shell-script", { script }, { "sh", "command" },
                    { "application/x-shellscript" } },
                { "public.python-script", { script }, { "py" },
                    { "text/x-python", "text/x-python3" } },
                { "public.perl-script", { script }, { "pl", "pm" }, { "application/x-perl" } },
                { "public.ruby-script", { script }, { "rb" }, { "application/x-ruby" } },
                { "net.daringfireball.markdown", { plain }, { "md", "markdown" },
                    { "text/markdown" } },
                { "public.comma-separated-values-text", { text }, { "csv" }, { "text/csv" } },
                { "public.tab-separated-values-text", { text }, { "tsv" },
                    { "text/tab-separated-values" } },
                { "public.json", { text }, { "json" }, { "application/json" } },
                { Xml, { text }, { "xml" }, { "application/xml", "text/xml" } },
                { Html, { text }, { "html", "htm" }, { "text/html" } },
                { Rtf, { text }, { "rtf" }, { "text/rtf", "application/rtf" } },
                { Rtfd, { package, composite }, { "rtfd" }, {} },
                { FlatRtfd, { data, composite }, {}, {} },
                { WordDoc, { data, composite }, { "doc" }, { "application/msword" } },
                { PropertyList, { data }, { "plist" }, { "application/x-plist" } },
                { Cleaner, { data }, { "vxcleaner" }, {} },
                { Recipack, { data }, { "recipack" }, {} },
                { DataFile, { package }, { "vermiloxdata" }, {} },
                { Database6, { data }, { "vxdatabase" }, {} },
                { ActionPlugin, { "com.apple.bundle" }, { "vxaction" }, {} },
                // Here a workflow is an executable file rather than a package.
                { Workflow, { Item }, { "workflow" }, {} },
            };
            // Extensions and MIME types should each stand in one row only: on a repeated key the
            // later row replaces the earlier one.
            for (qsizetype i = 0; i < m_types.size(); ++i) {
                const TypeInfo &t = m_types[i];
                m_byIdentifier.insert(QString::fromLatin1(t.identifier), i);
                for (const QString &e : t.extensions)
                    m_byExtension.insert(e, QString::fromLatin1(t.identifier));
                for (const QString &m : t.mimeTypes)
                    m_byMimeType.insert(m, QString::fromLatin1(t.identifier));
            }
        }

        QList<TypeInfo> m_types;
        QHash<QString, qsizetype> m_byIdentifier;
        QHash<QString, QString> m_byExtension;
        QHash<QString, QString> m_byMimeType;
    };

    QString typeForMime(const QMimeType &mime)
    {
        if (!mime.isValid())
            return QString::fromLatin1(Data);
        const TypeTable &table = TypeTable::instance();
        // The exact name is tried before the ancestors, so a type with a row of its own is not
        // reported as something more general.
        QString type = table.forMimeType(mime.name());
        if (!type.isEmpty())
            return type;
        // The nearest known ancestor, text/plain at the latest for any text.
        for (const QString &parent : mime.allAncestors()) {
            type = table.forMimeType(parent);
            // Data is passed over so that a generic ancestor cannot end the search before a more
            // telling one. A MIME type that descends from application/xml, for example, comes out
            // as Xml if no nearer ancestor is in the table.
            if (!type.isEmpty() && type != QLatin1String(Data))
                return type;
        }
        return QString::fromLatin1(Data);
    }

    // Climbs every parent in turn, depth first, until one path reaches the wanted type. For
    // "public.python-script" and Text the path is script, source code, PlainText, Text.
    bool conformsTo(const QString &type, const QString &parent, int depth)
    {
        // Compared before the lookup, so a type the table does not know still conforms to itself.
        if (type == parent)
            return true;
        const TypeInfo *info = TypeTable::instance().find(type);
        // The depth limit ends the climb should the parents in the table ever form a circle.
        if (!info || depth > 16)
            return false;
        for (const QString &p : info->parents)
            if (conformsTo(p, parent, depth + 1))
                return true;
        return false;
    }

} // namespace

QString typeForExtension(const QString &extension)
{
    const QString known = TypeTable::instance().forExtension(extension);
    if (!known.isEmpty())
        return known;
    if (extension.isEmpty())
        return QString::fromLatin1(Data);
    // Only the made-up name is matched, so no such file has to exist and no content is read.
    return typeForMime(QMimeDatabase().mimeTypeForFile(
        QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension));
}

QString typeForMimeType(const QString &mimeType)
{
    const QString known = TypeTable::instance().forMimeType(mimeType);
    if (!known.isEmpty())
        return known;
    // The database also resolves aliases, so another name for a known MIME type can still reach
    // its row through the canonical name.
    return typeForMime(QMimeDatabase().mimeTypeForName(mimeType));
}

QString typeForFile(const QString &path)
{
    const QFileInfo info(path);
    // The suffix is what follows the last dot: "a.tar.gz" is looked up as "gz".
    const QString byExtension = TypeTable::instance().forExtension(info.suffix());
    if (info.isDir()) {
        // A folder takes its type from its extension only if that type is a package or bundle.
        // Both are asked because neither descends from the other in the table. So "a.rtfd" is
        // Rtfd, while folders named "a.txt" or "a.workflow" are plain folders.
        const bool packageType = !byExtension.isEmpty()
            && (conformsTo(byExtension, QString::fromLatin1(Package))
                || conformsTo(byExtension, QStringLiteral("com.apple.bundle")));
        return packageType ? byExtension : QString::fromLatin1(Folder);
    }
    if (!byExtension.isEmpty())
        return byExtension;
    // There is no content to look at, so the name alone decides.
    if (!info.exists())
        return typeForExtension(info.suffix());
    // The file exists but its extension is not in the table: here the database may look at the
    // content as well as the name.
    return typeForMime(QMimeDatabase().mimeTypeForFile(info));
}

bool conformsTo(const QString &type, const QString &parent)
{
    // Starts the climb at depth 0. A type conforms to itself, and the order matters: PlainText
    // conforms to Text, but Text does not conform to PlainText.
    return conformsTo(type, parent, 0);
}

} // namespace vx::ContentTypes
