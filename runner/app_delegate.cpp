#include "app_delegate.h"

#include "main_window.h"
#include "single_instance.h"

namespace hl {

AppDelegate::AppDelegate(MainWindow& window, QObject* parent) : QObject(parent), m_window(window) {}

void AppDelegate::attach(InstanceServer& server)
{
    connect(&server, &InstanceServer::activated, this, [this](const QStringList& arguments) {
        // The other launch made its paths absolute; a relative one means nothing here.
        openArguments(arguments, QString());
        reopen();
    });
}

void AppDelegate::openArguments(const QStringList& arguments, const QString& baseDir)
{
    m_openRequests.submit(parseOpenArguments(arguments, baseDir));
}

void AppDelegate::reopen()
{
    m_window.showAndRaise();
}

} // namespace hl
