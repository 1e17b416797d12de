#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class SidebarTabItemProtocol;

// One tab of the document sidebar: its button's image, its panel view and the controller that
// works the view. The item owns both: they go when the item goes.
class VXSidebarTabItem : public QObject
{
    Q_OBJECT
public:
    // Identifier "unknown" with the platform's "add" image.
    explicit VXSidebarTabItem(QObject *parent = nullptr);
    // Only the identifier.
    explicit VXSidebarTabItem(const QString &identifier, QObject *parent = nullptr);
    // The image, and its name as the identifier.
    VXSidebarTabItem(const QIcon &image, const QString &imageName, QObject *parent = nullptr);
    ~VXSidebarTabItem() override;

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    QIcon image() const { return m_image; }
    void setImage(const QIcon &image) { m_image = image; }
    // What the tab's button says when the pointer rests on it.
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString &text) { m_toolTip = text; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QWidget *view() const { return m_view; }
    void setView(QWidget *view) { m_view = view; }
    // The tab's controller; it must implement SidebarTabItemProtocol.
    QObject *object() const { return m_object; }
    void setObject(QObject *controller) { m_object = controller; }
    SidebarTabItemProtocol *controller() const;

    // A bundled image by name ("<name>.png" among the resources, with its "@2x" twin).
    static QIcon bundleImage(const QString &name);

private:
    QString m_identifier;
    QIcon m_image;
    QString m_toolTip;
    int m_tag = 0;
    QPointer<QWidget> m_view;
    QPointer<QObject> m_object;
};
