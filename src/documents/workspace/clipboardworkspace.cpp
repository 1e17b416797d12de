/*
 * Runs the window that opens with the clipboard's text, lets it be edited as rich or plain text,
 * and puts it back on the clipboard at the end. startup() must set the mode before window() builds
 * the window, because windowDidLoad() lays out the view, loads the template and reads the
 * clipboard by that mode. From then on the text lives in the view alone: saving, printing and
 * shutdown() each read it from there. The mode and the line format are members changed through
 * small setters that emit a signal, and updateBBarStatus() then brings the status bar in line.
 * shutdown() does nothing unless startup() has run and the window exists.
 */
#include "src/documents/workspace/clipboardworkspace.h"

#include "src/documents/workspace/clipboardtext.h"
#include "src/documents/workspace/clipworkspacedefaults.h"

#include "src/documents/document/documentcontroller.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/find/textfinderpanel.h"
#include "src/documents/find/textfinderview.h"
#include "src/documents/sidebar/vxsidebar.h"
#include "src/documents/textview/scalingscrollview.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/cleanmenu.h"
#include "src/documents/window/documenttoolbar.h"
#include "src/documents/window/printview.h"
#include "src/documents/window/textmenus.h"
#include "src/documents/window/texttoolbaractions.h"
#include "src/documents/window/toolbarcustomizationpalette.h"
#include "src/documents/window/vxeditwindow.h"

#include "common/foundation/lineconverter.h"
#include "common/foundation/supportfolder.h"
#include "platform/core/atomicfile.h"
#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/pasteboard.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/workspace.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "platform/gui/textdocumentbridge.h"
#include "platform/gui/windowframe.h"
#include "widgets/gradientviews.h"
#include "widgets/windowplacement.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <cmath>

namespace
{

using namespace ClipWorkspaceDefaults;

const QString TemplateFileName = QStringLiteral("vermilox7_template_clip.rtf");
// One name for two uses: windowDidLoad() hands it to WindowPlacement::keep and shutdown() saves
// the frame under it, so both must go on using the same string.
const QString FrameName = QStringLiteral("ClipboardWorkspace");
const QString ToolbarName = QStringLiteral("ClipToolbar3");
// The frame of skin colour around the text.
constexpr int FrameWidth = 6;
// The document margin the window is built with; scaleChanged() puts ZoomedTextInset in its place.
constexpr qreal TextInset = 5;
constexpr qreal ZoomedTextInset = 10;

QString localized(const char *key)
{
    return vx::localized(QString::fromUtf8(key));
}

// An attachment stands in the string as one special character, so looking for that character is
// enough and the attributes need not be walked.
bool hasAttachments(const vx::AttributedString &text)
{
    return text.string().contains(QChar(vx::AttachmentCharacter));
}

} // namespace

ClipboardWorkspace &ClipboardWorkspace::shared()
{
    // Made on the first call and held by pointer, so no destructor runs for it among the static
    // objects at program exit, when the QApplication its widgets need may be gone already.
    static ClipboardWorkspace *workspace = new ClipboardWorkspace;
    return *workspace;
}

ClipboardWorkspace::ClipboardWorkspace(QObject *parent)
    : QObject(parent)
{
}

ClipboardWorkspace::~ClipboardWorkspace()
{
    // The observer's lambda holds a bare `this`; left registered, the next skin change would call
    // into a destroyed object.
    if (m_skinObserver)
        vx::NotificationCenter::local().removeObserver(m_skinObserver);
    delete m_window;
}

// Builds the window on first use. Code that must not bring a window into being asks textView() or
// m_window instead.
VXEditWindow *ClipboardWorkspace::window()
{
    if (!m_window)
        windowDidLoad();
    return m_window;
}

// Null until the window is built, so the setters that can run before that test the answer.
VXTextView *ClipboardWorkspace::textView() const
{
    return m_window ? m_window->mainTextView() : nullptr;
}

