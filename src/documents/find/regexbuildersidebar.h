#pragma once

#include "src/documents/find/textfinderview.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

class QLabel;
class QTextDocument;

// The sidebar's regular-expression builder: a pattern tried live on the text. Every edit of
// its fields, of the type or the options searches the text again a moment after the last
// key, on a worker thread: the next key cancels a search still running, and the window never
// waits for one. The matches are coloured in two alternating colours on white and the rest of
// the text is grey, all as temporary highlights; past MaxShownMatches the matches are counted
// but not shown. The colours are prepared a share per turn of the event loop, so that
// thousands of them never hold the window either. It leaves the find history and the find
// pasteboard alone and does not move the selection.
class RegexBuilderSidebar : public TextFinderView
{
    Q_OBJECT
public:
    explicit RegexBuilderSidebar(QWidget *parent = nullptr);
    ~RegexBuilderSidebar() override;

    // The pattern field.
    QLineEdit *patternField() const { return findField(); }
    // How many matches the last search found, and how many of them are shown.
    QLabel *matchCountLabel() const { return m_countLabel; }

    void typeChangedNotification() override;
    void optionsChangedNotification() override;
    void tabItemDidActivate() override;
    // Takes every colour away and gives the text view a white background again.
    void tabItemDidDeactivate() override;

    void readFindStringFromPasteboard() override { }
    void writeFindStringToPasteboard() override { }
    void updateHistoryItem() override { }

    // The colour the text that does not match is shown in.
    static QColor unmatchedColor();
    // The most matches coloured and listed; the rest are counted only.
    static constexpr qsizetype MaxShownMatches = 5000;
    // How long after the last key the text is searched.
    static constexpr int SettleMs = 150;
    // The longest the colouring of the matches holds the event loop at a time.
    static constexpr int ColouringShareMs = 5;
    // Whether a search is waiting for the keys to settle, running, or its matches are still
    // being coloured.
    bool searchPending() const;

signals:
    // A live search finished and its matches are shown and coloured.
    void liveSearchFinished();

protected:
    bool recordsHistory() const override { return false; }
    void controlTextDidChange() override;
    void processMatchedText() override;

private:
    // The count under the matches; an empty text hides the label.
    void showCount(const QString &text);
    // Cancels the search under way and searches again once the keys settle.
    void scheduleSearch();
    // Starts the search of the current pattern on a worker.
    void startSearch();
    // The text to search: the document's, copied again only after it changed.
    QString textToSearch(QTextDocument &document);
    // Prepares the colours of the next share of the matches shown, and sets them all once
    // the last share is done.
    void colourSomeMatches();
    // Drops a colouring under way, whose matches are out of date.
    void stopColouring();

    struct Colouring;
    QTimer m_settle;
    QTimer m_nextShare;
    QLabel *m_countLabel = nullptr;
    // Set to cancel the search under way; each search has its own.
    std::shared_ptr<std::atomic_bool> m_cancel;
    quint64 m_generation = 0;
    bool m_running = false;
    qsizetype m_totalMatches = 0;
    std::unique_ptr<Colouring> m_colouring;
    // A live search's matches are being shown: liveSearchFinished follows their colours.
    bool m_announce = false;
    QPointer<QTextDocument> m_copiedDocument;
    QMetaObject::Connection m_copyWatch;
    QString m_textCopy;
    bool m_copyStale = true;
};
