/*
 * Keeps the app's current settings and applies each change in a fixed order: listeners first, then
 * the store, then the apply hook. Start-up findings are held back until postStartNotices, which
 * posts them once as one notice. After that, a keyring that becomes unavailable is reported at
 * once.
 */
#include "state/settings_controller.h"

#include "services/settings_store.h"

#include <QDir>

namespace hl {

SettingsController::SettingsController(SettingsStore& store, AppSettings settings, QObject* parent)
    : QObject(parent), m_store(store), m_settings(std::move(settings))
{
    // Until the start notices are out, they ask the store's state instead.
    connect(&store.credentials(), &CredentialStore::unavailable, this, [this] {
        // Before the start notices are out, a keyring loss is dropped here, because
        // postStartNotices asks secretsAreSessionOnly and reports it then; reporting both ways
        // would show it twice.
        if (m_startNoticesPosted)
            emit notice(AppNotice{keyringNotice(), true});
    });
}

bool SettingsController::secretsAreSessionOnly() const
{
    return !m_store.credentials().isAvailable();
}

QString SettingsController::keyringNotice() const
{
    return tr("The system keyring is not available: passwords are kept for this session only.");
}

QString SettingsController::damagedFileNotice() const
{
    const std::optional<SettingsDamage>& damage = m_store.settingsDamage();
    if (!damage)
        return {};
    // With no kept copy path, the shorter message is used.
    if (damage->keptAs.isEmpty())
        return tr("The settings file was damaged: settings that could not be read were reset to their defaults.");
    return tr("The settings file was damaged: settings that could not be read were reset to their defaults. "
              "The damaged file was kept as %1.")
        .arg(QDir::toNativeSeparators(damage->keptAs));
}

void SettingsController::postStartNotices()
{
    if (m_startNoticesPosted)
        return;
    m_startNoticesPosted = true;
    // One message: a newer notice would replace an older one on screen.
    QStringList messages;
    // The damage text comes before the keyring text, joined by a newline.
    if (const QString damaged = damagedFileNotice(); !damaged.isEmpty())
        messages.append(damaged);
    if (secretsAreSessionOnly())
        messages.append(keyringNotice());
    if (!messages.isEmpty())
        emit notice(AppNotice{messages.join(QLatin1Char('\n')), true});
}

QCoro::Task<void> SettingsController::update(AppSettings next)
{
    // The old settings are kept so the hook can compare them with the new ones.
    AppSettings previous = m_settings;
    m_settings = next;
    // Listeners see the new settings before the save is tried, so they still hold if the save
    // fails.
    emit changed();
    try {
        co_await m_store.saveSettings(next);
    } catch (const std::exception& e) {
        emit notice(AppNotice{tr("Settings could not be saved: %1").arg(QString::fromUtf8(e.what())), true});
    }
    // Without a hook set, update ends after the save.
    if (m_onApplied)
        co_await m_onApplied(std::move(previous), std::move(next));
}

} // namespace hl
