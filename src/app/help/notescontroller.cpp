/*
 * Shows HTML pages from the application's resources in windows with a zoomable text browser. A
 * static show method fetches the one window of its class, and showWindow() sets it up and loads
 * the page on first use before bringing it to the front. The base class drives this sequence
 * through virtual methods; the subclasses supply title, placement name and file name, and two of
 * them replace loadPage(). Clicked links come back to linkClicked(), which scrolls, loads another
 * local page or passes the address to the user's browser.
 */
#include "src/app/help/notescontroller.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/workspace.h"
#include "src/app/appcontroller.h"
#include "widgets/windowplacement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{

constexpr int ZoomButtonWidth = 50;
// Percentages that serve both as item text and as item data. 100 must stay in the list, since the
// constructor selects it by that value.
const int ZoomTags[] = { 50, 75, 100, 125, 150, 200, 300 };

// A file that cannot be opened gives the same empty string as an empty file, so callers cannot
// tell the two apart.
QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// A failure is only logged; the caller gets no result to act on.
void openInBrowser(const QUrl &url)
{
    vx::Error error;
    if (!vx::Workspace::openURL(url, &error))
        vx::log("%@", error.localizedDescription());
}

void openWebAddress(const QString &key)
{
    openInBrowser(QUrl(vx::localized(key, QStringLiteral("Web"))));
}

} // namespace

// ZoomScrollView ------------------------------------------------------------------------------

ZoomScrollView::ZoomScrollView(QWidget *parent)
    : QTextBrowser(parent)
    , m_zoomButton(new QComboBox(this))
{
    setObjectName(QStringLiteral("notesView"));
    setFrameShape(QFrame::Box);
    // Stops the browser from following links by itself. It still emits anchorClicked, which lets
    // NotesController::linkClicked() decide where each address goes.
    setOpenLinks(false);
    // Fixed black on white, so that a dark desktop theme does not show through the page.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);

    m_zoomButton->setObjectName(QStringLiteral("zoomButton"));
    for (const int tag : ZoomTags)
        m_zoomButton->addItem(QStringLiteral("%1%").arg(tag), tag);
    m_zoomButton->setCurrentIndex(m_zoomButton->findData(100));
    m_zoomButton->setFixedWidth(ZoomButtonWidth + 20);
    // activated is emitted for a choice by the user only, so the setCurrentIndex() call in
    // changeZoom() does not lead back here.
    connect(m_zoomButton, &QComboBox::activated, this,
        [this](int index) { changeZoom(m_zoomButton->itemData(index).toInt()); });
    // The zoom pop-up sits at the right end of the horizontal scroll bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Widgets added to a scroll bar are visible only while the bar is, hence the always-on policy
    // above.
    addScrollBarWidget(m_zoomButton, Qt::AlignRight);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_basePointSize = font().pointSizeF();
}

// A tag of 150 gives factor 1.5. A tag that is not in the list, such as 110, still scales the
// text, but the pop-up keeps its former item.
void ZoomScrollView::changeZoom(int tag)
{
    setScaleFactor(tag / 100.0);
    const int index = m_zoomButton->findData(tag);
    if (index >= 0)
        m_zoomButton->setCurrentIndex(index);
}

void ZoomScrollView::setScaleFactor(double factor)
{
    if (factor == 0) {
        vx::log("Illegal scale factor. Set the tag!");
        return;
    }
    if (factor == m_scaleFactor)
        return;
    // The text is scaled through its font size, relative to the size at factor 1.
    const qreal from = m_basePointSize * m_scaleFactor;
    // zoomInF() takes a difference in points, not a factor. With a base of 10 points, going from 1
    // to 1.5 adds 5; going on to 0.75 adds 7.5 - 15 = -7.5. Working from the base size keeps
    // repeated changes from building on each other.
    const qreal to = m_basePointSize * factor;
    zoomInF(float(to - from));
    m_scaleFactor = factor;
}

// NotesController -----------------------------------------------------------------------------

