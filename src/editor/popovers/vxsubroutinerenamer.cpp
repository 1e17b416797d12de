/*
 * Asks for a new sub-routine name in a window-modal dialog. The caller sets the old name, runs the
 * dialog and, on code 1, reads updatedName(); the text is handed over as typed, without any check
 * here.
 */
#include "src/editor/popovers/vxsubroutinerenamer.h"

#include "platform/core/stringstable.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

VXSubroutineRenamer::VXSubroutineRenamer(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SubroutineRenamer"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(vx::localized(
        QStringLiteral("New name of the subroutine:"), QStringLiteral("CleanerEditor"))));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("nameField"));
    layout->addWidget(m_field);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Both buttons go through the overridden accept() and reject(), which fix the result codes.
    connect(buttons, &QDialogButtonBox::accepted, this, &VXSubroutineRenamer::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VXSubroutineRenamer::reject);
    layout->addWidget(buttons);
}

void VXSubroutineRenamer::setOldName(const QString &name)
{
    m_oldName = name;
    // The old name is the starting text. This overwrites the field, so a name given with
    // setUpdatedName() has to be set afterwards.
    m_field->setText(name);
}

QString VXSubroutineRenamer::updatedName() const
{
    return m_field->text();
}

void VXSubroutineRenamer::setUpdatedName(const QString &name)
{
    m_field->setText(name);
}
