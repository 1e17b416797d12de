#include "src/engine/files/batchfileprocessor.h"

#include "common/foundation/dictionaryutilities.h"
#include "model/appservices.h"
#include "platform/core/contenttypes.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/files/filecleaner.h"
#include "src/engine/files/filecollector.h"

using namespace FileCleaningOptions;

BatchFileProcessor::BatchFileProcessor() = default;
BatchFileProcessor::~BatchFileProcessor() = default;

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
    if (!start(paths, options))
        return;
    while (hasNextFile())
        cleanNextFile();
    finish();
}

bool BatchFileProcessor::start(const QStringList &paths, const QVariantMap &options)
{
    {
        FileCollector collector;
        if (options.contains(ExtensionsKey))
            collector.setExtensions(options.value(ExtensionsKey).toStringList());
        m_files = collector.collectFiles(paths,
            { QString::fromLatin1(vx::ContentTypes::Text),
                QString::fromLatin1(vx::ContentTypes::Rtf),
                QString::fromLatin1(vx::ContentTypes::Rtfd) });
    }
    m_next = 0;
    m_options = options;
    m_failures.clear();

    const QString cleaner = DictionaryUtilities::stringForKey(options, CleanerNameKey);
    if (cleaner.isEmpty()) {
        m_files.clear();
        m_failures.append(QStringLiteral("Error: Cleaner Name undefined, action canceled."));
        writeLog(m_failures.last());
        return false;
    }

    writeLog(QStringLiteral("---CleanFiles---"));
    writeLog(QStringLiteral("Cleaner: \"%1\"").arg(ActionEngine::shared().nameFromToken(cleaner)));
    writeLog(QStringLiteral("Files:"));
    m_cleaner = std::make_unique<FileCleaner>();
    m_cleaner->setLogger(m_logger);
    return true;
}

void BatchFileProcessor::cleanNextFile()
{
    if (hasNextFile())
        m_cleaner->cleanSingleFileWithOptions(m_files.at(m_next++), m_options);
}

void BatchFileProcessor::finish()
{
    if (!m_cleaner)
        return;
    m_failures = m_cleaner->failures();
    m_cleaner.reset();
    m_files.clear();
    writeLog(QStringLiteral("--end---"));
}
