#pragma once

#include "channel/messenger.h"

#include <QString>

#include <memory>
#include <vector>

namespace hl {

class PluginRegistrar {
public:
    PluginRegistrar(QString pluginName, Messenger& messenger) : m_name(std::move(pluginName)), m_messenger(messenger) {}
    const QString& pluginName() const { return m_name; }
    Messenger& messenger() const { return m_messenger; }

private:
    QString m_name;
    Messenger& m_messenger;
};

// A native plug-in: installs its channel handlers when registered.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void registerWith(const PluginRegistrar& registrar) = 0;
};

// Holds the plug-ins the runner registers, for the life of the process.
class PluginRegistry {
public:
    explicit PluginRegistry(Messenger& messenger = Messenger::instance()) : m_messenger(messenger) {}
    ~PluginRegistry();

    void registerPlugin(const QString& className, std::unique_ptr<Plugin> plugin);
    bool has(const QString& className) const;
    Messenger& messenger() const { return m_messenger; }

private:
    Messenger& m_messenger;
    std::vector<std::pair<QString, std::unique_ptr<Plugin>>> m_plugins;
};

} // namespace hl