void ClipboardWorkspace::startup()
{
    // A second call brings the window to the front and leaves the text, the mode and the sidebar
    // as they are; the clipboard is not read again.
    if (m_started) {
        window()->show();
        window()->raise();
        window()->activateWindow();
        return;
    }
    m_started = true;
    vx::UserDefaults &settings = defaults();
    // Before window(), which builds the view for whatever mode is set at that moment. No view
    // exists yet on a first start, so this changes the member and emits the signal, nothing more.
    setIsRichText(settings.boolForKey(IsRichFormatKey));
    VXEditWindow *shown = window();
    if (TextFinderView *finder = shown->finder();
        finder && settings.boolForKey(StickySearchTypeKey)) {
        // Takes up the search type that shutdown() stored under the same key. With the sticky
        // setting off, neither side touches the key.
        finder->findParams().setSearchType(settings.integerForKey(DefaultSearchTypeKey));
        // The type and its options show what the searches will use.
        if (TextFinderOptionsHelper *options = finder->optionsHelper())
            options->updateControls();
    }
    if (VXSidebar *sidebar = shown->sidebar(); sidebar && settings.boolForKey(StickySidebarKey)) {
        // A kept tab the sidebar no longer has (a hand-edited setting) leaves tab 0 open.
        const qint64 tab = settings.integerForKey(OpenSidebarKey);
        // Unanimated: an animation would end at sizes worked out before the window had its
        // own, leaving the editor squeezed beside a blank band.
        if (tab >= -1 && tab < sidebar->tabCount())
            sidebar->openTabAtIndexWithNoAnimation(int(tab));
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void ClipboardWorkspace::shutdown()
{
    if (!m_started || m_shutDown || !m_window)
        return;
    // Set before the work starts, so a second call returns at the test above and the clipboard is
    // written once.
    m_shutDown = true;
    VXTextView *view = textView();
    view->selectAll();
    vx::Pasteboard general = vx::Pasteboard::general();
    vx::Error error;
    // Read once and used for both the comparison and the writing, so the text found untouched is
    // the very text given back.
    const vx::AttributedString text = view->attributedText();
    // Untouched, the text goes back as it came, with the forms this program does not write
    // (the HTML of the copying application, its images) and nothing lost on the way through.
    const bool untouched
        = !m_taken.items.isEmpty() && m_lineFormat == m_taken.lineFormat && text == m_taken.text;
    if (!(untouched ? ClipboardText::giveBack(general, m_taken.items, text, m_lineFormat, &error)
                    : ClipboardText::write(general, text, m_lineFormat, &error)))
        vx::log("The clipboard workspace could not write its text to the clipboard: %@", error);

    // The settings are stored whether or not the clipboard took the text: a failure there is
    // logged and does not end the method.
    vx::UserDefaults &settings = defaults();
    if (TextFinderView *finder = m_window->finder();
        finder && settings.boolForKey(StickySearchTypeKey))
        settings.setInteger(finder->findParams().searchType(), DefaultSearchTypeKey);
    if (VXSidebar *sidebar = m_window->sidebar(); sidebar && settings.boolForKey(StickySidebarKey))
        settings.setInteger(sidebar->currentTabIndex(), OpenSidebarKey);
    view->textCheckingOptions().store(settings, ClipWorkspaceDefaults::TextCheckingPrefix);
    settings.setBool(view->isRulerVisible(), ShowRulerKey);
    // The value stored is the member that setShowInvisibles() keeps. The toolbar's "invisibles"
    // command changes the view directly, so it has no effect on what is stored here.
    settings.setBool(m_showInvisibles, ShowInvisiblesKey);
    settings.setBool(m_showWordCount, ShowWordCountKey);
    vx::WindowFrame::save(m_window, FrameName);
}

// Builds everything in one pass, and the order counts: the status bar comes before the code that
// fills its pop-up and checks its buttons, and the template comes before the clipboard's text.
void ClipboardWorkspace::windowDidLoad()
{
    vx::UserDefaults &settings = defaults();
    // The member is assigned before anything else because methods called further down, such as
    // retrieveClipboardContents(), go through window(). With the member still null they would
    // start building a second window.
    m_window = new VXEditWindow;
    m_window->setObjectName(QStringLiteral("ClipboardWorkspace"));
    m_window->setWindowTitle(localized("Clipboard Workspace"));
    m_window->setIsClipboardWorkspace(true);
    m_window->resize(880, 620);
    VXTextView *view = m_window->mainTextView();

    // The text framed in the skin's colour, inside the window's editor container.
    m_editorContainer = m_window->editorContainer();
    m_sbContentsContainer = m_window->sbContentsContainer();
    m_sbListContainer = m_window->sbListContainer();
    QLayout *editorLayout = m_editorContainer->layout();
    // Taking the view out of the layout does not delete it. frame->addWidget below makes it a
    // child of the container, which then fills the place the view had in the editor's layout.
    editorLayout->removeWidget(view);
    m_textViewContainer = new GradientView(m_editorContainer);
    m_textViewContainer->setObjectName(QStringLiteral("textViewContainer"));
    GradientBackground background = m_textViewContainer->background();
    background.useGradient = false;
    background.topBorder = false;
    background.bottomBorder = false;
    // Start and end colour are set alike, here and in skinChanged(), so frameColor() can answer
    // with the start colour alone. The view's base colour remains when the skin setting gives no
    // valid colour.
    background.startColor = background.endColor = view->palette().color(QPalette::Base);
    m_textViewContainer->setBackground(background);
    auto *frame = new QHBoxLayout(m_textViewContainer);
    frame->setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
    frame->addWidget(view);
    editorLayout->addWidget(m_textViewContainer);

    buildStatusBar();
    m_showWordCount = false;
    m_wordCountResult->setText(QStringLiteral(" "));

    view->document()->setDocumentMargin(TextInset);
    view->setFocus();
    WindowPlacement::keep(m_window, FrameName);
    // These signals can arrive while the window is still being built, before m_wordCountObj
    // exists; updateWordCount() tests for that and does nothing.
    connect(view, &QTextEdit::textChanged, this, &ClipboardWorkspace::updateWordCount);
    connect(view, &QTextEdit::selectionChanged, this, &ClipboardWorkspace::updateWordCount);

    // The view checks and substitutes as the settings say. Rich text follows the mode.
    view->setTextCheckingOptions(
        TextCheckingOptions::fromDefaults(settings, ClipWorkspaceDefaults::TextCheckingPrefix));
    view->setRichText(m_isRichText);
    // The ruler is used by rich text only, so it shows when the setting is on and the
    // workspace is rich.
    view->setUsesRuler(m_isRichText);
    view->setRulerVisible(settings.boolForKey(ShowRulerKey));

    // Goes through the setter so that the view, the member and the status bar button agree. The
    // button must exist by now, or it would stay unchecked while the marks show.
    setShowInvisibles(settings.boolForKey(ShowInvisiblesKey));
    if (!m_isRichText)
        view->setCurrentFont(defaultFont());

    m_zoomableView = new ScalingScrollView(view, this);
    // The pop-up comes from buildStatusBar(), so that call has to stay ahead of this one.
    m_zoomableView->setupPopupButton(m_zoomPopup);
    // The table of the zoom setting goes one step further than the pop-up's steps.
    m_zoomPopup->addItem(QStringLiteral("800%"), 8.0);
    // The item carries its zoom twice: as the factor 8.0 in its ordinary data and as the
    // percentage 800 under TagRole.
    m_zoomPopup->setItemData(m_zoomPopup->count() - 1, 800, ScalingScrollView::TagRole);
    m_zoomableView->setScaleDelegate(
        [this](double oldScale, double newScale) { scaleChanged(oldScale, newScale); });
    DocumentToolbar &toolbars = DocumentToolbar::shared();
    toolbars.resetAllowedItems();
    toolbars.setupToolbar(
        m_window, [this](DocumentToolbarItem *item) { toolbarAction(item); }, ToolbarName, true);
    // The sidebar (cleaner list, search, regular-expression builder) and its finder.
    m_window->setupSidebar();
    buildMenus();

    m_wordCountObj = std::make_unique<WordCount>();
    // This setting is read from the standard defaults, not from the workspace's own, which the
    // rest of this method uses for its switches.
    m_wordCountObj->setShowNoSpaceCharCount(
        vx::UserDefaults::standard().boolForKey(QStringLiteral("EditorShowNospaceCount")));
    // The count starts off, matching m_showWordCount set to false above; the stored setting then
    // turns it on through setShowWordCount(), which also checks the button and fills the label.
    m_wordCountObj->turnOff();
    if (settings.boolForKey(ShowWordCountKey))
        setShowWordCount(true);

    // A rich workspace starts from the user's template, when there is one that reads.
    if (m_isRichText) {
        QFile templateFile(DirectoryLocations::fileInApplicationSupportDirectory(TemplateFileName));
        if (templateFile.exists() && templateFile.open(QIODevice::ReadOnly)) {
            // A template that does not parse is passed over without a message, and the workspace
            // starts without it.
            if (std::optional<vx::RichTextDocument> document
                = vx::RtfReader().read(templateFile.readAll())) {
                // Loading the template must not be something the user can undo. Qt empties the
                // undo stack when undo is disabled, so after switching it on again the history
                // begins from the loaded text.
                view->document()->setUndoRedoEnabled(false);
                vx::TextDocumentBridge::toDocument(document->text, view->document());
                view->document()->setUndoRedoEnabled(true);
            }
        }
    }

    skinChanged();
    // After the template, since the clipboard's text is inserted at the cursor of the document as
    // it stands, and in the mode set before the window was built.
    retrieveClipboardContents();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    m_zoomableView->setScaleFactor(zoomForIndex(settings.integerForKey(DefaultZoomKey)), true);
    // The notification covers later changes; the direct call to skinChanged() above gives the
    // frame its first colour. The handle is kept for the destructor.
    m_skinObserver = vx::NotificationCenter::local().addObserver(
        SkinChangedNotification, nullptr, [this](const vx::Notification &) { skinChanged(); });
    // The starting tab. startup() opens the kept tab afterwards when the sticky setting is on, so
    // this one must not come later than that.
    if (VXSidebar *sidebar = m_window->sidebar())
        sidebar->openTabAtIndexWithNoAnimation(0);
    updateBBarStatus();
}

void ClipboardWorkspace::buildStatusBar()
{
    QStatusBar *bar = m_window->statusBar();
    m_showWordCountButton = new QToolButton(m_window);
    m_showWordCountButton->setObjectName(QStringLiteral("showWordCountButton"));
    m_showWordCountButton->setText(localized("Word Count"));
    m_showWordCountButton->setCheckable(true);
    m_showWordCountButton->setAutoRaise(true);
    // `clicked` is sent for the user's click and not for setChecked(), so setShowWordCount() can
    // set the button's state without being called again by it. The invisibles button relies on the
    // same.
    connect(m_showWordCountButton, &QToolButton::clicked, this,
        [this](bool on) { setShowWordCount(on); });
    m_showInvisiblesButton = new QToolButton(m_window);
    m_showInvisiblesButton->setObjectName(QStringLiteral("showInvisiblesButton"));
    m_showInvisiblesButton->setText(QStringLiteral("\u00B6"));
    m_showInvisiblesButton->setToolTip(localized("Show Invisibles"));
    m_showInvisiblesButton->setCheckable(true);
    m_showInvisiblesButton->setAutoRaise(true);
    connect(m_showInvisiblesButton, &QToolButton::clicked, this,
        [this](bool on) { setShowInvisibles(on); });
    m_wordCountResult = new QLabel(m_window);
    m_wordCountResult->setObjectName(QStringLiteral("wordCountResult"));

    // The mode pop-up: a rich text can become plain; a plain one rich, or take another line
    // ending (the last three items).
    m_plainRichPopup = new QToolButton(m_window);
    m_plainRichPopup->setObjectName(QStringLiteral("plainRichPopup"));
    m_plainRichPopup->setPopupMode(QToolButton::InstantPopup);
    m_plainRichPopup->setAutoRaise(true);
    // Both menus are built once and live as long as the button; updateBBarStatus() only swaps
    // which of them the button shows.
    m_richMenu = new QMenu(m_plainRichPopup);
    m_richMenu->setObjectName(QStringLiteral("richMenu"));
    m_richMenu->addAction(localized("Make Plain Text"), this, [this] { toggleRich(); });
    m_plainMenu = new QMenu(m_plainRichPopup);
    m_plainMenu->setObjectName(QStringLiteral("plainMenu"));
    m_plainMenu->addAction(localized("Make Rich Text"), this, [this] { toggleRich(); });
    m_plainMenu->addSeparator();
    const QStringList endings = lineFormatArray();
    for (qsizetype i = 0; i < endings.size(); ++i) {
        // The index of the name is itself the line format handed on, so the order of
        // lineFormatArray() has to match the numbers m_lineFormat takes. The lambda copies `i`, as
        // the loop variable is gone by the time of the click.
        QAction *item
            = m_plainMenu->addAction(endings[i], this, [this, i] { changeLineEndingFormat(i); });
        item->setCheckable(true);
    }

    m_zoomPopup = new QComboBox(m_window);
    m_zoomPopup->setObjectName(QStringLiteral("zoomPopup"));

    bar->addWidget(m_showWordCountButton);
    bar->addWidget(m_showInvisiblesButton);
    // The stretch of 1 gives the label the free width, so a longer count does not push the other
    // buttons about.
    bar->addWidget(m_wordCountResult, 1);
    bar->addPermanentWidget(m_plainRichPopup);
    bar->addPermanentWidget(m_zoomPopup);
}

void ClipboardWorkspace::buildMenus()
{
    DocumentController &documents = DocumentController::sharedDocumentController();
    QMenuBar *bar = documents.makeMenuBar(m_window, nullptr);
    m_window->setMenuBar(bar);
    const auto add = [](auto &&...arguments) { return TextMenus::addItem(arguments...); };

    // Looked up by object name, so it can be null; the save and print items are then left out.
    QMenu *file = bar->findChild<QMenu *>(QStringLiteral("fileMenu"));
    if (file) {
        file->addSeparator();
        add(file, "saveDocument", localized("Save\u2026"), QKeySequence::Save,
            [this] { saveDocument(); });
        add(file, "printDocument", localized("Print\u2026"), QKeySequence::Print,
            [this] { printDocument(); });
    }
    // The workspace's menus follow the File menu.
    TextMenus::MenuBarInserter menus(bar, file);
    TextMenus::addEditMenu(menus, textView());
    // Ctrl+J jumps to the search field here (View menu); Jump to Selection keeps its item
    // without a key, so neither key is ambiguous.
    if (auto *jump = bar->findChild<QAction *>(QStringLiteral("jumpToSelection")))
        jump->setShortcut(QKeySequence());

    QMenu *format = menus.addMenu(localized("F&ormat"), QStringLiteral("formatMenu"));
    // Added without a title: the handler of aboutToShow below sets it to the mode the command
    // would switch to each time the menu opens.
    QAction *toggleRichItem = add(format, "toggleRich", QString(),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] { toggleRich(); });
    QAction *invisibles = add(format, "toggleInvisibles", localized("Show Invisibles"),
        QKeySequence(), [this] { toggleInvisibles(); });
    invisibles->setCheckable(true);
    TextMenus::addRulerItem(format, textView());
    TextMenus::addFontAndTextMenus(format, textView());
    QAction *wordCount = add(format, "toggleWordCount", localized("Word Count"), QKeySequence(),
        [this] { toggleWordCount(); });
    wordCount->setCheckable(true);
    QMenu *lineEndings = format->addMenu(localized("Line Endings"));
    lineEndings->setObjectName(QStringLiteral("lineEndingsMenu"));
    const QStringList names = lineFormatArray();
    for (qsizetype i = 0; i < names.size(); ++i) {
        QAction *item = lineEndings->addAction(names[i]);
        item->setObjectName(QStringLiteral("changeLineEndingFormat%1").arg(i));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, i] { changeLineEndingFormat(i); });
    }
    // Titles and check marks follow the workspace whenever the menu opens.
    connect(format, &QMenu::aboutToShow, this,
        [this, toggleRichItem, invisibles, wordCount, lineEndings] {
            toggleRichItem->setText(
                m_isRichText ? localized("Make Plain Text") : localized("Make Rich Text"));
            invisibles->setChecked(m_showInvisibles);
            wordCount->setChecked(m_showWordCount);
            // This menu holds nothing but the line endings, so an action's position is its format.
            // The pop-up's menu has other items in front and has to count from its end.
            const QList<QAction *> items = lineEndings->actions();
            for (qsizetype i = 0; i < items.size(); ++i)
                items[i]->setChecked(m_lineFormat == i);
        });

    QMenu *viewMenu = menus.addMenu(localized("&View"), QStringLiteral("viewMenu"));
    m_window->addSidebarMenuItems(viewMenu);
    viewMenu->addSeparator();
    add(viewMenu, "jumpBack", localized("Jump to Search Field"), QKeySequence(Qt::CTRL | Qt::Key_J),
        [this] { jumpBack(); });
    viewMenu->addSeparator();
    ToolbarCustomizationPalette::addMenuItem(viewMenu, DocumentToolbar::shared(), m_window);

    QMenu *clean = menus.addMenu(localized("&Clean"), QStringLiteral("cleanMenu"));
    new CleanMenu(clean);
}

