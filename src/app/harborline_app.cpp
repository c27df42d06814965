#include "app/harborline_app.h"

#include "app/ui/demo_banner.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace hl {

HarborlineApp::HarborlineApp(AppParts parts, QWidget* parent) : QWidget(parent), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("HarborlineApp"));
    setWindowTitle(QStringLiteral("Harborline"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!m_parts.engine->isNative()) {
        m_banner = new DemoBanner(this);
        layout->addWidget(m_banner);
    }
    auto* body = new QLabel(QStringLiteral("Harborline"), this);
    body->setObjectName(QStringLiteral("homePlaceholder"));
    body->setAlignment(Qt::AlignCenter);
    layout->addWidget(body, 1);

    connect(m_parts.settings.get(), &SettingsController::changed, this, &HarborlineApp::rebuildShell);
    rebuildShell();
}

HarborlineApp::~HarborlineApp() = default;

bool HarborlineApp::isDemoBannerShown() const
{
    return m_banner != nullptr && !m_banner->isHidden();
}

void HarborlineApp::rebuildShell()
{
    applyTheme(m_parts.settings->settings().themeMode);
}

QCoro::Task<void> HarborlineApp::shutdown()
{
    if (m_shutDown)
        co_return;
    m_shutDown = true;
    try {
        if (m_parts.torrents)
            co_await m_parts.torrents->shutdown();
        else
            co_await m_parts.engine->shutdown();
    } catch (...) {
        // The exit goes ahead whatever the engine says.
    }
}

} // namespace hl
