#pragma once

#include "src/documents/codecs/plaintextcodec.h"

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>

class Document;
class QThread;

// Keeps a copy of each edited document's text in the Application Support folder
// ("Autosave"), a moment after the last change, while "AppEnableAutosave" is set. The copy
// goes when the document is saved, reverted or closed; a copy left behind by a program that
// ended without closing its documents (a crash, kill -9) is offered at the next start.
class DocumentAutosave : public QObject
{
    Q_OBJECT
public:
    // What a copy holds: enough to show the document again as it was, edited.
    struct Record {
        QString path; // of the copy
        QString fileName;
        QString fileType;
        QString displayName;
        bool isRichText = false;
        StringEncoding encoding = NoStringEncoding;
        qint64 lineEndings = 0;
        // What the reading of a Word file left out (see Document::leftOutOfWordFile).
        QString leftOutOfWordFile;
        vx::AttributedString text;
    };

    // Follows the document's changes; owned by it.
    explicit DocumentAutosave(Document *document);
    ~DocumentAutosave() override;

    // How long after the last change the copy is written (milliseconds).
    static int delay();
    static void setDelay(int milliseconds);

    // Writes the copy now (when the document is edited and autosave is on), or removes it
    // when there is nothing unsaved. False when writing failed; the error is logged, and the
    // first failure since the last copy written is told to the person, over the window.
    bool autosaveNow();
    // The same without holding up the window, as the copy is written a moment after a change:
    // the characters of a plain text are taken a piece a turn and written by a worker.
    void autosaveInBackground();
    // autosaveInBackground() that tells `written` once the copy is on disk (or there was
    // nothing to write): a long change the copy must come before waits for it.
    void autosaveInBackground(std::function<void()> written);
    bool isWritingInBackground() const { return m_taking || m_writer; }
    // The program is about to end without closing the document (a signal, the end of the
    // session): an edited document's copy is written now, whatever the setting, and stays
    // for the next start, which offers it, even when the document is closed. A change of the
    // text afterwards makes it an ordinary copy again. False when writing failed.
    bool keepForNextStart();
    bool isKeptForNextStart() const { return m_keptForNextStart; }
    void discard();
    QString copyPath() const { return m_copyPath; }

    // The folder of the copies.
    static QString folder();
    // The copies that this program left in an earlier run that did not close them (no
    // process of it owns them any longer), oldest first.
    static QList<Record> orphanedRecords();
    static bool removeRecord(const Record &record);

private:
    void changed();
    // Whether there is a copy to write; otherwise removes any copy.
    bool prepareCopy();
    // What a copy holds but the text.
    QVariantMap record() const;
    // Names the copy, once; false when there is no folder for it.
    bool makeCopyPath();
    // Takes the text and writes the copy at once: the failure, or no error.
    vx::Error writeNow();
    static vx::Error noFolder();
    // Logs a failed copy and tells the person once; a copy written re-arms the telling.
    void copyWritten(const vx::Error &failure);
    // Waits for the copy a worker writes, and ends it.
    void finishWriter();
    // The copy under way is written: those waiting for it hear so, and the next one starts
    // when one was asked for meanwhile.
    void writerDone();
    void tellWritten();

    QPointer<Document> m_document;
    QTimer m_timer;
    QString m_copyPath;
    // Counts the discards: what a copy under way finds changed when it is done was discarded.
    quint64 m_generation = 0;
    bool m_taking = false;
    QThread *m_writer = nullptr;
    QString m_writingPath;
    // Told once the copy under way (or the next one, when one is under way) is written.
    QList<std::function<void()>> m_written;
    QList<std::function<void()>> m_writtenNext;
    quint64 m_writerGeneration = 0;
    bool m_writeAgain = false;
    bool m_keptForNextStart = false;
    bool m_failureTold = false;
};