NotesController::NotesController(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_notesView(new ZoomScrollView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_notesView);
    connect(m_notesView, &QTextBrowser::anchorClicked, this, &NotesController::linkClicked);
    resize(640, 560);
}

NotesController::~NotesController() = default;

NotesController &NotesController::shared()
{
    // Held by a plain pointer, so static destruction at exit does not delete a widget after the
    // application object is gone.
    static NotesController *controller = new NotesController();
    return *controller;
}

// Static, hence not overridden: each subclass has a method of its own that reaches its own
// shared() window.
void NotesController::showNotes()
{
    shared().showWindow();
}

QString NotesController::windowTitleText() const
{
    return vx::localized(QStringLiteral("Notes"));
}

QString NotesController::windowAutoSaveName() const
{
    return QStringLiteral("NotesWindow");
}

QString NotesController::htmlFileName() const
{
    return QStringLiteral("notes.html");
}

// Splits at the last dot: "notes.html" is looked up as "notes" and "html". A resource that is not
// found gives an empty URL, which the loadPage() methods test for.
QUrl NotesController::pageURLWithName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString path = vx::Bundle::main().pathForResource(info.completeBaseName(), info.suffix());
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QUrl NotesController::pageURL() const
{
    return pageURLWithName(htmlFileName());
}

// The virtual title and names are read here, not in the constructor, where the subclass versions
// would not yet be reached.
void NotesController::windowDidLoad()
{
    if (m_loaded)
        return;
    // Set before loading, so a page that was not found is not looked for again at the next show.
    m_loaded = true;
    setObjectName(windowAutoSaveName());
    setWindowTitle(windowTitleText());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, defaultBackgroundColor());
    setPalette(colours);
    setAutoFillBackground(true);
    WindowPlacement::keep(this, windowAutoSaveName());
    AppController::installWindowKeys(this);
    loadPage();
}

void NotesController::loadPage()
{
    const QUrl page = pageURL();
    if (page.isEmpty()) {
        vx::log("The page “%@” is not among the application's resources.", htmlFileName());
        return;
    }
    // The type is given outright, so it does not depend on the file name.
    m_notesView->setSource(page, QTextDocument::HtmlResource);
    didFinishLoading();
}

void NotesController::showWindow()
{
    windowDidLoad();
    show();
    // Needed for a window that is already open but lies behind others.
    raise();
    activateWindow();
}

bool NotesController::opensInWindow(const QUrl &url)
{
    return url.isLocalFile() || url.isRelative() || url.scheme() == QLatin1String("qrc");
}

void NotesController::linkClicked(const QUrl &url)
{
    // Tested first because a bare "#top" also counts as relative below. Scrolling keeps the text
    // as it stands, whereas setSource() would load the file itself, without the changes
    // preparedPage() makes.
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        m_notesView->scrollToAnchor(url.fragment());
        return;
    }
    if (opensInWindow(url)) {
        m_notesView->setSource(currentPage().resolved(url));
        return;
    }
    openInBrowser(url);
}

// ReleaseNotesController ----------------------------------------------------------------------

ReleaseNotesController &ReleaseNotesController::shared()
{
    static ReleaseNotesController *controller = new ReleaseNotesController();
    return *controller;
}

void ReleaseNotesController::showNotes()
{
    shared().showWindow();
}

QString ReleaseNotesController::windowTitleText() const
{
    return vx::localized(QStringLiteral("Vermilox Release Notes"));
}

QString ReleaseNotesController::windowAutoSaveName() const
{
    return QStringLiteral("ReleaseNotesWindow");
}

QString ReleaseNotesController::htmlFileName() const
{
    return QStringLiteral("releasenotes.html");
}

