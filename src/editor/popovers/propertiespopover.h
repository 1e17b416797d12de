#pragma once

#include "model/vxcleaner.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// The edited cleaner's properties (name, author, description, version), written into the
// cleaner as the user edits them.
class PropertiesPopover : public QWidget
{
    Q_OBJECT
public:
    explicit PropertiesPopover(QWidget *parent = nullptr);

    const VXCleanerPtr &representedObject() const { return m_cleaner; }
    void setRepresentedObject(const VXCleanerPtr &cleaner);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *authorField() const { return m_author; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QLineEdit *versionField() const { return m_version; }

private:
    VXCleanerPtr m_cleaner;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_author = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_version = nullptr;
    bool m_loading = false;
};
