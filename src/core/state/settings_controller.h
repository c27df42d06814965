#pragma once

#include "models/app_notice.h"
#include "models/app_settings.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace hl {

class SettingsStore;

// Holds the current settings for the whole app, stores every change and tells
// the rest of the app about it: listeners through changed(), the engine side
// through the one apply hook.
class SettingsController : public QObject {
    Q_OBJECT
public:
    using ApplyHook = std::function<QCoro::Task<void>(AppSettings previous, AppSettings next)>;

    SettingsController(SettingsStore& store, AppSettings settings, QObject* parent = nullptr);

    const AppSettings& settings() const { return m_settings; }
    const AppSettings& effective() const { return m_settings; }
    SettingsStore& store() const { return m_store; }

    // Makes the settings current and notifies, saves them, then runs the hook.
    // A failed save still applies the settings (the engine must not silently
    // keep the old ones) and posts an error notice.
    QCoro::Task<void> update(AppSettings next);

    void setOnApplied(ApplyHook hook) { m_onApplied = std::move(hook); }

    // What start-up found that the user must know (a damaged settings file
    // kept aside, a keyring that cannot be reached) happened before any
    // screen listened. The root calls this once its screens are up; it posts
    // those findings as one notice, once. A keyring lost later is told at once.
    void postStartNotices();

    // True while secrets cannot be kept past this run.
    bool secretsAreSessionOnly() const;

signals:
    void changed();
    void notice(const hl::AppNotice& notice);

private:
    QString keyringNotice() const;
    QString damagedFileNotice() const;

    SettingsStore& m_store;
    AppSettings m_settings;
    ApplyHook m_onApplied;
    bool m_startNoticesPosted = false;
};

} // namespace hl
