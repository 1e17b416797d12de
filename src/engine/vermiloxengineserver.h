#pragma once

#include <QString>
#include <QVariantList>

// Carries out the engine commands that other processes send (enginecommand.h).
class VermiloxEngineServer
{
public:
    static VermiloxEngineServer &shared();

    // VXEngine::reset.
    void resetEngine();
    // Cleans the named pasteboard in place with the cleaner (token or name). An empty
    // pasteboard name raises InvalidArgumentException.
    void cleanText(const QString &pasteboardName, const QString &cleaner);
    // The localized names of the offered text encodings, Unicode forms first.
    QVariantList textEncodingList() const;

private:
    VermiloxEngineServer() = default;
};
