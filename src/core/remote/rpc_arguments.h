#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <optional>

namespace hl::rpc {

using Json = nlohmann::ordered_json;

// A request that cannot be carried out; its text becomes the reply's result.
class RpcError : public std::exception {
public:
    explicit RpcError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Readers of a request's arguments. Absent or null gives nothing; a value of
// the wrong kind throws RpcError naming the key.

// true/false, or the 0/1 that older clients send.
std::optional<bool> optionalBool(const Json& arguments, const char* key);
// A whole number (a real with no fraction counts).
std::optional<std::int64_t> optionalInteger(const Json& arguments, const char* key);
std::optional<double> optionalNumber(const Json& arguments, const char* key);
std::optional<QString> optionalString(const Json& arguments, const char* key);
// A list of non-negative whole numbers, such as file indices.
std::optional<QList<std::int64_t>> optionalIndexList(const Json& arguments, const char* key);
std::optional<QList<QString>> optionalStringList(const Json& arguments, const char* key);

// The text unchanged when it names an absolute folder on this computer with
// no "." or ".." parts; throws RpcError otherwise.
QString checkedFolder(const QString& path, const char* key);

} // namespace hl::rpc
