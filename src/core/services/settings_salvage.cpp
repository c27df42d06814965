#include "services/settings_salvage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace hl::settings_salvage {

namespace {

// Only our own settings file is worth the repeated parsing below; it is a
// few kilobytes.
constexpr qsizetype kMaxSalvageBytes = 64 * 1024;
constexpr int kMaxAttempts = 1000;

std::optional<Json> objectOf(const QByteArray& text)
{
    Json value = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

// Whole numbers end in a digit; a cut elsewhere in one never reads.
bool mayEndACutNumber(char c)
{
    return c >= '0' && c <= '9';
}

QByteArray readAll(const QString& path, qint64 maxBytes, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly) && file.size() <= maxBytes;
    if (!*ok)
        return {};
    QByteArray bytes = file.read(maxBytes + 1);
    *ok = bytes.size() <= maxBytes && file.error() == QFile::NoError;
    return bytes;
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 64 * 1024;
    while (!first.atEnd()) {
        const QByteArray left = first.read(kChunk);
        if (left.isEmpty() || left != second.read(kChunk))
            return false;
    }
    return second.atEnd();
}

} // namespace

QString keptFilePattern()
{
    return QStringLiteral("settings.damaged-*.json");
}

Json salvageMembers(const QByteArray& text)
{
    if (text.size() > kMaxSalvageBytes)
        return Json::object();
    // Cut off after a complete value: close the object there. A number at the
    // very end may have lost digits, so that member waits for the commas below.
    const QByteArray trimmed = text.trimmed();
    if (!trimmed.isEmpty() && !mayEndACutNumber(trimmed.back()))
        if (std::optional<Json> closed = objectOf(trimmed + '}'))
            return std::move(*closed);
    // Otherwise the longest prefix that ends at a member boundary and reads
    // as an object: before a comma (the object closed there), or at a closing
    // brace (trailing garbage dropped). A cut inside a text never reads.
    int attempts = 0;
    for (qsizetype i = text.size() - 1; i > 0 && attempts < kMaxAttempts; --i) {
        const char c = text.at(i);
        std::optional<Json> prefix;
        if (c == ',') {
            ++attempts;
            prefix = objectOf(text.left(i) + '}');
        } else if (c == '}') {
            ++attempts;
            prefix = objectOf(text.left(i + 1));
        }
        if (prefix)
            return std::move(*prefix);
    }
    return Json::object();
}

std::optional<QString> keepDamagedFile(const QString& path, const QDateTime& now)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    // The same damage seen again (nothing was saved since): one copy is enough.
    const QStringList earlier = folder.entryList({keptFilePattern()}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString& name : earlier)
        if (sameBytes(path, folder.filePath(name)))
            return folder.filePath(name);

    const QString stem = QStringLiteral("settings.damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = folder.filePath(stem + QStringLiteral(".json"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder.filePath(stem + QStringLiteral("-%1.json").arg(n));
    if (QFile::copy(path, target))
        return target;
    QFile::remove(target);
    if (QFile::rename(path, target))
        return target;
    return std::nullopt;
}

SettingsFileRead readSettingsFile(const QString& path, const QDateTime& now, qint64 maxBytes)
{
    SettingsFileRead out;
    const QFileInfo info(path);
    // A folder or other odd entry in the file's place is not a file to keep.
    if (!info.exists() || !info.isFile())
        return out;
    bool readable = false;
    const QByteArray bytes = readAll(path, maxBytes, &readable);
    if (readable) {
        Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (!value.is_discarded() && value.is_object()) {
            out.map = std::move(value);
            return out;
        }
        out.map = salvageMembers(bytes);
    }
    out.damaged = true;
    out.keptAs = keepDamagedFile(path, now).value_or(QString());
    return out;
}

} // namespace hl::settings_salvage