// Inserts the clipboard's text at the view's cursor and decides whether shutdown() may later give
// the original items back. m_taken is emptied first, so when nothing readable is found, or the
// check at the end fails, shutdown() writes the text anew.
void ClipboardWorkspace::retrieveClipboardContents()
{
    VXTextView *view = window()->mainTextView();
    const vx::Pasteboard general = vx::Pasteboard::general();
    const std::optional<ClipboardText::Read> read = ClipboardText::read(general, m_isRichText);
    m_taken = {};
    if (!read)
        return;
    const QList<vx::PasteboardItem> items = general.items();
    // LineFormatLF and any value below it leave the current format alone; a value above it is
    // taken over, so the plain text goes back with the breaks it came with.
    if (read->lineFormat > LineFormatLF)
        setLineFormat(read->lineFormat);
    // The clipboard's text is where the workspace starts, not a step to undo.
    QTextCursor cursor = view->textCursor();
    // Disabling undo also drops any steps already recorded, so this method suits a workspace that
    // has not been edited yet.
    view->document()->setUndoRedoEnabled(false);
    if (m_isRichText) {
        vx::TextDocumentBridge::insert(read->text, cursor);
    } else {
        // The format is given outright so that plain text takes the default font whatever the
        // character format at the cursor is.
        QTextCharFormat plain;
        plain.setFont(defaultFont());
        cursor.insertText(read->text.string(), plain);
    }
    view->document()->setUndoRedoEnabled(true);
    view->setTextCursor(cursor);
    // Only a workspace that holds nothing but the clipboard's text can give the clipboard back
    // as it was.
    const vx::AttributedString taken = view->attributedText();
    // What is kept is the text as read back from the view, not as it came from the clipboard.
    // shutdown() compares it with another reading from the view, so changes made by the passage
    // through the document do not count as edits. With a template that holds text, the strings
    // differ and nothing is kept.
    if (!read->text.isEmpty() && taken.string() == read->text.string())
        m_taken = { items, taken, m_lineFormat };
}

