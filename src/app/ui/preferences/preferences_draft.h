#pragma once

#include "models/app_settings.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace hl {

// The preferences dialog's working copy: the settings as edited so far and
// the texts of its nine text editors. Nothing here reaches the app until the
// dialog hands collected() to the settings controller.
class PreferencesDraft : public QObject {
    Q_OBJECT
public:
    // The settings edited as free text, each by its own editor.
    enum class Editor {
        savePath,
        movePath,
        proxyHost,
        proxyUser,
        proxyPass,
        siteProxyHost,
        siteProxyUser,
        siteProxyPass,
        siteDns,
        rpcAddress,
        rpcUser,
        rpcPass,
    };
    static constexpr int kEditorCount = 12;

    explicit PreferencesDraft(AppSettings settings, QObject* parent = nullptr);

    const AppSettings& settings() const { return m_settings; }
    // Replaces the working copy and tells the shown page.
    void set(AppSettings settings);
    // set() with the working copy changed by `change`.
    void change(const std::function<void(AppSettings&)>& change);

    QString text(Editor editor) const;
    // Editor texts are read when collecting; typing does not notify.
    void setText(Editor editor, const QString& text);

    // The working copy with the editors' texts put in: paths, host names and
    // the DNS server trimmed, user names and passwords exactly as typed.
    AppSettings collected() const;

signals:
    void changed();

private:
    AppSettings m_settings;
    std::array<QString, kEditorCount> m_texts;
};

} // namespace hl
