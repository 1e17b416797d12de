#pragma once

#include <QMainWindow>

class AppController;
class QLabel;

// The application's own small window, shown while no document window is: the application's
// icon and name, what it can be handed, and a way to open files. Files dropped on it are
// opened as if the desktop had handed them to the application.
class AppMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit AppMainWindow(AppController &controller, QWidget *parent = nullptr);

    void setIcon(const QIcon &icon);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    AppController &m_controller;
    QLabel *m_icon;
};
