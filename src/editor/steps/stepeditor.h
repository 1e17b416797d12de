#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QWidget;
class StepBox;

// Base of the step editors: the panel of controls that edits one step. The controls are bound
// straight to the step's parameter dictionary: a change in a control writes the value under its
// key into the step, and a change of the step's parameters refreshes the controls. The editor
// keeps no value of its own; the box that wraps it marks the cleaner changed.
//
// The panel is built when first asked for. "action-missing" is the panel of a step the
// catalogue cannot edit; any other interface name builds a form from the parameter
// descriptions of the step's catalogue entry ("parameter_info": key, label, kind and the kind's
// options), one row a parameter.
class StepEditor : public QObject
{
    Q_OBJECT
public:
    explicit StepEditor(const QString &nibName = QString(), QObject *parent = nullptr);
    ~StepEditor() override;

    const QString &nibName() const { return m_nibName; }
    // The catalogue entry the form is built from; set by the factory before the view loads.
    void setEntry(const QVariantMap &entry) { m_entry = entry; }
    const QVariantMap &entry() const { return m_entry; }

    QWidget *view();
    bool isViewLoaded() const { return m_view != nullptr; }

    StepBox *delegate() const { return m_delegate; }
    void setDelegate(StepBox *box) { m_delegate = box; }

    // The step's parameter dictionary, and the one way an editor changes the step.
    QVariantMap parameters() const;
    void setParameter(const QString &key, const QVariant &value);

    virtual QString calculateTitle(const QString &identifier) const;

    static QStringList fontArray();
    static QStringList fontFamilyArray();
    static QStringList clArray();
    // {"token", "name"} for every cleaner a step may apply.
    static QVariantList cleanerArray();
    // The ".workflow" files under the "Workflows" folder, relative to it.
    static QStringList workflowList();
    QStringList subroutineList() const;

    void updatedSubroutineList() { emit subroutineListChanged(); }
    void updatedLibrary() { emit libraryChanged(); }

    // Plain clears bold and italic.
    void clearFontTraits();
    // Opens the chosen workflow with the desktop's default application. Only a regular file
    // inside the "Workflows" folder is opened; any other name beeps. Answers whether it opened.
    bool editCurrentWorkflow();

signals:
    void subroutineListChanged();
    void libraryChanged();

protected:
    // Builds the panel; called once.
    virtual QWidget *loadView();
    // Connects controls and parameters once the panel exists.
    virtual void awakeFromNib();

    // Binding: `refresh` shows the key's value in its control; called now and after every
    // change of the step's parameters.
    void bind(const QString &key, std::function<void(const QVariant &)> refresh);
    void refreshBindings();

    // The form of the entry's parameter descriptions, leaving out the keys a tailored editor
    // shows its own way.
    QWidget *buildForm(const QStringList &skipKeys = {});

private:
    QWidget *buildMissingView();
    QWidget *makeControl(const QVariantMap &info, QWidget *parent);
    // One per kind of parameter: the control of the key, bound to the step's value.
    using ControlFactory
        = QWidget *(StepEditor::*)(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeTextControl(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeMultilineControl(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeIntegerControl(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeBoolControl(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeChoiceControl(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeFlagsControl(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeColourControl(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeNameListControl(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeCleanerControl(const QString &key, const QVariantMap &info, QWidget *parent);
    QWidget *makeTableControl(const QString &key, const QVariantMap &info, QWidget *parent);

    QString m_nibName;
    QVariantMap m_entry;
    QPointer<QWidget> m_view;
    StepBox *m_delegate = nullptr;
    QList<QPair<QString, std::function<void(const QVariant &)>>> m_bindings;
    bool m_refreshing = false;
};

// Editor of the steps that apply another cleaner: once one is chosen, the title names it.
class ApplyCleanerStepEditor : public StepEditor
{
    Q_OBJECT
public:
    // The title follows a renamed cleaner.
    explicit ApplyCleanerStepEditor(const QString &nibName = QString(), QObject *parent = nullptr);
    virtual QString altTitleParameterKey() const { return QStringLiteral("cleaner_name"); }
    QString calculateTitle(const QString &identifier) const override;

protected:
    // The display name of the chosen value.
    virtual QString displayNameForValue(const QString &value) const;
};

// Editor of the step that calls a sub-routine of the cleaner.
class ApplySubroutineStepEditor : public ApplyCleanerStepEditor
{
    Q_OBJECT
public:
    using ApplyCleanerStepEditor::ApplyCleanerStepEditor;
    QString altTitleParameterKey() const override { return QStringLiteral("subroutine_name"); }

protected:
    QString displayNameForValue(const QString &value) const override { return value; }
};
