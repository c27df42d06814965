#pragma once

#include <QString>

#include <exception>

namespace hl {

// A failure answered to the app as a platform error with a readable message.
class EngineError : public std::exception {
public:
    EngineError(QString code, QString message)
        : m_code(std::move(code)), m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_code;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace hl
