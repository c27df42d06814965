#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

namespace hl {

// A URL fit for an error text or a log line: its scheme, host, port and
// path, without the query (where API keys and passkeys travel), the user
// name and password, or the fragment. An address that does not parse gives
// a placeholder rather than its raw text.
QString redactedUrl(const QUrl& url);

// `text` with every spelling of `url` replaced by its redacted form, and every
// occurrence of `secret` (when non-empty) masked. For messages that come from
// elsewhere, such as the network layer or a server, and may quote either.
QString scrubbedText(QString text, const QUrl& url, QStringView secret = {});

} // namespace hl
