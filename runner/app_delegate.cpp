/*
 * Routes .torrent files and magnet links into the open-request router, from this process's own
 * arguments or from a later launch's handover. Whatever is refused or dropped becomes one error
 * notice. Both paths meet in open, which submits, marks overflow as too many and notifies;
 * takeHandover also rechecks the save folder and decides whether the window must come forward.
 */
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

QList<RefusedArgument> AppDelegate::openArguments(const ParsedOpenArguments& parsed, const OpenChoices& choices)
{
    return open(parsed.accepted, choices, parsed.refused, parsed.refused.size());
}

void AppDelegate::takeHandover(const instance_message::Handover& handover)
{
    // The other launch made its paths absolute; a relative one means nothing here.
    ParsedOpenArguments checked = parseOpenArguments(handover.arguments, QString());
    // The folder may have gone since that launch looked; torrents are never
    // saved anywhere but where the user asked.
    const std::optional<QString> savePath = handover.choices.preset.savePath;
    // An unusable save folder refuses all of the handover's torrents with one notice rather than
    // saving them elsewhere; with nothing accepted, no notice is sent here.
    if (const std::optional<QString> problem = savePath ? saveFolderProblem(*savePath) : std::nullopt;
        problem && !checked.accepted.isEmpty()) {
        m_openRequests.notify(AppNotice{
            tr("%n torrents from another launch were not opened: the save folder “%1” cannot be used (%2).", nullptr,
               static_cast<int>(checked.accepted.size()))
                .arg(shownArgument(*savePath), *problem),
            true});
        checked.accepted.clear();
    }
    // Refusals from the other launch and from this recheck are merged, and their counts are
    // summed.
    open(checked.accepted, handover.choices, handover.refused + checked.refused,
         handover.refusedCount + checked.refused.size());
    // Torrents that go through the add dialog need the window, even for a launch that asked to
    // start minimized.
    const bool waitsForWindow = !checked.accepted.isEmpty() && !handover.choices.skipDialog;
    if (!handover.minimized || waitsForWindow)
        reopen();
}

void AppDelegate::reopen()
{
    m_window.showAndRaise();
}

QList<RefusedArgument> AppDelegate::open(const QList<OpenArgument>& accepted, const OpenChoices& choices,
                                         QList<RefusedArgument> refused, qsizetype refusedCount)
{
    // submit hands back what it could not take; each such item becomes a too-many refusal and adds
    // to the count.
    const QList<OpenArgument> dropped = m_openRequests.submit(accepted, choices);
    for (const OpenArgument& argument : dropped)
        refused.append(RefusedArgument{RefusalReason::tooMany, shownArgument(argument.text)});
    refusedCount += dropped.size();
    if (!refused.isEmpty())
        m_openRequests.notify(refusalNotice(refused, refusedCount));
    return refused;
}

} // namespace hl
