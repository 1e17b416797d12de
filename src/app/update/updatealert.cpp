/*
 * Builds the window that announces a newer release: a headline, the two versions, the release
 * notes and two buttons. The constructor does all the work, filling the widgets from the feed item
 * once and keeping no copy of the item. Both buttons end by closing the window, which also deletes
 * it. The getters read back what the widgets hold.
 */
#include "src/app/update/updatealert.h"

#include "platform/core/stringstable.h"
#include "platform/dbus/workspace.h"
#include "platform/gui/htmlcodec.h"
#include "src/app/update/softwareupdater.h"
#include "widgets/windowplacement.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace
{

QString localized(const char *key)
{
    // The keys contain characters outside ASCII, such as the dash and the ellipsis below, so their
    // bytes are read as UTF-8.
    return vx::localized(QString::fromUtf8(key));
}

} // namespace

UpdateAlert::UpdateAlert(const UpdateItem &item, const QString &currentVersion, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_headline(new QLabel(this))
    , m_explanation(new QLabel(this))
    , m_releaseNotes(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("updateAlert"));
    setWindowTitle(localized("Software Update"));
    // Closing frees the window, so a holder needs a guarded pointer, like the QPointer in
    // SoftwareUpdater.
    setAttribute(Qt::WA_DeleteOnClose);

    QFont bold = m_headline->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    m_headline->setFont(bold);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setText(localized("A new version of Vermilox is available!"));

    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setWordWrap(true);
    // Both values go in through one arg call: a "%2" inside the feed's version text is then left
    // as it is, where chained calls would replace it.
    m_explanation->setText(
        localized("Vermilox %1 is now available—you have %2. Update it with your "
                  "system's package manager, or download the new copy from the "
                  "product page and replace this one.")
            .arg(item.displayVersion, currentVersion));

    m_releaseNotes->setObjectName(QStringLiteral("releaseNotesView"));
    // A clicked link opens outside the window instead of replacing the notes in this view.
    m_releaseNotes->setOpenExternalLinks(true);
    // The notes come from the update feed, from outside.
    m_releaseNotes->setHtml(vx::Html::withBoundedNesting(item.releaseNotes));
    m_releaseNotes->setMinimumSize(420, 220);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *page
        = buttons->addButton(localized("Product Page…"), QDialogButtonBox::ActionRole);
    page->setObjectName(QStringLiteral("productPageButton"));
    QPushButton *later
        = buttons->addButton(localized("Remind Me Later"), QDialogButtonBox::RejectRole);
    later->setObjectName(QStringLiteral("laterButton"));
    later->setDefault(true);
    // An item without a usable link falls back to the localized product page. The lambda copies
    // the address because the item may be gone by the time of the click.
    const QUrl link = item.link.isValid() && !item.link.isEmpty()
        ? item.link
        : QUrl(vx::localized(QStringLiteral("PRODUCTPAGE_URL"), QStringLiteral("Web")));
    connect(page, &QPushButton::clicked, this, [this, link] {
        vx::Workspace::openURL(link);
        close();
    });
    connect(later, &QPushButton::clicked, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_headline);
    layout->addWidget(m_explanation);
    auto *notesTitle = new QLabel(localized("Release Notes:"), this);
    layout->addWidget(notesTitle);
    // Only the notes have a stretch factor, so they take up the extra height when the window
    // grows.
    layout->addWidget(m_releaseNotes, 1);
    layout->addWidget(buttons);
    resize(540, 420);
    WindowPlacement::keep(this);
}

QString UpdateAlert::headline() const
{
    return m_headline->text();
}

QString UpdateAlert::explanation() const
{
    return m_explanation->text();
}

QString UpdateAlert::releaseNotes() const
{
    // Returns the text as displayed, without the markup of the feed's HTML.
    return m_releaseNotes->toPlainText();
}