void ClipboardWorkspace::applyCleaner(const QString &token)
{
    window()->mainTextView()->applyCleaner(token);
}

void ClipboardWorkspace::toggleRich()
{
    if (m_isRichText)
        convertToPlainText();
    else
        convertToRichText();
}

// The line ending is a matter of plain text, so it goes back to line feeds. If the clipboard came
// with another format, shutdown() then no longer counts the text as untouched, since it compares
// the formats too.
void ClipboardWorkspace::convertToRichText()
{
    setLineFormat(LineFormatLF);
    toggleRichDocument();
}

// Answers false when the user cancels, and nothing has changed by then: the question is asked
// before the view is switched. The setting skips the question, not the conversion.
bool ClipboardWorkspace::convertToPlainText()
{
    if (!defaults().boolForKey(DocumentDefaults::DontWarnWhenSwitchingToPlainTextKey)) {
        vx::Alert alert;
        alert.messageText = localized("Convert to Plain Text?");
        alert.informativeText = localized("Converting to plain text will remove all formatting "
                                          "and any images or attachments in your text. Continue?");
        alert.buttons = { localized("Make Plain Text"), localized("Cancel") };
        alert.window = m_window.data();
        if (vx::Alerts::shared().run(alert) != vx::Alerts::FirstButton)
            return false;
    }
    toggleRichDocument();
    return true;
}

