#pragma once

#include "model/appservices.h"
#include "src/engine/files/filecollector.h"

#include <QTableWidget>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class BatchFileProcessor;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace vx
{
class UserDefaults;
}

// The batch window's file table: takes file drops (what the collector accepts of them) and,
// while empty, tells the user to drop files on it.
class BatchFileTableView : public QTableWidget
{
    Q_OBJECT
public:
    explicit BatchFileTableView(QWidget *parent = nullptr);

    // Turns dropped paths into the files to add; an empty answer refuses the drop.
    void setCollector(std::function<QStringList(const QStringList &)> collect);

    static QString emptyTableMessage();

signals:
    void filesDropped(const QStringList &files);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList collectedFrom(const QMimeData *data) const;

    std::function<QStringList(const QStringList &)> m_collect;
};

// The batch-cleaning window: the user collects text files and folders, chooses a cleaner,
// encodings and naming options, and cleans them all with the engine's batch processor, whose
// log lines the results page shows. One per process; the file list and options last while the
// application runs.
class BatchCleanerController : public QWidget, public VXLogger
{
    Q_OBJECT
public:
    // The cleaner chosen last is kept in the defaults given (the standard ones without).
    explicit BatchCleanerController(
        QWidget *parent = nullptr, vx::UserDefaults *defaults = nullptr);

    static BatchCleanerController &shared();
    static void showShared();
    // Gives each window made afterwards the application's menus (the shell installs them), so
    // that its keys work here as in every other window; without it Ctrl+W alone closes it.
    static void setMenuBarInstaller(std::function<void(QMenuBar *)> installer);

    QVariantMap parameters() const;
    const QStringList &filePaths() const { return m_filePaths; }

    // The extensions of the extension field when it is in use, lower-cased, without blanks.
    QStringList userSpecifiedExtensions() const;
    static QStringList supportedFileTypes();
    // The supported types and the user's extensions, as the open panel filters them.
    QStringList allowableFileTypes() const;
    // {"token", "name"} for each cleaner of the library's apply list.
    static QVariantList cleanerArray();

    // Collects the files of the paths (folders are swept) and appends them to the list.
    void addPaths(const QStringList &paths);

    // Actions.
    void addItems();
    void removeItems();
    void clearAllItems();
    // Cleans the files; false when the user chose not to replace the originals (a run in
    // place) or the results of an earlier run. A file whose result would replace another file
    // of the list, or another one's result, is not cleaned and is named in the report. The
    // window answers meanwhile; its Stop stops the run (stopProcessing).
    bool processFiles();
    // Stops the run under way: no file is begun any more, the files being written finish, and
    // the report names what was written.
    void stopProcessing();
    void showFileList();
    void showResults();

    void writeLog(const QString &line) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList collect(const QStringList &paths);
    void reloadTable();
    void selectionChanged();
    void updateCleanerList();
    void readControls();
    void run(BatchFileProcessor &processor, const QVariantMap &options);

    vx::UserDefaults &m_defaults;
    QVariantMap m_parameters;
    QStringList m_filePaths;
    // Where the Add panel opens: the folder of what it added last.
    QString m_panelDirectory;
    FileCollector m_collector;
    // The engine's lines of the current run.
    QStringList m_engineLines;

    QTabBar *m_tabButton = nullptr;
    QStackedWidget *m_containerView = nullptr;
    BatchFileTableView *m_pathTableView = nullptr;
    QLineEdit *m_selectedPath = nullptr;
    QPlainTextEdit *m_resultsTextView = nullptr;
    QComboBox *m_cleanerPopup = nullptr;
    QComboBox *m_readEncodingPopup = nullptr;
    QComboBox *m_writeEncodingPopup = nullptr;
    QCheckBox *m_useExtensionList = nullptr;
    QLineEdit *m_extensionListString = nullptr;
    QCheckBox *m_useAddTextToName = nullptr;
    QLineEdit *m_textToAdd = nullptr;
    QComboBox *m_addTextToNameOption = nullptr;
    QLineEdit *m_destNamePrefix = nullptr;
    QLineEdit *m_destNameSuffix = nullptr;
    QLineEdit *m_destNameExt = nullptr;
    QCheckBox *m_useDestinationFolder = nullptr;
    QLineEdit *m_destFolder = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_stopButton = nullptr;
    BatchFileProcessor *m_processor = nullptr; // of the run under way
};
