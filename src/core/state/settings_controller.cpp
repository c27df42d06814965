#include "state/settings_controller.h"

#include "services/settings_store.h"

namespace hl {

SettingsController::SettingsController(SettingsStore& store, AppSettings settings, QObject* parent)
    : QObject(parent), m_store(store), m_settings(std::move(settings))
{
    connect(&store.credentials(), &CredentialStore::unavailable, this, [this] {
        emit notice(AppNotice{QStringLiteral("The system keyring is not available: passwords are kept for this session only."), true});
    });
}

QCoro::Task<void> SettingsController::update(AppSettings next)
{
    AppSettings previous = m_settings;
    m_settings = next;
    emit changed();
    try {
        co_await m_store.saveSettings(next);
    } catch (const std::exception& e) {
        emit notice(AppNotice{QStringLiteral("Settings could not be saved: %1").arg(QString::fromUtf8(e.what())), true});
    }
    if (m_onApplied)
        co_await m_onApplied(std::move(previous), std::move(next));
}

} // namespace hl
