#pragma once

#include "src/editor/steps/stepeditor.h"

#include <memory>

class PluginStepEditor;

// The editor object of an action plug-in, as the host drives it.
class VXActionPluginEditor
{
public:
    virtual ~VXActionPluginEditor() = default;
    virtual void setEntry(const QVariantMap &entry) = 0;
    virtual void setEditorParent(PluginStepEditor *host) = 0;
    virtual bool loadNib() = 0;
    virtual QWidget *view() = 0;
};

// Hosts a plug-in's editor object inside a step box and offers it the host's services.
class PluginStepEditor : public StepEditor
{
    Q_OBJECT
public:
    explicit PluginStepEditor(QObject *parent = nullptr);
    ~PluginStepEditor() override;

    VXActionPluginEditor *innerObject() const { return m_innerObject.get(); }
    void setInnerObject(std::unique_ptr<VXActionPluginEditor> inner);
    void setPluginEntry(const QVariantMap &entry);
    void connectEditor();
    // Asks the plug-in's editor for its panel; answers whether it had one.
    bool loadNib(const QString &unused = QString());

    // Host services.
    QStringList workFlowArray() const { return workflowList(); }
    bool editWorkFlow(const QString &relativePath);
    static QString tokenToName(const QString &token);
    static QString nameToToken(const QString &name);

protected:
    QWidget *loadView() override;

private:
    std::unique_ptr<VXActionPluginEditor> m_innerObject;
    QWidget *m_pluginView = nullptr;
};

// The editor object of script plug-ins. This desktop has no interface files for them to load,
// so the panel is the form of the parameters the plug-in describes, or the missing-step panel
// when it describes none.
class JSCleanerActionPlugin : public VXActionPluginEditor
{
public:
    void setEntry(const QVariantMap &entry) override { m_entry = entry; }
    const QVariantMap &entry() const { return m_entry; }
    void setEditorParent(PluginStepEditor *host) override { m_host = host; }
    void setEngineParent(QObject *engine) { m_engine = engine; }
    bool loadNib() override;
    QWidget *view() override;
    QVariantMap parameters() const;
    // A script plug-in does no work in this process.
    bool performAction() const { return true; }

private:
    QVariantMap m_entry;
    PluginStepEditor *m_host = nullptr;
    QObject *m_engine = nullptr;
    std::unique_ptr<StepEditor> m_panel;
};
