#include "app_delegate.h"

#include "argument_refusals.h"
#include "main_window.h"
#include "single_instance.h"

namespace hl {

AppDelegate::AppDelegate(MainWindow& window, QObject* parent) : QObject(parent), m_window(window) {}

void AppDelegate::attach(InstanceServer& server)
{
    connect(&server, &InstanceServer::activated, this, &AppDelegate::takeHandover);
}

QList<RefusedArgument> AppDelegate::openArguments(const ParsedOpenArguments& parsed)
{
    return open(parsed.accepted, parsed.refused, parsed.refused.size());
}

void AppDelegate::takeHandover(const instance_message::Handover& handover)
{
    // The other launch made its paths absolute; a relative one means nothing here.
    const ParsedOpenArguments checked = parseOpenArguments(handover.arguments, QString());
    open(checked.accepted, handover.refused + checked.refused, handover.refusedCount + checked.refused.size());
    reopen();
}

void AppDelegate::reopen()
{
    m_window.showAndRaise();
}

QList<RefusedArgument> AppDelegate::open(const QList<OpenArgument>& accepted, QList<RefusedArgument> refused,
                                         qsizetype refusedCount)
{
    const QList<OpenArgument> dropped = m_openRequests.submit(accepted);
    for (const OpenArgument& argument : dropped)
        refused.append(RefusedArgument{RefusalReason::tooMany, shownArgument(argument.text)});
    refusedCount += dropped.size();
    if (!refused.isEmpty())
        m_openRequests.notify(refusalNotice(refused, refusedCount));
    return refused;
}

} // namespace hl