void ClipboardWorkspace::toggleRichDocument()
{
    // The view may hold the callback longer than this object lives, so it keeps a guarded pointer.
    // The mode comes as an argument instead of being flipped here, so the member follows what the
    // view reports.
    QPointer<ClipboardWorkspace> self(this);
    window()->mainTextView()->toggleRichTextModeAsUndoStep(defaultFont(), [self](bool rich) {
        if (self)
            self->setRichMode(rich);
    });
}

// The member has to change before updateBBarStatus(), which reads it to choose the menu and the
// ruler's use.
void ClipboardWorkspace::setRichMode(bool rich)
{
    if (VXTextView *view = textView())
        view->setRichText(rich);
    setIsRichText(rich);
    updateBBarStatus();
}

void ClipboardWorkspace::changeLineEndingFormat(qint64 format)
{
    setLineFormat(format);
    // Needed even when the format stays the same. Clicking the ending already checked makes Qt
    // uncheck it, and setLineFormat() returns early; this refresh puts the check mark back.
    updateBBarStatus();
}

void ClipboardWorkspace::setLineFormat(qint64 format)
{
    if (format == m_lineFormat)
        return;
    m_lineFormat = format;
    emit lineFormatChanged(format);
}

// Changes the member and tells listeners, but leaves the view alone, which is why startup() can
// call it without a window. To switch a workspace already showing, go through setRichMode().
void ClipboardWorkspace::setIsRichText(bool rich)
{
    if (rich == m_isRichText)
        return;
    m_isRichText = rich;
    emit richTextChanged(rich);
}

