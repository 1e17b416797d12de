#pragma once

#include <QColor>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

class QComboBox;

// A text browser that scales its page by a factor, with a zoom pop-up in the corner of its
// horizontal scroll bar.
class ZoomScrollView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ZoomScrollView(QWidget *parent = nullptr);

    double scaleFactor() const { return m_scaleFactor; }
    // 0 is a programming error (logged, nothing changes); the same factor changes nothing.
    void setScaleFactor(double factor);
    // The zoom pop-up's item with this tag (percent) was chosen.
    void changeZoom(int tag);
    QComboBox *zoomButton() const { return m_zoomButton; }

private:
    QComboBox *m_zoomButton;
    double m_scaleFactor = 1.0;
    // The page's font size at factor 1.
    qreal m_basePointSize = 0;
};

// A window that shows an HTML page of the application's resources. Links to pages of the
// application stay in the window; any other address opens in the user's browser. Each kind
// is one window per process, made on first use and kept.
class NotesController : public QWidget
{
    Q_OBJECT
public:
    static NotesController &shared();
    static void showNotes();

    ~NotesController() override;

    virtual QString windowTitleText() const;
    virtual QString windowAutoSaveName() const;
    virtual QString htmlFileName() const;
    virtual QColor defaultBackgroundColor() const { return Qt::white; }

    // A resource page's address, by file name ("notes.html").
    static QUrl pageURLWithName(const QString &fileName);
    QUrl pageURL() const;
    ZoomScrollView *notesView() const { return m_notesView; }
    // The page shown; the base address of relative links.
    QUrl currentPage() const
    {
        return m_notesView->source().isEmpty() ? m_notesView->document()->baseUrl()
                                               : m_notesView->source();
    }

    // Makes the window and loads the page, once.
    void windowDidLoad();
    virtual void loadPage();
    virtual void didFinishLoading() { }

    // The link policy: true when the window follows the link itself.
    static bool opensInWindow(const QUrl &url);

protected:
    explicit NotesController(QWidget *parent = nullptr);
    void showWindow();
    void linkClicked(const QUrl &url);

    ZoomScrollView *m_notesView;
    bool m_loaded = false;
};

// The release notes, with the optional "extras-releasenotes.html" put before every section
// heading and the App Store link hidden.
class ReleaseNotesController : public NotesController
{
    Q_OBJECT
public:
    static ReleaseNotesController &shared();
    static void showNotes();

    QString windowTitleText() const override;
    QString windowAutoSaveName() const override;
    QString htmlFileName() const override;
    void loadPage() override;

    // The page with each "<h3>" preceded by the extras and a line break, and the element
    // "appstore_link" taken out.
    static QString preparedPage(const QString &page, const QString &extras);

    void sendEmail();
    void gotoTwitter();
    void gotoFacebook();
    void gotoAppStore();
    void gotoMacUpdate();
    void gotoCNet();

private:
    using NotesController::NotesController;
};

// The regular-expression reference.
class RegexRefController : public NotesController
{
    Q_OBJECT
public:
    static RegexRefController &shared();
    static void showNotes();

    QString windowTitleText() const override;
    QString windowAutoSaveName() const override;
    QString htmlFileName() const override;

private:
    using NotesController::NotesController;
};

// The help: "index.html" of the resource folder "Vermilox 7 Help".
class HelpDisplay : public NotesController
{
    Q_OBJECT
public:
    inline static const QString HelpFolder = QStringLiteral("Vermilox 7 Help");

    static HelpDisplay &shared();
    static void showHelp();

    QString windowTitleText() const override;
    QString windowAutoSaveName() const override;
    QString htmlFileName() const override;
    void loadPage() override;

private:
    using NotesController::NotesController;
};
