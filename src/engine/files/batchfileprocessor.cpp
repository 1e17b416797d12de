#include "src/engine/files/batchfileprocessor.h"

#include "common/foundation/dictionaryutilities.h"
#include "model/appservices.h"
#include "platform/core/contenttypes.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/files/filecleaner.h"
#include "src/engine/files/filecollector.h"

using namespace FileCleaningOptions;

void BatchFileProcessor::writeLog(const QString &line)
{
    VXWriteLog(m_logger, line);
}

void BatchFileProcessor::cleanFiles(const QStringList &paths, const QString &cleaner)
{
    cleanFilesWithOptions(paths, { { CleanerNameKey, cleaner } });
}

void BatchFileProcessor::cleanFilesWithOptions(const QStringList &paths, const QVariantMap &options)
{
    QStringList files;
    {
        FileCollector collector;
        if (options.contains(ExtensionsKey))
            collector.setExtensions(options.value(ExtensionsKey).toStringList());
        files = collector.collectFiles(paths,
            { QString::fromLatin1(vx::ContentTypes::Text),
                QString::fromLatin1(vx::ContentTypes::Rtf),
                QString::fromLatin1(vx::ContentTypes::Rtfd) });
    }

    const QString cleaner = DictionaryUtilities::stringForKey(options, CleanerNameKey);
    m_failures.clear();
    if (cleaner.isEmpty()) {
        m_failures.append(QStringLiteral("Error: Cleaner Name undefined, action canceled."));
        writeLog(m_failures.last());
        return;
    }

    writeLog(QStringLiteral("---CleanFiles---"));
    writeLog(QStringLiteral("Cleaner: \"%1\"").arg(ActionEngine::shared().nameFromToken(cleaner)));
    writeLog(QStringLiteral("Files:"));
    FileCleaner fileCleaner;
    fileCleaner.setLogger(m_logger);
    for (const QString &file : files)
        fileCleaner.cleanSingleFileWithOptions(file, options);
    m_failures = fileCleaner.failures();
    writeLog(QStringLiteral("--end---"));
}
