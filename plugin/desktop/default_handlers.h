#pragma once

#include "engine/engine_models.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace hl::desktop {

inline constexpr QLatin1StringView appDesktopId{"harborline.desktop"};

// The MIME type behind a handler kind ("magnet" or "torrent"); "" otherwise.
QString mimeTypeForKind(const QString& kind);

// The xdg-mime program found on PATH, or "" when it is not installed.
QString xdgMimeProgram();

// Asks xdg-mime for the defaults of magnet links and .torrent files. Without
// xdg-mime, or when a query fails, that kind reads as "no default".
void queryDefaultHandlers(QObject* context, int timeoutMs, std::function<void(const DefaultHandlers&)> done);

// Makes this application the default for the MIME type; reports the failure
// text, or nothing on success.
void makeDefaultHandler(QObject* context, const QString& mimeType, int timeoutMs,
                        std::function<void(std::optional<QString> failure)> done);

} // namespace hl::desktop