QString ReleaseNotesController::preparedPage(const QString &page, const QString &extras)
{
    QString html = page;
    // Only the exact text "<h3>" is matched; a heading with attributes or in capitals gets no
    // extras. With empty extras just a line break is added.
    html.replace(QStringLiteral("<h3>"), extras + QStringLiteral("\n<h3>"));
    // No App Store here: its link is taken out of the page.
    static const QRegularExpression appStoreLink(
        QStringLiteral(R"(<(\w+)[^>]*\bid\s*=\s*["']appstore_link["'][^>]*>.*?</\1\s*>)"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    // Runs after the extras are inserted, so a link inside them goes too. The match ends at the
    // first closing tag of the same name, so the element must not contain another of its own kind.
    html.remove(appStoreLink);
    return html;
}

void ReleaseNotesController::loadPage()
{
    const QUrl page = pageURL();
    if (page.isEmpty()) {
        vx::log("The page “%@” is not among the application's resources.", htmlFileName());
        return;
    }
    const QString text = readUtf8(page.toLocalFile());
    const QUrl extrasPage = pageURLWithName(QStringLiteral("extras-%1").arg(htmlFileName()));
    const QString extras = extrasPage.isEmpty() ? QString() : readUtf8(extrasPage.toLocalFile());
    // setHtml() gives the browser no source, so currentPage() falls back on this base address to
    // resolve relative links.
    m_notesView->document()->setBaseUrl(page);
    m_notesView->setHtml(preparedPage(text, extras));
    didFinishLoading();
}

void ReleaseNotesController::sendEmail()
{
    openInBrowser(QUrl(QStringLiteral("mailto:")
        + vx::localized(QStringLiteral("SUPPORT_EMAIL"), QStringLiteral("Web"))));
}

// Like the methods after it, names only a key; the address itself comes from the localized
// strings.
void ReleaseNotesController::gotoTwitter()
{
    openWebAddress(QStringLiteral("TWITTER_URL"));
}

void ReleaseNotesController::gotoFacebook()
{
    openWebAddress(QStringLiteral("FACEBOOK_URL"));
}

void ReleaseNotesController::gotoAppStore()
{
    openWebAddress(QStringLiteral("APPSTORE_URL"));
}

void ReleaseNotesController::gotoMacUpdate()
{
    openWebAddress(QStringLiteral("MACUPDATE_URL"));
}

void ReleaseNotesController::gotoCNet()
{
    openWebAddress(QStringLiteral("CNET_URL"));
}

// RegexRefController --------------------------------------------------------------------------

RegexRefController &RegexRefController::shared()
{
    // This window uses the inherited loadPage() and differs from the base in its three texts only.
    static RegexRefController *controller = new RegexRefController();
    return *controller;
}

void RegexRefController::showNotes()
{
    shared().showWindow();
}

QString RegexRefController::windowTitleText() const
{
    return vx::localized(QStringLiteral("Regex Reference"));
}

QString RegexRefController::windowAutoSaveName() const
{
    return QStringLiteral("RegexReferenceWindow");
}

QString RegexRefController::htmlFileName() const
{
    return QStringLiteral("regex_ref.html");
}

// HelpDisplay ---------------------------------------------------------------------------------

HelpDisplay &HelpDisplay::shared()
{
    static HelpDisplay *controller = new HelpDisplay();
    return *controller;
}

void HelpDisplay::showHelp()
{
    shared().showWindow();
}

QString HelpDisplay::windowTitleText() const
{
    return vx::localized(QStringLiteral("Vermilox Help"));
}

QString HelpDisplay::windowAutoSaveName() const
{
    return QStringLiteral("HelpDisplay");
}

QString HelpDisplay::htmlFileName() const
{
    return QStringLiteral("index.html");
}

// Looks in the help folder, which pageURL() does not do, so htmlFileName() plays no part in
// finding the page.
void HelpDisplay::loadPage()
{
    const QString path = vx::Bundle::main().pathForResource(
        QStringLiteral("index"), QStringLiteral("html"), HelpFolder);
    if (path.isEmpty()) {
        vx::log("The help is not among the application's resources.");
        return;
    }
    // As the source, this address lets links between help pages resolve within the help folder.
    m_notesView->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    didFinishLoading();
}