// Unlike the two setters above, this one does not stop at an equal value: the toolbar may have
// changed the view behind the member's back, and setting it again brings the two together.
void ClipboardWorkspace::setShowInvisibles(bool show)
{
    m_showInvisibles = show;
    if (VXTextView *view = textView())
        view->setShowsInvisibleCharacters(show);
    if (m_showInvisiblesButton)
        m_showInvisiblesButton->setChecked(show);
    emit showInvisiblesChanged(show);
}

void ClipboardWorkspace::setShowWordCount(bool show)
{
    m_showWordCount = show;
    if (m_wordCountObj) {
        // Switched before updateWordCount(), so the label is worked out for the new state, also
        // when the count goes off.
        m_wordCountObj->setEnabled(show);
        updateWordCount();
    }
    if (m_showWordCountButton)
        m_showWordCountButton->setChecked(show);
    emit showWordCountChanged(show);
}

// Runs on every change of text or selection, and asks the counter for the whole label text each
// time.
void ClipboardWorkspace::updateWordCount()
{
    if (m_wordCountObj && textView() && m_wordCountResult)
        m_wordCountResult->setText(m_wordCountObj->statusTextFor(textView()));
}

QString ClipboardWorkspace::wordCountText() const
{
    return m_wordCountResult ? m_wordCountResult->text() : QString();
}

