/*
 * Lets the user view and change two fonts, one for plain and one for rich documents, and keeps the
 * choice in the application's settings. The constructor builds a grid of labels and buttons, then
 * loads the stored fonts. A button click records which of the two fonts is being edited, asks the
 * font chooser for a new one and, unless cancelled, passes it on to be kept, shown and written out
 * at once. The two font members are the shared state that both the labels and the settings are
 * filled from.
 */
#include "src/documents/window/vxprefsnewdocscontroller.h"

#include "src/documents/document/document.h"
#include "src/documents/document/documentdefaults.h"

#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"

#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

VXPrefsNewDocsController::VXPrefsNewDocsController(QWidget *parent)
    : QWidget(parent)
    , m_plainFont(QStringLiteral("Monaco"), 12)
    , m_richFont(QStringLiteral("Helvetica"), 12)
    , m_plainFontField(new QLabel(this))
    , m_richFontField(new QLabel(this))
    , m_fontChooser([](const QFont &current, QWidget *parent) -> std::optional<QFont> {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current, parent);
        // On cancel getFont returns a font as well, so only the flag tells a cancel from choosing
        // the same font again.
        return ok ? std::optional<QFont>(font) : std::nullopt;
    })
{
    setObjectName(QStringLiteral("VXPrefsNewDocsController"));
    m_plainFontField->setObjectName(QStringLiteral("plainFontField"));
    m_richFontField->setObjectName(QStringLiteral("richFontField"));
    auto *plainButton = new QPushButton(vx::localized(QStringLiteral("Change...")), this);
    plainButton->setObjectName(QStringLiteral("setPlainFont"));
    auto *richButton = new QPushButton(vx::localized(QStringLiteral("Change...")), this);
    richButton->setObjectName(QStringLiteral("setRichFont"));
    connect(
        plainButton, &QPushButton::clicked, this, &VXPrefsNewDocsController::setPlainFontClicked);
    connect(richButton, &QPushButton::clicked, this, &VXPrefsNewDocsController::setRichFontClicked);

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(vx::localized(QStringLiteral("Plain text font:")), this), 0, 0);
    layout->addWidget(m_plainFontField, 0, 1);
    layout->addWidget(plainButton, 0, 2);
    layout->addWidget(new QLabel(vx::localized(QStringLiteral("Rich text font:")), this), 1, 0);
    layout->addWidget(m_richFontField, 1, 1);
    layout->addWidget(richButton, 1, 2);
    layout->setColumnStretch(1, 1);

    // Replaces the initial fonts with the stored ones; the labels must exist by now because this
    // also fills them.
    readPreferences();
}

void VXPrefsNewDocsController::readPreferences()
{
    m_plainFont = Document::plainFont();
    m_richFont = Document::richFont();
    updateFontDisplay();
}

void VXPrefsNewDocsController::setDocumentFont(bool rich)
{
    // Must be set before changeFont runs, which reads it to pick its target. It stays set after a
    // cancel.
    m_setRichFont = rich;
    if (std::optional<QFont> chosen = m_fontChooser(rich ? m_richFont : m_plainFont, this))
        changeFont(*chosen);
}

void VXPrefsNewDocsController::changeFont(const QFont &font)
{
    (m_setRichFont ? m_richFont : m_plainFont) = font;
    updateFontDisplay();
    updatePreferences();
}

void VXPrefsNewDocsController::updatePreferences()
{
    vx::UserDefaults &defaults = DocumentDefaults::defaults();
    // Both fonts are written whichever one changed, and just as family and point size, so a weight
    // or slant picked in the dialog is not stored.
    defaults.setObject(m_plainFont.family(), DocumentDefaults::PlainFontKey);
    defaults.setDouble(m_plainFont.pointSizeF(), DocumentDefaults::PlainFontSizeKey);
    defaults.setObject(m_richFont.family(), DocumentDefaults::RichFontKey);
    defaults.setDouble(m_richFont.pointSizeF(), DocumentDefaults::RichFontSizeKey);
    defaults.synchronize();
}

void VXPrefsNewDocsController::updateFontDisplay()
{
    m_plainFontField->setText(fontDescription(m_plainFont));
    m_richFontField->setText(fontDescription(m_richFont));
}

QString VXPrefsNewDocsController::fontDescription(const QFont &font)
{
    if (font.family().isEmpty())
        return {};
    // The size prints without needless decimals: 12.0 gives "12" and 10.5 gives "10.5".
    return QStringLiteral("%1 %2").arg(font.family()).arg(font.pointSizeF());
}
