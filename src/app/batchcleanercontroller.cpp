/*
 * Provides a window that cleans a list of files in one run. Files enter by a drop on
 * BatchFileTableView or by the open panel, pass through collect() and land in m_filePaths, which
 * the table mirrors through reloadTable(). parameters() lays the state of the controls over
 * m_parameters, and processFiles() hands the result to BatchFileProcessor, first to plan the
 * results and ask about replacements, then to run. run() keeps a nested event loop going so that
 * the window answers meanwhile, which is why m_processor guards against a second run. The report
 * replaces the text of the Results page.
 */
#include "src/app/batchcleanercontroller.h"

#include "model/clientcleanerlibrary.h"
#include "model/groupmanager.h"
#include "platform/core/bundle.h"
#include "platform/core/contenttypes.h"
#include "platform/core/mainthread.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "src/engine/files/batchfileprocessor.h"
#include "src/engine/files/filecleaner.h"
#include "widgets/windowplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

namespace Keys = FileCleaningOptions;

namespace
{

const QString DefaultCleaner = QStringLiteral("#ZAVER");
// The cleaner chosen last, so that the window offers it again at the next launch.
const QString LastCleanerKey = QStringLiteral("BatchCleanerLastCleaner");
// The window's own options: whether to read the extension field, and its text.
const QString UseExtensionListKey = QStringLiteral("useExtensionList");
const QString ExtensionListStringKey = QStringLiteral("extensionListString");

QString automaticEncoding()
{
    return QCoreApplication::translate("BatchCleaner", "Automatic");
}

void fillEncodingPopup(QComboBox *popup)
{
    popup->clear();
    popup->addItem(automaticEncoding());
    popup->insertSeparator(1);
    popup->addItems(GroupManager::sharedManager().textEncodingList());
}

// Text that is not on the list selects the first entry, which in the encoding pop-ups is the
// automatic one; a saved encoding that is no longer offered thus falls back to it.
void selectText(QComboBox *popup, const QString &text)
{
    const int index = popup->findText(text);
    popup->setCurrentIndex(index >= 0 ? index : 0);
}

// The installer lives in a function so that it exists from its first use, whichever code runs
// first. The window's constructor reads it, so an installer set later reaches the windows made
// after it and not those that exist.
std::function<void(QMenuBar *)> &menuBarInstaller()
{
    static std::function<void(QMenuBar *)> installer;
    return installer;
}

} // namespace

BatchFileTableView::BatchFileTableView(QWidget *parent)
    : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({ tr("File"), tr("Folder") });
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The rows mirror the controller's list of paths, and an edited cell would not find its way
    // back into that list.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
}

// The function decides which files a drag brings in. Until it is set, collectedFrom() returns
// nothing and the table refuses drops.
void BatchFileTableView::setCollector(std::function<QStringList(const QStringList &)> collect)
{
    m_collect = std::move(collect);
}

QString BatchFileTableView::emptyTableMessage()
{
    return tr("Drag & drop your files directly\nfrom the file manager into this table.");
}

// Both the drag's entry and the drop come through here, so the collector runs twice for one drop
// and both steps judge by the same rules. The result is empty for null data, for data without
// local files and when the collector keeps none of them.
QStringList BatchFileTableView::collectedFrom(const QMimeData *data) const
{
    if (!data || !data->hasUrls() || !m_collect)
        return {};
    QStringList paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths.isEmpty() ? QStringList() : m_collect(paths);
}

void BatchFileTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (collectedFrom(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Accepted without another look at the data, because Qt sends move events to a widget only after
// it has accepted the drag's entry.
void BatchFileTableView::dragMoveEvent(QDragMoveEvent *event)
{
    // The drop goes to the whole table, never between rows.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// The base class is not called, so the table widget adds no items of its own from the data. The
// paths go out by the signal, and the rows appear when the controller has added them to its list
// and reloaded the table.
void BatchFileTableView::dropEvent(QDropEvent *event)
{
    const QStringList files = collectedFrom(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(files);
}

void BatchFileTableView::paintEvent(QPaintEvent *event)
{
    // The base class paints first so that the message lies on top of the empty table. The painter
    // works on the viewport, as an item view is a scroll area and its paint events belong to that
    // inner widget.
    QTableWidget::paintEvent(event);
    if (rowCount() > 0)
        return;
    QPainter painter(viewport());
    QFont font = painter.font();
    font.setPointSize(20);
    painter.setFont(font);
    painter.setPen(Qt::darkGray);
    painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12),
        Qt::AlignCenter | Qt::TextWordWrap, emptyTableMessage());
}

// Builds the whole window and fills it from m_parameters. The settings are kept by reference, so
// an object passed in must outlive the window; with null the standard defaults are used.
BatchCleanerController::BatchCleanerController(QWidget *parent, vx::UserDefaults *settings)
    : QWidget(parent, Qt::Window)
    , m_defaults(settings ? *settings : vx::UserDefaults::standard())
{
    setObjectName(QStringLiteral("BatchCleaner"));
    setWindowTitle(tr("Batch Cleaner"));

    // Later sources win: first the bundled batch_defaults.plist, then the cleaner chosen last,
    // then DefaultCleaner if the name is still empty. With no plist the other values are absent,
    // which the controls below read as empty text, an unchecked box or index 0.
    const QString defaults = vx::Bundle::main().pathForResource(
        QStringLiteral("batch_defaults"), QStringLiteral("plist"));
    if (!defaults.isEmpty()) {
        const QVariantMap values = vx::PropertyList::readFile(defaults).toMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m_parameters.insert(it.key(), it.value());
    }
    const QString lastCleaner = m_defaults.stringForKey(LastCleanerKey);
    if (!lastCleaner.isEmpty())
        m_parameters.insert(Keys::CleanerNameKey, lastCleaner);
    if (m_parameters.value(Keys::CleanerNameKey).toString().isEmpty())
        m_parameters.insert(Keys::CleanerNameKey, DefaultCleaner);

    // Page 1: the files.
    auto *fileListView = new QWidget;
    fileListView->setObjectName(QStringLiteral("fileListView"));
    m_pathTableView = new BatchFileTableView(fileListView);
    m_pathTableView->setObjectName(QStringLiteral("pathTableView"));
    m_pathTableView->setCollector([this](const QStringList &paths) { return collect(paths); });
    connect(
        m_pathTableView, &BatchFileTableView::filesDropped, this, [this](const QStringList &files) {
            // The table has already run these paths through collect(), so they are appended as
            // they are.
            m_filePaths.append(files);
            reloadTable();
        });
    connect(m_pathTableView, &QTableWidget::itemSelectionChanged, this,
        &BatchCleanerController::selectionChanged);
    m_selectedPath = new QLineEdit(fileListView);
    m_selectedPath->setObjectName(QStringLiteral("selectedPath"));
    m_selectedPath->setReadOnly(true);
    m_selectedPath->setPlaceholderText(tr("No file selected"));
    auto *addButton = new QPushButton(tr("Add…"), fileListView);
    addButton->setObjectName(QStringLiteral("addButton"));
    auto *removeButton = new QPushButton(tr("Remove"), fileListView);
    removeButton->setObjectName(QStringLiteral("removeButton"));
    auto *clearButton = new QPushButton(tr("Clear"), fileListView);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    connect(addButton, &QPushButton::clicked, this, &BatchCleanerController::addItems);
    connect(removeButton, &QPushButton::clicked, this, &BatchCleanerController::removeItems);
    connect(clearButton, &QPushButton::clicked, this, &BatchCleanerController::clearAllItems);
    auto *fileButtons = new QHBoxLayout;
    fileButtons->addWidget(addButton);
    fileButtons->addWidget(removeButton);
    fileButtons->addWidget(clearButton);
    fileButtons->addStretch();
    auto *fileLayout = new QVBoxLayout(fileListView);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(m_pathTableView, 1);
    fileLayout->addWidget(m_selectedPath);
    fileLayout->addLayout(fileButtons);

    // Page 2: the log of the last run, never wrapped.
    auto *resultsView = new QWidget;
    resultsView->setObjectName(QStringLiteral("resultsView"));
    m_resultsTextView = new QPlainTextEdit(resultsView);
    m_resultsTextView->setObjectName(QStringLiteral("resultsTextView"));
    m_resultsTextView->setReadOnly(true);
    m_resultsTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *resultsLayout = new QVBoxLayout(resultsView);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->addWidget(m_resultsTextView);

    // The order of the pages must match the order of the tabs, 0 for files and 1 for results: the
    // tab handler, showFileList(), showResults() and run() address them by these numbers.
    m_containerView = new QStackedWidget(this);
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerView->addWidget(fileListView);
    m_containerView->addWidget(resultsView);
    m_tabButton = new QTabBar(this);
    m_tabButton->setObjectName(QStringLiteral("tabButton"));
    m_tabButton->addTab(tr("Files"));
    m_tabButton->addTab(tr("Results"));
    connect(m_tabButton, &QTabBar::currentChanged, this, [this](int segment) {
        if (segment == 0)
            showFileList();
        else if (segment == 1)
            showResults();
    });

    // Options.
    m_cleanerPopup = new QComboBox(this);
    m_cleanerPopup->setObjectName(QStringLiteral("cleanerPopup"));
    m_readEncodingPopup = new QComboBox(this);
    m_readEncodingPopup->setObjectName(QStringLiteral("readEncodingPopup"));
    m_writeEncodingPopup = new QComboBox(this);
    m_writeEncodingPopup->setObjectName(QStringLiteral("writeEncodingPopup"));
    fillEncodingPopup(m_readEncodingPopup);
    fillEncodingPopup(m_writeEncodingPopup);
    m_useExtensionList = new QCheckBox(tr("Also clean files with these extensions:"), this);
    m_useExtensionList->setObjectName(QStringLiteral("useExtensionList"));
    m_extensionListString = new QLineEdit(this);
    m_extensionListString->setObjectName(QStringLiteral("extensionListString"));
    m_extensionListString->setPlaceholderText(tr("txt md csv"));
    m_useAddTextToName = new QCheckBox(tr("Add text to the name:"), this);
    m_useAddTextToName->setObjectName(QStringLiteral("useAddTextToName"));
    m_textToAdd = new QLineEdit(this);
    m_textToAdd->setObjectName(QStringLiteral("textToAdd"));
    m_addTextToNameOption = new QComboBox(this);
    m_addTextToNameOption->setObjectName(QStringLiteral("addTextToNameOption"));
    m_addTextToNameOption->addItems({ tr("before the name"), tr("after the name") });
    m_destNamePrefix = new QLineEdit(this);
    m_destNamePrefix->setObjectName(QStringLiteral("destNamePrefix"));
    m_destNameSuffix = new QLineEdit(this);
    m_destNameSuffix->setObjectName(QStringLiteral("destNameSuffix"));
    m_destNameExt = new QLineEdit(this);
    m_destNameExt->setObjectName(QStringLiteral("destNameExt"));
    m_useDestinationFolder = new QCheckBox(tr("Write the results into the folder:"), this);
    m_useDestinationFolder->setObjectName(QStringLiteral("useDestinationFolder"));
    m_destFolder = new QLineEdit(this);
    m_destFolder->setObjectName(QStringLiteral("destFolder"));

    // Comes after the creation of the option controls, because it calls parameters(), which reads
    // them. parameters() returns a copy, so the still blank controls do not overwrite
    // m_parameters, from which they are filled below.
    updateCleanerList();
    // activated is emitted for the user's own choice and not for changes made by code, so
    // refilling the list does not alter the remembered cleaner. The token is saved at once,
    // without waiting for a run.
    connect(m_cleanerPopup, &QComboBox::activated, this, [this] {
        const QString token = m_cleanerPopup->currentData().toString();
        if (token.isEmpty())
            return;
        m_defaults.setObject(token, LastCleanerKey);
        m_defaults.synchronize();
    });
    selectText(m_readEncodingPopup, m_parameters.value(Keys::ReadEncodingKey).toString());
    selectText(m_writeEncodingPopup, m_parameters.value(Keys::WriteEncodingKey).toString());
    m_useExtensionList->setChecked(m_parameters.value(UseExtensionListKey).toBool());
    m_extensionListString->setText(m_parameters.value(ExtensionListStringKey).toString());
    m_useAddTextToName->setChecked(m_parameters.value(Keys::UseAddTextToNameKey).toBool());
    m_textToAdd->setText(m_parameters.value(Keys::TextToAddKey).toString());
    // Only 1 selects the second entry, after the name; an absent or unexpected value, such as 2,
    // gives 0, before the name.
    m_addTextToNameOption->setCurrentIndex(
        m_parameters.value(Keys::AddTextToNameOptionKey).toInt() == 1 ? 1 : 0);
    m_destNamePrefix->setText(m_parameters.value(Keys::DestNamePrefixKey).toString());
    m_destNameSuffix->setText(m_parameters.value(Keys::DestNameSuffixKey).toString());
    m_destNameExt->setText(m_parameters.value(Keys::DestNameExtKey).toString());
    m_useDestinationFolder->setChecked(m_parameters.value(Keys::UseDestinationFolderKey).toBool());
    m_destFolder->setText(m_parameters.value(Keys::DestFolderKey).toString());

    auto *options = new QFormLayout;
    options->addRow(tr("Cleaner:"), m_cleanerPopup);
    options->addRow(tr("Read encoding:"), m_readEncodingPopup);
    options->addRow(tr("Write encoding:"), m_writeEncodingPopup);
    options->addRow(m_useExtensionList, m_extensionListString);
    auto *addText = new QHBoxLayout;
    addText->addWidget(m_textToAdd, 1);
    addText->addWidget(m_addTextToNameOption);
    options->addRow(m_useAddTextToName, addText);
    auto *derived = new QHBoxLayout;
    derived->addWidget(new QLabel(tr("Prefix:"), this));
    derived->addWidget(m_destNamePrefix);
    derived->addWidget(new QLabel(tr("Suffix:"), this));
    derived->addWidget(m_destNameSuffix);
    derived->addWidget(new QLabel(tr("Extension:"), this));
    derived->addWidget(m_destNameExt);
    options->addRow(tr("Otherwise name:"), derived);
    options->addRow(m_useDestinationFolder, m_destFolder);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressIndicator"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setVisible(false);
    auto *runButton = new QPushButton(tr("Clean Files"), this);
    runButton->setObjectName(QStringLiteral("processButton"));
    runButton->setDefault(true);
    connect(runButton, &QPushButton::clicked, this, &BatchCleanerController::processFiles);
    m_stopButton = new QPushButton(tr("Stop"), this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setVisible(false);
    connect(m_stopButton, &QPushButton::clicked, this, &BatchCleanerController::stopProcessing);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    bottom->addStretch();
    bottom->addWidget(m_stopButton);
    bottom->addWidget(runButton);

    auto *layout = new QVBoxLayout(this);
    if (menuBarInstaller()) {
        // The application's menus, whose Close closes this window.
        auto *menuBar = new QMenuBar(this);
        menuBarInstaller()(menuBar);
        layout->setMenuBar(menuBar);
    } else {
        // Made only when no menus are installed, since two equal shortcuts in one window are
        // ambiguous to Qt and neither would then act.
        auto *close = new QShortcut(QKeySequence::Close, this);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }
    layout->addWidget(m_tabButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_containerView, 1);
    layout->addLayout(options);
    layout->addLayout(bottom);
    resize(620, 560);
    WindowPlacement::keep(this, QStringLiteral("BatchCleanerWindow"));
    showFileList();
    reloadTable();
}

namespace
{

// File-manager order: runs of digits by their value, the rest without regard to case
// ("file1", "File2", "file10").
int naturalCompare(const QString &a, const QString &b)
{
    // Each name has its own index, as equal numbers can take a different number of digits. For
    // "file2" against "file10" the letters match, then the runs "2" and "10" are compared by
    // length, 1 against 2, so "file2" comes first.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Leading zeros are cut, but the pattern demands one character after them, so "007"
            // becomes "7" and "000" becomes "0".
            const QString na
                = a.mid(i, ei - i).remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
            const QString nb
                = b.mid(j, ej - j).remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
            // Without leading zeros the longer number is the greater one, and numbers of equal
            // length compare as text. Nothing is converted to an integer, so a long run of digits
            // cannot overflow.
            if (na.size() != nb.size())
                return na.size() < nb.size() ? -1 : 1;
            if (const int c = na.compare(nb))
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i).toLower();
        const QChar cb = b.at(j).toLower();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name ran out while the other goes on; the one that ended goes first, as "file" before
    // "file2".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Names that are equal so far, such as "a01" and "a1" or "File" and "file", are still told
    // apart by a plain comparison, so 0 means identical strings.
    return a.compare(b);
}

} // namespace

BatchCleanerController &BatchCleanerController::shared()
{
    // Made at the first call and held through a pointer, so it is not destroyed at exit, when the
    // application object that widgets need may be gone already. The menu installer has to be set
    // before this first call to take effect here.
    static BatchCleanerController *controller = new BatchCleanerController;
    return *controller;
}

void BatchCleanerController::setMenuBarInstaller(std::function<void(QMenuBar *)> installer)
{
    menuBarInstaller() = std::move(installer);
}

void BatchCleanerController::keyPressEvent(QKeyEvent *event)
{
    // Escape that no control took (an open pop-up) closes the window, as it closes a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The same window is reused between showings, so the cleaner list is refreshed each time;
// updateCleanerList() keeps the current choice.
void BatchCleanerController::showShared()
{
    BatchCleanerController &window = shared();
    window.updateCleanerList();
    window.show();
    window.raise();
    window.activateWindow();
}

// Starts from m_parameters so that values without a control of their own, such as extra keys of
// the bundled defaults, are passed on. While the cleaner pop-up is still empty, as during
// construction, the stored name stands in for its missing data.
QVariantMap BatchCleanerController::parameters() const
{
    QVariantMap values = m_parameters;
    values.insert(Keys::CleanerNameKey,
        m_cleanerPopup->currentData().toString().isEmpty()
            ? m_parameters.value(Keys::CleanerNameKey)
            : m_cleanerPopup->currentData());
    values.insert(Keys::ReadEncodingKey, m_readEncodingPopup->currentText());
    values.insert(Keys::WriteEncodingKey, m_writeEncodingPopup->currentText());
    values.insert(UseExtensionListKey, m_useExtensionList->isChecked());
    values.insert(ExtensionListStringKey, m_extensionListString->text());
    values.insert(Keys::UseAddTextToNameKey, m_useAddTextToName->isChecked());
    values.insert(Keys::TextToAddKey, m_textToAdd->text());
    values.insert(Keys::AddTextToNameOptionKey, m_addTextToNameOption->currentIndex());
    values.insert(Keys::DestNamePrefixKey, m_destNamePrefix->text());
    values.insert(Keys::DestNameSuffixKey, m_destNameSuffix->text());
    values.insert(Keys::DestNameExtKey, m_destNameExt->text());
    values.insert(Keys::UseDestinationFolderKey, m_useDestinationFolder->isChecked());
    values.insert(Keys::DestFolderKey, m_destFolder->text());
    return values;
}

// With the box unchecked the text is ignored. Repeated blanks leave empty pieces, which are
// dropped: " TXT  md" gives "txt" and "md".
QStringList BatchCleanerController::userSpecifiedExtensions() const
{
    if (!m_useExtensionList->isChecked())
        return {};
    QStringList extensions;
    for (const QString &piece : m_extensionListString->text().split(QLatin1Char(' '))) {
        const QString extension = piece.trimmed().toLower();
        if (!extension.isEmpty())
            extensions.append(extension);
    }
    return extensions;
}

QStringList BatchCleanerController::supportedFileTypes()
{
    return { QString::fromLatin1(vx::ContentTypes::Text),
        QString::fromLatin1(vx::ContentTypes::Rtf), QString::fromLatin1(vx::ContentTypes::Rtfd) };
}

QStringList BatchCleanerController::allowableFileTypes() const
{
    return supportedFileTypes() + userSpecifiedExtensions();
}

QVariantList BatchCleanerController::cleanerArray()
{
    const ClientCleanerLibrary &library = ClientCleanerLibrary::sharedInstance();
    QVariantList cleaners;
    // The apply list holds display names; the engine is handed the cleaner's token, so the
    // remembered choice ("#ZAVER" at first) is found on the list instead of added twice.
    for (const QString &name : library.ccApplyList()) {
        const QString token = library.tokenForName(name);
        cleaners.append(QVariantMap { { QStringLiteral("token"), token.isEmpty() ? name : token },
            { QStringLiteral("name"), name } });
    }
    return cleaners;
}

void BatchCleanerController::updateCleanerList()
{
    // The choice is read before clear() empties the pop-up and is looked up afterwards by token,
    // so it survives a change in the order or the display names of the cleaners.
    const QString chosen = parameters().value(Keys::CleanerNameKey).toString();
    m_cleanerPopup->clear();
    for (const QVariant &entry : cleanerArray()) {
        const QVariantMap cleaner = entry.toMap();
        m_cleanerPopup->addItem(cleaner.value(QStringLiteral("name")).toString(),
            cleaner.value(QStringLiteral("token")));
    }
    const int index = m_cleanerPopup->findData(chosen);
    if (index >= 0)
        m_cleanerPopup->setCurrentIndex(index);
    else if (!chosen.isEmpty()) {
        // A cleaner that is not (or no longer) on the list stays chosen until the user picks
        // another.
        m_cleanerPopup->insertItem(
            0, ClientCleanerLibrary::sharedInstance().nameForToken(chosen), chosen);
        m_cleanerPopup->setCurrentIndex(0);
    }
}

// The types and extensions are set anew for each call, so a change in the extension field counts
// from the next drop or choice on, while files already listed stay on the list.
QStringList BatchCleanerController::collect(const QStringList &paths)
{
    m_collector.setUTITypes(supportedFileTypes());
    m_collector.setExtensions(userSpecifiedExtensions());
    return m_collector.collectFiles(paths);
}

void BatchCleanerController::addPaths(const QStringList &paths)
{
    // What one drop or choice adds comes in the order a file manager lists it.
    QStringList added = collect(paths);
    // Just the newcomers are sorted, then appended; the order of the files already listed stays.
    // With "file10" and "file2" added together, "file2" comes first.
    std::stable_sort(added.begin(), added.end(),
        [](const QString &a, const QString &b) { return naturalCompare(a, b) < 0; });
    m_filePaths.append(added);
    reloadTable();
}

void BatchCleanerController::addItems()
{
    vx::OpenPanelRequest request;
    request.title = tr("Add Files");
    request.prompt = tr("Add Files");
    request.allowsMultipleSelection = true;
    request.canChooseDirectories = true;
    QStringList patterns;
    for (const QString &extension : userSpecifiedExtensions())
        patterns.append(QStringLiteral("*.") + extension);
    // The filters are set only when the user names extensions: "log cfg" turns the first into
    // "Text files (*.txt *.text *.rtf *.rtfd *.log *.cfg)". Whatever is picked still passes
    // through collect().
    if (!patterns.isEmpty())
        request.nameFilters
            = { tr("Text files (*.txt *.text *.rtf *.rtfd %1)").arg(patterns.join(' ')),
                  tr("All files (*)") };
    request.window = this;
    // Where the last files came from, as the next ones often come from there too.
    request.directory = m_panelDirectory;
    const vx::OpenPanelResult result = vx::FilePanels::shared().runOpenPanel(request);
    if (!result.accepted || result.paths.isEmpty())
        return;
    const QFileInfo first(result.paths.first());
    m_panelDirectory = first.isDir() ? first.absoluteFilePath() : first.absolutePath();
    addPaths(result.paths);
}

void BatchCleanerController::removeItems()
{
    QList<int> rows;
    for (const QTableWidgetSelectionRange &range : m_pathTableView->selectedRanges())
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            rows.append(row);
    if (rows.isEmpty())
        return;
    // Rows are removed from the bottom up, as each removal shifts the rows below it. With rows 1
    // and 3, taking 3 first leaves 1 in place; taking 1 first would turn 3 into 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        if (row < m_filePaths.size())
            m_filePaths.removeAt(row);
    reloadTable();
}

void BatchCleanerController::clearAllItems()
{
    m_filePaths.clear();
    reloadTable();
}

// Cleans the listed files and writes the report. Returns false when a run is under way or the user
// declines to replace files; true means that a report was written, not that every file was
// cleaned.
bool BatchCleanerController::processFiles()
{
    if (m_processor)
        return false; // a run is under way
    QVariantMap options = parameters();
    options.insert(Keys::ExtensionsKey, userSpecifiedExtensions());
    // Stored before the replace permission is added, so that permission holds for this run alone
    // and does not come back through parameters().
    m_parameters = options;
    m_defaults.setObject(options.value(Keys::CleanerNameKey), LastCleanerKey);
    // The person is asked below before anything that exists is replaced.
    options.insert(Keys::ReplaceEarlierResultsKey, true);

    // Where each file's result goes. Neither the originals themselves nor results of an
    // earlier run are replaced without asking, once for the whole run. A result that would
    // replace another file of the list, or another one's result, is never written: the run
    // leaves that file alone and names it.
    QStringList inPlace;
    QStringList earlier;
    for (const BatchFileProcessor::PlannedFile &file :
        BatchFileProcessor::plan(m_filePaths, options)) {
        const QString &result = file.resultPath;
        // Files that will not be cleaned, have no result path or whose result does not exist yet
        // need no question. A result equal to its source means cleaning in place; any other
        // existing result is taken for the work of an earlier run.
        if (file.kind != BatchFileProcessor::PlannedFile::Clean || result.isEmpty()
            || !QFileInfo::exists(result))
            continue;
        if (result == file.path)
            inPlace.append(file.path);
        else
            earlier.append(result);
    }
    vx::Alert question;
    question.window = this;
    question.buttons = { tr("Replace"), tr("Cancel") };
    if (!inPlace.isEmpty()) {
        question.messageText = inPlace.size() == 1
            ? tr("Replace the original file?")
            : tr("Replace the %n original files?", nullptr, int(inPlace.size()));
        question.informativeText = inPlace.size() == 1
            ? tr("“%1” is cleaned in place: its text is replaced by the cleaned text. To keep it, "
                 "add a text to the names or write the results into a folder.")
                  .arg(inPlace.first())
            : tr("%n files are cleaned in place: their text is replaced by the cleaned text. To "
                 "keep them, add a text to the names or write the results into a folder.",
                nullptr, int(inPlace.size()));
    } else if (!earlier.isEmpty()) {
        question.messageText = tr("Replace the earlier results?");
        question.informativeText = earlier.size() == 1
            ? tr("“%1” holds the result of an earlier run. Cleaning again replaces it.")
                  .arg(earlier.first())
            : tr("%n files hold the results of an earlier run, for example “%1”. Cleaning again "
                 "replaces them.",
                nullptr, int(earlier.size()))
                  .arg(earlier.first());
    }
    // The text is empty when neither list has an entry, and the run then starts without a
    // question. Any answer but the first button, Replace, returns before the old report is
    // cleared.
    if (!question.messageText.isEmpty()
        && vx::Alerts::shared().run(question) != vx::Alerts::FirstButton)
        return false;

    m_resultsTextView->clear();
    m_engineLines.clear();
    BatchFileProcessor processor;
    processor.setLogger(this);
    run(processor, options);

    // The report names what was written and what was not, in words; the engine's own lines
    // follow for whoever needs the details.
    using Outcome = BatchFileProcessor::Outcome;
    QStringList written;
    QStringList notCleaned;
    qsizetype files = 0;
    qsizetype notReached = 0;
    for (const Outcome &file : processor.outcomes()) {
        // These two states are left out of the count as well as of both lists. With two Written,
        // one NotReached and one Repeat, files is 3 and the report says "2 of 3 files cleaned."
        if (file.state == Outcome::Repeat || file.state == Outcome::EarlierResult)
            continue;
        ++files;
        if (file.state == Outcome::Written) {
            written.append(file.resultPath);
        } else if (file.state == Outcome::NotReached) {
            ++notReached;
            notCleaned.append(tr("%1 (the batch stopped before it)").arg(file.path));
        } else {
            notCleaned.append(
                file.reason.isEmpty() ? file.path : tr("%1 (%2)").arg(file.path, file.reason));
        }
    }
    const QString cleanerName = ClientCleanerLibrary::sharedInstance().nameForToken(
        options.value(Keys::CleanerNameKey).toString());
    QStringList report;
    report << tr("Cleaner: %1")
                  .arg(cleanerName.isEmpty() ? options.value(Keys::CleanerNameKey).toString()
                                             : cleanerName);
    report << (files == 1 ? tr("%1 of 1 file cleaned.").arg(written.size())
                          : tr("%1 of %2 files cleaned.").arg(written.size()).arg(files));
    if (notReached > 0)
        report << tr("The batch stopped before its end: %1 of %2 files were written, each whole; "
                     "the others were left as they were.")
                      .arg(written.size())
                      .arg(files);
    if (!written.isEmpty()) {
        report << QString() << tr("Written:");
        for (const QString &path : std::as_const(written))
            report << QStringLiteral("    ") + path;
    }
    if (!notCleaned.isEmpty()) {
        report << QString() << tr("Not cleaned:");
        for (const QString &path : std::as_const(notCleaned))
            report << QStringLiteral("    ") + path;
    }
    if (!m_engineLines.isEmpty())
        report << QString() << tr("Details:") << m_engineLines;
    m_resultsTextView->setPlainText(report.join(QLatin1Char('\n')));
    showResults();
    return true;
}

void BatchCleanerController::run(BatchFileProcessor &processor, const QVariantMap &options)
{
    // The files are cleaned on the engine's workers while this window goes on answering: its
    // progress draws, and Stop stops the run. Nothing else of the window changes meanwhile.
    QList<QWidget *> disabled;
    // Controls that are disabled already are passed over, so that the end of the run does not
    // enable them. The container and the tabs stay usable and the Results page can be looked at;
    // just the file page is disabled, below, as the run works from m_filePaths.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != m_progress && child != m_stopButton && child != m_tabButton
            && child != m_containerView && !qobject_cast<QMenuBar *>(child) && child->isEnabled()
            && !child->isWindow()) {
            child->setEnabled(false);
            disabled.append(child);
        }
    }
    if (QWidget *files = m_containerView->widget(0); files && files->isEnabled()) {
        files->setEnabled(false);
        disabled.append(files);
    }
    m_progress->setVisible(true);
    m_stopButton->setVisible(true);
    m_stopButton->setEnabled(true);
    // Points to the caller's local object, so it must be null again before this function returns.
    // While it is set, stopProcessing() can reach the run and processFiles() refuses a second one,
    // which the nested event loop would otherwise let through.
    m_processor = &processor;

    QEventLoop loop;
    bool over = false;
    QObject context; // goes before the processor, and takes the calls still on their way with it
    const auto takeReady = [&] {
        // Calls posted earlier may still arrive after the last file was taken; they have nothing
        // left to do.
        if (over)
            return;
        while (processor.nextFileReady())
            processor.takeNextFile();
        if (processor.hasNextFile())
            return;
        over = true;
        loop.quit();
    };
    // Called on a worker, under the run's lock: only posts.
    if (processor.start(m_filePaths, options, [&context, takeReady] {
            QMetaObject::invokeMethod(&context, takeReady, Qt::QueuedConnection);
        })) {
        // Looks once without waiting for a worker, so that the loop also ends if there is no file
        // to take. The call is posted rather than made directly, because quit() has no effect on a
        // loop that has not started.
        QMetaObject::invokeMethod(&context, takeReady, Qt::QueuedConnection);
        if (!over)
            loop.exec();
        // The application quits meanwhile: the files being written are finished first.
        if (!over)
            processor.stop();
        // Files still outstanding after the stop are taken in turn, waiting until the next is
        // ready or none is left. After an ordinary run nothing is left and the loop is skipped.
        while (processor.hasNextFile()) {
            vx::MainThread::waitServing(
                [&] { return processor.nextFileReady() || !processor.hasNextFile(); });
            processor.takeNextFile();
        }
        processor.finish();
    }

    m_processor = nullptr;
    m_stopButton->setVisible(false);
    m_progress->setVisible(false);
    for (QWidget *widget : std::as_const(disabled))
        widget->setEnabled(true);
}

void BatchCleanerController::stopProcessing()
{
    if (!m_processor)
        return;
    // Disabled so that it cannot be clicked again; run() enables it for the next run. The loop in
    // run() goes on until the processor has no next file, so the controls can stay disabled for a
    // while after the click.
    m_stopButton->setEnabled(false);
    m_processor->stop();
}

// The controller is the processor's logger; the lines are gathered here and shown under Details,
// as the text view is filled when the run is over.
void BatchCleanerController::writeLog(const QString &line)
{
    m_engineLines.append(line);
}

void BatchCleanerController::showFileList()
{
    m_containerView->setCurrentIndex(0);
    // The blocker keeps this change of tab from emitting currentChanged, whose handler would call
    // this function again.
    const QSignalBlocker blocker(m_tabButton);
    m_tabButton->setCurrentIndex(0);
}

void BatchCleanerController::showResults()
{
    m_containerView->setCurrentIndex(1);
    const QSignalBlocker blocker(m_tabButton);
    m_tabButton->setCurrentIndex(1);
}

void BatchCleanerController::reloadTable()
{
    // The table is rebuilt from m_filePaths, so row numbers and list indices agree, which
    // removeItems() and selectionChanged() rely on. setItem() takes ownership and deletes the item
    // it replaces.
    m_pathTableView->setRowCount(int(m_filePaths.size()));
    for (int row = 0; row < m_filePaths.size(); ++row) {
        const QFileInfo file(m_filePaths.at(row));
        m_pathTableView->setItem(row, 0, new QTableWidgetItem(file.fileName()));
        m_pathTableView->setItem(row, 1, new QTableWidgetItem(file.path()));
    }
    // Called directly, since a selected row can now show another file without any change of the
    // selection that would send the signal.
    selectionChanged();
    m_pathTableView->viewport()->update();
}

void BatchCleanerController::selectionChanged()
{
    // With several ranges selected the top row of the first one is shown; -1 stands for no
    // selection and empties the field.
    const QList<QTableWidgetSelectionRange> ranges = m_pathTableView->selectedRanges();
    const int row = ranges.isEmpty() ? -1 : ranges.first().topRow();
    // The selected file's location; nothing when no file is selected.
    m_selectedPath->setText(row >= 0 && row < m_filePaths.size()
            ? QDir::toNativeSeparators(m_filePaths.at(row))
            : QString());
}
