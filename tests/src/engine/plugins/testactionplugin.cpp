// Two plug-in classes for the tests: "AppendPlugin" appends its step's "suffix" parameter and
// counts its runs in the parameter "runs"; "UppercasePlugin" upper-cases the text. Both leave
// a mark instead when the engine did not hand them their manager first.

#include "src/engine/plugins/vxactionplugin.h"

#include <cstring>

namespace
{

class TestPlugin : public VXActionPlugin
{
public:
    void setEngineParent(EnginePluginManager *manager) override { m_parent = manager; }

    void performAction(vx::AttributedString &text, QVariantMap &parameters) override
    {
        if (!m_parent) {
            text.append(vx::AttributedString(QStringLiteral("[no engine parent]")));
            return;
        }
        run(text, parameters);
    }

protected:
    virtual void run(vx::AttributedString &text, QVariantMap &parameters) = 0;

private:
    EnginePluginManager *m_parent = nullptr;
};

class AppendPlugin : public TestPlugin
{
    void run(vx::AttributedString &text, QVariantMap &parameters) override
    {
        text.replaceCharacters({ text.length(), 0 }, parameters.value("suffix").toString());
        parameters.insert("runs", parameters.value("runs").toLongLong() + 1);
    }
};

class UppercasePlugin : public TestPlugin
{
    void run(vx::AttributedString &text, QVariantMap &) override
    {
        text.replaceCharacters({ 0, text.length() }, text.string().toUpper());
    }
};

} // namespace

extern "C" Q_DECL_EXPORT VXActionPlugin *VXCreateActionPlugin(const char *className)
{
    if (std::strcmp(className, "AppendPlugin") == 0)
        return new AppendPlugin;
    if (std::strcmp(className, "UppercasePlugin") == 0)
        return new UppercasePlugin;
    return nullptr;
}