void ClipboardWorkspace::updateBBarStatus()
{
    if (VXTextView *view = textView())
        view->setUsesRuler(m_isRichText);
    if (!m_plainRichPopup)
        return;
    if (m_isRichText) {
        m_plainRichPopup->setText(localized("Rich Text"));
        m_plainRichPopup->setMenu(m_richMenu);
        return;
    }
    m_plainRichPopup->setText(localized("Plain Text"));
    m_plainRichPopup->setMenu(m_plainMenu);
    // The endings are the last three items, counted from the end. With three endings the menu has
    // five actions (the command, a separator, the endings), so k = 0 gives 5 - 3 + 0 = 2, the
    // first ending.
    const QList<QAction *> items = m_plainMenu->actions();
    for (qsizetype k = 0; k < 3 && items.size() >= 3; ++k)
        items[items.size() - 3 + k]->setChecked(m_lineFormat == k);
}

// Called back by the zoom view, as set up in windowDidLoad(). The margin depends on no scale:
// going back to 100% also leaves it at ZoomedTextInset. The last call keeps the pop-up in step
// when the zoom was not chosen there.
void ClipboardWorkspace::scaleChanged(double, double newScale)
{
    m_zoomableView->setScaleFactor(newScale);
    if (VXTextView *view = textView())
        view->document()->setDocumentMargin(ZoomedTextInset);
    ScalingScrollView::selectItemForScale(m_zoomPopup, newScale);
}

double ClipboardWorkspace::scaleFactor() const
{
    return m_zoomableView ? m_zoomableView->scaleFactor() : 1.0;
}

void ClipboardWorkspace::skinChanged()
{
    if (!m_textViewContainer)
        return;
    const QColor color = ClipWorkspaceDefaults::skinColor(defaults().integerForKey(BorderKey));
    // A setting that yields no valid colour keeps the frame's present one instead of painting it
    // with an undefined colour.
    if (!color.isValid())
        return;
    GradientBackground background = m_textViewContainer->background();
    background.startColor = background.endColor = color;
    m_textViewContainer->setBackground(background);
}

QColor ClipboardWorkspace::frameColor() const
{
    return m_textViewContainer ? m_textViewContainer->background().startColor : QColor();
}

QFont ClipboardWorkspace::defaultFont()
{
    // The plain font is a setting of the documents and not of the workspace, hence the other
    // defaults object.
    vx::UserDefaults &settings = DocumentDefaults::defaults();
    const QString family = settings.stringForKey(DocumentDefaults::PlainFontKey);
    const double size = settings.doubleForKey(DocumentDefaults::PlainFontSizeKey);
    QFont font(family.isEmpty() ? QStringLiteral("Courier") : family);
    // QFont takes point sizes above zero only, so a stored zero or negative size becomes 12.
    font.setPointSizeF(size > 0.0 ? size : 12.0);
    return font;
}

QStringList ClipboardWorkspace::lineFormatArray()
{
    return Document::lineFormatArray();
}

// Works from the same two questions as saveToPath(), the mode and the attachments, and the two
// must agree: otherwise an RTFD folder would be offered under the name of a plain file.
QString ClipboardWorkspace::saveExtension() const
{
    if (!m_isRichText)
        return QStringLiteral("txt");
    const VXTextView *view = textView();
    return view && hasAttachments(view->attributedText()) ? QStringLiteral("rtfd")
                                                          : QStringLiteral("rtf");
}

bool ClipboardWorkspace::saveDocument()
{
    const QString extension = saveExtension();
    vx::SavePanelRequest request;
    request.window = window();
    request.nameFieldValue = localized("Clipboard") + u'.' + extension;
    const QString typeFilter = extension == QLatin1String("txt") ? localized("Plain Text (*.txt)")
        : extension == QLatin1String("rtfd") ? localized("Rich Text with Attachments (*.rtfd)")
                                             : localized("Rich Text (*.rtf)");
    request.nameFilters = { typeFilter, localized("All Files (*)") };
    request.selectedNameFilter = typeFilter;
    // A name without an extension takes the format's, in the panel, which then asks about
    // replacing a file of that name.
    request.finalPath = [extension](const QString &path, const QString &) {
        // "note" becomes "note.rtf" in a rich workspace without attachments, while "note.md" stays
        // as typed because it has a suffix.
        return QFileInfo(path).suffix().isEmpty() ? path + u'.' + extension : path;
    };
    const vx::SavePanelResult result = vx::FilePanels::shared().runSavePanel(request);
    // Cancelling answers false just as a failed save does, but shows no alert.
    if (!result.accepted || result.path.isEmpty())
        return false;
    const QString path = result.path;
    vx::Error error;
    if (saveToPath(path, &error))
        return true;
    // The old file is still there, untouched; the user must know the text is not in it.
    vx::Alert alert;
    alert.messageText = localized("The clipboard text could not be saved.");
    alert.informativeText = error.localizedDescription();
    alert.style = vx::Alert::Style::Critical;
    alert.window = m_window.data();
    vx::Alerts::shared().run(alert);
    return false;
}

