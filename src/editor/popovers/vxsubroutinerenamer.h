#pragma once

#include <QDialog>

class QLineEdit;

// A sheet asking for a sub-routine's new name: accepted with code 1, cancelled with 0.
class VXSubroutineRenamer : public QDialog
{
    Q_OBJECT
public:
    explicit VXSubroutineRenamer(QWidget *parent = nullptr);

    QString oldName() const { return m_oldName; }
    void setOldName(const QString &name);
    QString updatedName() const;
    void setUpdatedName(const QString &name);

    void accept() override { done(1); }
    void reject() override { done(0); }

private:
    QString m_oldName;
    QLineEdit *m_field = nullptr;
};
