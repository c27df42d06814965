#include "channel/plugin_registry.h"

namespace hl {

PluginRegistry::~PluginRegistry()
{
    // Later plug-ins may depend on earlier ones: tear down in reverse.
    while (!m_plugins.empty())
        m_plugins.pop_back();
}

void PluginRegistry::registerPlugin(const QString& className, std::unique_ptr<Plugin> plugin)
{
    if (!plugin || has(className))
        return;
    plugin->registerWith(PluginRegistrar(className, m_messenger));
    m_plugins.emplace_back(className, std::move(plugin));
}

bool PluginRegistry::has(const QString& className) const
{
    for (const auto& [name, plugin] : m_plugins)
        if (name == className)
            return true;
    return false;
}

} // namespace hl
