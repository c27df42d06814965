/*
 * Reads the program's command line into a CommandLine: run with choices and open arguments, show
 * help or version text, or fail with a reason and a hint. asksOnlyForText and mayHoldWindowOptions
 * are cheap scans over the raw arguments that tell whether a display is needed. parseCommandLine
 * does the full parse and checks the save folder.
 */
#include "command_line.h"

#include "open_arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

namespace hl {

namespace {

const QString kMinimized = QStringLiteral("minimized");
const QString kSavePath = QStringLiteral("save-path");
const QString kPaused = QStringLiteral("paused");
const QString kSkipDialog = QStringLiteral("skip-dialog");
// Only these exact spellings count.
const QStringList kTextOptions{QStringLiteral("-h"),     QStringLiteral("--help"),    QStringLiteral("-?"),
                               QStringLiteral("--help-all"), QStringLiteral("-v"), QStringLiteral("--version")};

CommandLine failure(const QString& reason)
{
    CommandLine out;
    out.action = CommandLine::Action::fail;
    // Every failure ends with the pointer to --help.
    out.text = QCoreApplication::translate("CommandLine", "%1\nTry “harborline --help” for the options.").arg(reason);
    return out;
}

} // namespace

bool asksOnlyForText(const QStringList& arguments)
{
    // mid(1) skips the program name, and scanning stops at "--" because everything after it is a
    // file or link.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            return false;
        if (kTextOptions.contains(argument))
            return true;
    }
    return false;
}

bool mayHoldWindowOptions(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            return false;
        // Matches an argument longer than two characters with exactly one leading dash:
        // "-platform" matches, while "-h" and "--paused" do not.
        if (argument.size() > 2 && argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QLatin1String("--")))
            return true;
    }
    return false;
}

QString versionText()
{
    return QCoreApplication::translate("CommandLine", "Harborline %1").arg(QStringLiteral(HARBORLINE_VERSION));
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("CommandLine", "A BitTorrent client. Opens the .torrent files and magnet links "
                                                   "given, in the running window when there is one."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        kMinimized, QCoreApplication::translate("CommandLine", "Start in the tray (minimized when there is no tray).")));
    parser.addOption(QCommandLineOption(
        kSavePath,
        QCoreApplication::translate("CommandLine",
                                    "Save the torrents given in <folder>, an existing folder given by its full path."),
        QCoreApplication::translate("CommandLine", "folder")));
    parser.addOption(
        QCommandLineOption(kPaused, QCoreApplication::translate("CommandLine", "Add the torrents given paused.")));
    parser.addOption(QCommandLineOption(
        kSkipDialog, QCoreApplication::translate("CommandLine",
                                                 "Add the torrents given at once, without the add dialog.")));
    parser.addPositionalArgument(
        QStringLiteral("torrents"),
        QCoreApplication::translate("CommandLine", ".torrent files and magnet links to add."),
        QCoreApplication::translate("CommandLine", "[torrent or magnet…]"));

    // A parse error, such as an unknown option, fails with the parser's own message.
    if (!parser.parse(arguments))
        return failure(parser.errorText());
    // No option object is held for help-all, so it is looked up by name.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        CommandLine out;
        out.action = CommandLine::Action::showText;
        out.text = parser.helpText();
        return out;
    }
    if (parser.isSet(version)) {
        CommandLine out;
        out.action = CommandLine::Action::showText;
        out.text = versionText() + QLatin1Char('\n');
        return out;
    }

    CommandLine out;
    out.minimized = parser.isSet(kMinimized);
    out.choices.skipDialog = parser.isSet(kSkipDialog);
    if (parser.isSet(kPaused))
        out.choices.preset.startPaused = true;
    if (parser.isSet(kSavePath)) {
        const QStringList given = parser.values(kSavePath);
        // A second --save-path is refused rather than letting one value silently win.
        if (given.size() > 1)
            return failure(QCoreApplication::translate("CommandLine", "--save-path is given more than once."));
        const QString folder = given.front();
        if (const std::optional<QString> problem = saveFolderProblem(folder))
            return failure(QCoreApplication::translate("CommandLine", "--save-path “%1”: %2")
                               .arg(shownArgument(folder), *problem));
        // The folder is stored cleaned; for example, "/data//films/" becomes "/data/films".
        out.choices.preset.savePath = QDir::cleanPath(folder);
    }
    // Positional arguments include anything after "--", even when it starts with a dash.
    out.openArguments = parser.positionalArguments();
    return out;
}

} // namespace hl
