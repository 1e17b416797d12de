/*
 * Builds a small form over one cleaner and keeps the two in step. setRepresentedObject() copies
 * the cleaner's values into the fields, and the connections made in the constructor carry edits
 * back through the cleaner's setters. Both directions share m_cleaner and m_loading, the flag that
 * tells filling the form from typing in it.
 */
#include "src/editor/popovers/propertiespopover.h"

#include "platform/core/stringstable.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace
{

QString text(const char *key)
{
    return vx::localized(QString::fromUtf8(key), QStringLiteral("CleanerEditor"));
}

} // namespace

PropertiesPopover::PropertiesPopover(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CCPropertiesView"));
    auto *form = new QFormLayout(this);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("nameField"));
    m_author = new QLineEdit;
    m_author->setObjectName(QStringLiteral("authorField"));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(90);
    m_version = new QLineEdit;
    m_version->setObjectName(QStringLiteral("versionField"));
    form->addRow(text("Name:"), m_name);
    form->addRow(text("Author:"), m_author);
    form->addRow(text("Description:"), m_description);
    form->addRow(text("Version:"), m_version);
    resize(360, 220);

    // The name is committed when editing ends, not per keystroke, so half-typed names stay out of
    // the cleaner. editingFinished also comes when the field merely loses focus, hence the
    // comparison.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (m_cleaner && !m_loading && m_cleaner->name() != m_name->text())
            m_cleaner->setName(m_name->text());
    });
    connect(m_author, &QLineEdit::textEdited, this, [this](const QString &value) {
        if (m_cleaner && !m_loading)
            m_cleaner->setAuthor(value);
    });
    // QPlainTextEdit has no signal for user edits alone: textChanged also comes from
    // setPlainText(), so m_loading matters most here.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_cleaner && !m_loading)
            m_cleaner->setUserDescription(m_description->toPlainText());
    });
    connect(m_version, &QLineEdit::textEdited, this, [this](const QString &value) {
        if (m_cleaner && !m_loading)
            m_cleaner->setUserVersion(value);
    });
    // There is nothing to edit until setRepresentedObject() supplies a cleaner.
    setEnabled(false);
}

void PropertiesPopover::setRepresentedObject(const VXCleanerPtr &cleaner)
{
    m_cleaner = cleaner;
    // Without the flag, filling the description would write it straight back into the cleaner as
    // if the user had edited it.
    m_loading = true;
    m_name->setText(cleaner ? cleaner->name() : QString());
    m_author->setText(cleaner ? cleaner->author() : QString());
    m_description->setPlainText(cleaner ? cleaner->userDescription() : QString());
    m_version->setText(cleaner ? cleaner->userVersion() : QString());
    m_loading = false;
    setEnabled(cleaner != nullptr);
}
