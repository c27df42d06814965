#pragma once

#include "open_choices.h"

#include <QString>
#include <QStringList>

namespace hl {

// What the program was asked to do by its command line.
struct CommandLine {
    enum class Action {
        // Start, or hand the arguments over to the running instance.
        run,
        // Print text on stdout and leave with status 0.
        showText,
        // Print text on stderr and leave with kExitArgumentsRefused.
        fail,
    };

    Action action = Action::run;
    // The help or version text, or why the command line was refused.
    QString text;
    // Start with the window in the tray (or minimized); a launch that hands
    // over leaves the running window as it is.
    bool minimized = false;
    OpenChoices choices;
    // The .torrent files and magnet links, as given.
    QStringList openArguments;
};

// "Harborline 1.0".
QString versionText();

// Whether the arguments ask for help or the version, which need no display:
// the program then reads them without starting its windowing system.
bool asksOnlyForText(const QStringList& arguments);

// Whether the arguments may hold the windowing system's own options
// ("-platform xcb", "-style fusion": one dash and a long name), which only
// the GUI application takes out. Without them the command line can be
// checked before any display is needed.
bool mayHoldWindowOptions(const QStringList& arguments);

// Reads the program's arguments (the first is the program itself). Anything
// after "--" is a file or link, even when it looks like an option.
CommandLine parseCommandLine(const QStringList& arguments);

} // namespace hl
