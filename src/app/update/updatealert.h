#pragma once

#include <QWidget>

struct UpdateItem;
class QLabel;
class QPushButton;
class QTextBrowser;

// The announcement of a newer version: what is new (the release notes of the feed) and how to
// get it. The suite is updated by the system's package manager, or by downloading the new copy
// from the product page; the button opens that page in the browser.
class UpdateAlert : public QWidget
{
    Q_OBJECT
public:
    UpdateAlert(const UpdateItem &item, const QString &currentVersion, QWidget *parent = nullptr);

    QString headline() const;
    QString explanation() const;
    QString releaseNotes() const;

private:
    QLabel *m_headline;
    QLabel *m_explanation;
    QTextBrowser *m_releaseNotes;
};
