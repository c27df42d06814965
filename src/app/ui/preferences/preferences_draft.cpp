/*
 * Keeps the dialog's working copy of the settings, plus a separate text buffer for each free-text
 * editor. Controls other than text editors go through set() or change(), which emit changed();
 * editors write through setText(), which stays silent. The buffers are seeded from the settings
 * once, at construction, and only collected() merges them back. Until then the settings' own
 * copies of those twelve fields keep their starting values.
 */
#include "app/ui/preferences/preferences_draft.h"

namespace hl {

namespace {

// Turns an editor into its index in m_texts; the enum's twelve entries must stay in step with
// kEditorCount.
constexpr std::size_t slot(PreferencesDraft::Editor editor)
{
    return static_cast<std::size_t>(editor);
}

} // namespace

PreferencesDraft::PreferencesDraft(AppSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
    m_texts[slot(Editor::savePath)] = m_settings.defaultSavePath;
    m_texts[slot(Editor::movePath)] = m_settings.moveCompletedPath;
    m_texts[slot(Editor::proxyHost)] = m_settings.proxyHost;
    m_texts[slot(Editor::proxyUser)] = m_settings.proxyUser;
    m_texts[slot(Editor::proxyPass)] = m_settings.proxyPass;
    m_texts[slot(Editor::siteProxyHost)] = m_settings.siteProxyHost;
    m_texts[slot(Editor::siteProxyUser)] = m_settings.siteProxyUser;
    m_texts[slot(Editor::siteProxyPass)] = m_settings.siteProxyPass;
    m_texts[slot(Editor::siteDns)] = m_settings.siteDnsServer;
    m_texts[slot(Editor::rpcAddress)] = m_settings.rpcAddress;
    m_texts[slot(Editor::rpcUser)] = m_settings.rpcUsername;
    m_texts[slot(Editor::rpcPass)] = m_settings.rpcPassword;
}

void PreferencesDraft::set(AppSettings settings)
{
    // Emits even when the new settings equal the old ones.
    m_settings = std::move(settings);
    emit changed();
}

void PreferencesDraft::change(const std::function<void(AppSettings&)>& change)
{
    set(m_settings.copyWith(change));
}

QString PreferencesDraft::text(Editor editor) const
{
    return m_texts[slot(editor)];
}

void PreferencesDraft::setText(Editor editor, const QString& text)
{
    m_texts[slot(editor)] = text;
}

// Builds from the working settings, with each text field overwritten from its buffer. For example,
// a typed save path "  /data/dl " comes out as "/data/dl", while a password " pw " keeps its
// spaces.
AppSettings PreferencesDraft::collected() const
{
    const auto& t = m_texts;
    return m_settings.copyWith([&t](AppSettings& s) {
        s.defaultSavePath = t[slot(Editor::savePath)].trimmed();
        s.moveCompletedPath = t[slot(Editor::movePath)].trimmed();
        s.proxyHost = t[slot(Editor::proxyHost)].trimmed();
        s.proxyUser = t[slot(Editor::proxyUser)];
        s.proxyPass = t[slot(Editor::proxyPass)];
        s.siteProxyHost = t[slot(Editor::siteProxyHost)].trimmed();
        s.siteProxyUser = t[slot(Editor::siteProxyUser)];
        s.siteProxyPass = t[slot(Editor::siteProxyPass)];
        s.siteDnsServer = t[slot(Editor::siteDns)].trimmed();
        s.rpcAddress = t[slot(Editor::rpcAddress)].trimmed();
        s.rpcUsername = t[slot(Editor::rpcUser)];
        s.rpcPassword = t[slot(Editor::rpcPass)];
    });
}

} // namespace hl