// The mode and the attachments decide what is written; the path's extension is not looked at.
// `error` may be null and is filled on failure only.
bool ClipboardWorkspace::saveToPath(const QString &path, vx::Error *error)
{
    const vx::AttributedString text = window()->mainTextView()->attributedText();
    vx::Error failure;
    bool saved = false;
    if (m_isRichText && hasAttachments(text)) {
        // RTF cannot carry the images: they go into an RTFD folder.
        saved = vx::Rtfd::writeFolder(path, text, {}, &failure);
    } else {
        QByteArray data;
        if (m_isRichText) {
            data = vx::RtfWriter().write(text);
        } else {
            QString plain = text.string();
            // Converts a copy of the string, so the view keeps its line feeds while the file gets
            // the chosen breaks.
            LineConverter::convertPlainToExternalNewLine(plain, m_lineFormat);
            data = plain.toUtf8();
        }
        saved = vx::writeFileAtomically(path, data, &failure);
    }
    if (saved)
        return true;
    // Logged from the local error, so the reason is on record even when the caller passed no
    // `error`.
    vx::log("could not save: %@ (%@)", failure.localizedDescription(),
        failure.userInfo.value(QStringLiteral("NSDebugDescription")).toString());
    if (error)
        *error = failure;
    return false;
}

void ClipboardWorkspace::printDocument()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(localized("Clipboard Workspace"));
    QPrintDialog dialog(&printer, window());
    if (dialog.exec() == QDialog::Accepted)
        printToDevice(&printer);
}

// Lays the text out in a document of its own, so the two blank lines never reach the workspace. It
// reads textView() directly, so the window must have been built; printDocument() sees to that by
// giving window() to its dialog.
bool ClipboardWorkspace::printToDevice(QPagedPaintDevice *printer)
{
    // The printed text starts two lines down the page, as a note on paper would.
    QTextDocument printable;
    // A new QTextDocument starts with the application's font; text that names no font would
    // otherwise print differently from how it shows.
    printable.setDefaultFont(textView()->document()->defaultFont());
    vx::AttributedString text(QStringLiteral("\n\n"));
    text.append(window()->mainTextView()->attributedText());
    vx::TextDocumentBridge::toDocument(text, &printable);
    // Declared after the document it draws, so it is destroyed first and its pointer stays good
    // throughout.
    PrintView view(&printable, printer, 1);
    return view.print();
}

void ClipboardWorkspace::toolbarAction(DocumentToolbarItem *item)
{
    VXTextView *view = window()->mainTextView();
    // The actions common to text views get the first chance; the commands below are reached only
    // when that answers false. A command matching none of them does nothing.
    if (TextToolbarActions::perform(item, view))
        return;
    const QString action = item->command();
    if (action == QLatin1String("print")) {
        printDocument();
    } else if (action == QLatin1String("clean")) {
        applyCleaner(item->myArgument());
    } else if (action == QLatin1String("count")) {
        toggleWordCount();
    } else if (action == QLatin1String("invisibles")) {
        // The toolbar item shows and hides the marks in this window; the stored setting stays.
        view->setShowsInvisibleCharacters(!view->layoutManager().showsInvisibleCharacters());
    }
}

void ClipboardWorkspace::toggleSidebarTab(int index)
{
    if (VXSidebar *sidebar = window()->sidebar())
        sidebar->toggleTabAtIndex(index);
}

void ClipboardWorkspace::openFindBar()
{
    if (VXSidebar *sidebar = window()->sidebar()) {
        // Tab 1 is opened before the focus is asked for, so the search field is in view when it
        // receives the focus.
        sidebar->openTabAtIndex(1);
        sidebar->setFocusOnSearch(true);
    }
}

// Asks for the focus alone and, unlike openFindBar(), does not open a tab itself.
void ClipboardWorkspace::jumpBack()
{
    if (VXSidebar *sidebar = window()->sidebar())
        sidebar->setFocusOnSearch(true);
}

int ClipboardWorkspace::currentSidebarTab() const
{
    // Goes by m_window instead of window(), so asking for the tab does not build the window.
    // Without a window or a sidebar the answer is -1.
    VXSidebar *sidebar = m_window ? m_window->sidebar() : nullptr;
    return sidebar ? sidebar->currentTabIndex() : -1;
}
