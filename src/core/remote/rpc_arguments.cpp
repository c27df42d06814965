/*
 * Typed readers for an RPC request's arguments object. Every reader starts with valueOf, so a
 * non-object argument value, a missing key or a null gives nullopt. Each reader then checks the
 * kind and throws an RpcError that names the key. wholeNumber decides which numbers count as
 * integers for the bool, integer and index-list readers. checkedFolder vets folder paths
 * separately.
 */
#include "remote/rpc_arguments.h"

#include "utils/json_values.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cmath>

namespace hl::rpc {

namespace {

// [[noreturn]] lets the readers end on this call without a return statement.
[[noreturn]] void wrongKind(const char* key)
{
    throw RpcError(QCoreApplication::translate("TransmissionRpc", "The argument \"%1\" has the wrong type.")
                       .arg(QString::fromUtf8(key)));
}

const Json* valueOf(const Json& arguments, const char* key)
{
    if (!arguments.is_object())
        return nullptr;
    const auto it = arguments.find(key);
    if (it == arguments.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::int64_t> wholeNumber(const Json& value)
{
    // Integers pass as they are. A real passes only if it is finite and has no fraction, e.g. 3.0
    // gives 3, while 3.5 or NaN give nothing.
    if (value.is_number_integer() || value.is_number_unsigned())
        return json_values::integer(value);
    if (value.is_number_float()) {
        const double real = value.get<double>();
        if (std::isfinite(real) && std::trunc(real) == real)
            return json_values::integer(value);
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> optionalBool(const Json& arguments, const char* key)
{
    const Json* value = valueOf(arguments, key);
    if (value == nullptr)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    // A whole number counts only when it is 0 or 1, e.g. 1.0 gives true and 2 throws.
    if (const std::optional<std::int64_t> number = wholeNumber(*value); number && (*number == 0 || *number == 1))
        return *number == 1;
    wrongKind(key);
}

std::optional<std::int64_t> optionalInteger(const Json& arguments, const char* key)
{
    const Json* value = valueOf(arguments, key);
    if (value == nullptr)
        return std::nullopt;
    if (const std::optional<std::int64_t> number = wholeNumber(*value))
        return number;
    wrongKind(key);
}

std::optional<double> optionalNumber(const Json& arguments, const char* key)
{
    const Json* value = valueOf(arguments, key);
    if (value == nullptr)
        return std::nullopt;
    // The numbers accepted are those json_values::real returns a value for; anything else throws.
    if (const std::optional<double> number = json_values::real(*value))
        return number;
    wrongKind(key);
}

std::optional<QString> optionalString(const Json& arguments, const char* key)
{
    const Json* value = valueOf(arguments, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<QList<std::int64_t>> optionalIndexList(const Json& arguments, const char* key)
{
    const Json* value = valueOf(arguments, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_array())
        wrongKind(key);
    QList<std::int64_t> out;
    out.reserve(static_cast<qsizetype>(value->size()));
    for (const Json& item : *value) {
        const std::optional<std::int64_t> number = wholeNumber(item);
        // One bad element rejects the whole list: [0, 2.0, 5] gives {0, 2, 5}, and [1, -1] throws.
        if (!number || *number < 0)
            wrongKind(key);
        out.append(*number);
    }
    return out;
}

std::optional<QList<QString>> optionalStringList(const Json& arguments, const char* key)
{
    const Json* value = valueOf(arguments, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_array())
        wrongKind(key);
    QList<QString> out;
    out.reserve(static_cast<qsizetype>(value->size()));
    for (const Json& item : *value) {
        if (!item.is_string())
            wrongKind(key);
        out.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return out;
}

QString checkedFolder(const QString& path, const char* key)
{
    // Parts are split on '/', so "/data/../etc" is refused while "/data/x" passes. A leading '/'
    // is also required, so "C:/x" is refused even where isAbsolutePath accepts it.
    const QStringList parts = path.split(QLatin1Char('/'));
    const bool dotted = parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral("."));
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !path.startsWith(QLatin1Char('/')) || dotted
        || path.contains(QChar(0))) {
        throw RpcError(
            QCoreApplication::translate("TransmissionRpc",
                                        "The argument \"%1\" must be an absolute folder path without \"..\" parts.")
                .arg(QString::fromUtf8(key)));
    }
    return path;
}

} // namespace hl::rpc
