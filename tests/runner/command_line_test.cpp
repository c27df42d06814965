/*
 * Tests what the command-line parser produces for the run, fail and show-text outcomes, along with
 * the two quick checks mayHoldWindowOptions and asksOnlyForText. Each table pairs arguments with
 * the result they must give. Refusals must name a reason and point to "harborline --help".
 */
#include "runner/command_line.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace hl;

namespace {

// A complete magnet link with a 40-character hash, used as an ordinary positional argument.
const QString kMagnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");

CommandLine parse(QStringList arguments)
{
    // The parser takes the first element as the program name, as in argv, so each test lists only
    // the real arguments.
    arguments.prepend(QStringLiteral("harborline"));
    return parseCommandLine(arguments);
}

} // namespace

TEST(CommandLine, OptionsAndArgumentsAreRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.path();

    struct Case {
        const char* name;
        QStringList arguments;
        bool minimized;
        OpenChoices choices;
        QStringList openArguments;
    };
    // Each case gives the arguments, whether --minimized was seen, the expected OpenChoices and
    // the positional arguments passed on in order. With "--save-path=", the trailing slash is
    // dropped from the stored folder. After "--", even "-h" is taken as a file name.
    const QList<Case> cases{
        {"nothing", {}, false, {}, {}},
        {"files and links as before", {QStringLiteral("a.torrent"), kMagnet}, false, {}, {QStringLiteral("a.torrent"), kMagnet}},
        {"minimized", {QStringLiteral("--minimized")}, true, {}, {}},
        {"paused", {QStringLiteral("--paused"), kMagnet}, false, OpenChoices{AddPreset{std::nullopt, true}, false}, {kMagnet}},
        {"skip dialog", {kMagnet, QStringLiteral("--skip-dialog")}, false, OpenChoices{{}, true}, {kMagnet}},
        {"save path as two words", {QStringLiteral("--save-path"), path, kMagnet}, false,
         OpenChoices{AddPreset{path, std::nullopt}, false}, {kMagnet}},
        {"save path with =", {QStringLiteral("--save-path=") + path + QStringLiteral("/"), kMagnet}, false,
         OpenChoices{AddPreset{path, std::nullopt}, false}, {kMagnet}},
        {"everything at once",
         {QStringLiteral("--minimized"), QStringLiteral("--paused"), QStringLiteral("--skip-dialog"),
          QStringLiteral("--save-path"), path, QStringLiteral("b.torrent")},
         true, OpenChoices{AddPreset{path, true}, true}, {QStringLiteral("b.torrent")}},
        {"a file named like an option after --",
         {QStringLiteral("--paused"), QStringLiteral("--"), QStringLiteral("--paused.torrent"), QStringLiteral("-h")},
         false, OpenChoices{AddPreset{std::nullopt, true}, false}, {QStringLiteral("--paused.torrent"), QStringLiteral("-h")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = parse(c.arguments);
        // Any other action would leave the remaining fields meaningless, so the parser's text is
        // printed to show why it did not run.
        ASSERT_EQ(line.action, CommandLine::Action::run) << line.text.toStdString();
        EXPECT_EQ(line.minimized, c.minimized);
        EXPECT_EQ(line.choices, c.choices);
        EXPECT_EQ(line.openArguments, c.openArguments);
    }
}

TEST(CommandLine, BadOptionsAndSaveFoldersAreRefusedWithAReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = QDir(folder.path()).filePath(QStringLiteral("plain"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* name;
        QStringList arguments;
        QString reason;
    };
    // The save folder must be absolute, must exist, must be a folder and may be given only once.
    // Without a preceding "--", a name beginning with "--" is read as an unknown option.
    const QList<Case> cases{
        {"unknown option", {QStringLiteral("--fast"), kMagnet}, QStringLiteral("Unknown option 'fast'.")},
        {"save path missing its folder", {QStringLiteral("--save-path")}, QStringLiteral("Missing value after '--save-path'.")},
        {"relative save path", {QStringLiteral("--save-path"), QStringLiteral("downloads"), kMagnet},
         QStringLiteral("--save-path “downloads”: not an absolute path")},
        {"missing folder", {QStringLiteral("--save-path"), folder.path() + QStringLiteral("/gone"), kMagnet},
         QStringLiteral("--save-path “%1/gone”: no such folder").arg(folder.path())},
        {"a file, not a folder", {QStringLiteral("--save-path"), file}, QStringLiteral("--save-path “%1”: not a folder").arg(file)},
        {"two save paths", {QStringLiteral("--save-path"), folder.path(), QStringLiteral("--save-path"), folder.path()},
         QStringLiteral("--save-path is given more than once.")},
        {"a file named like an option without --", {QStringLiteral("--paused.torrent")},
         QStringLiteral("Unknown option 'paused.torrent'.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::fail);
        EXPECT_TRUE(line.text.contains(c.reason)) << line.text.toStdString();
        // Each refusal points to the help command as well as naming the reason.
        EXPECT_TRUE(line.text.contains(QStringLiteral("harborline --help"))) << line.text.toStdString();
    }
}

TEST(CommandLine, HelpAndVersionAreTextToShow)
{
    // --version wins even with a magnet after it. The expected text joins the HARBORLINE_VERSION
    // string literal into one string.
    const CommandLine version = parse({QStringLiteral("--version"), kMagnet});
    EXPECT_EQ(version.action, CommandLine::Action::showText);
    EXPECT_EQ(version.text, QStringLiteral("Harborline " HARBORLINE_VERSION "\n"));

    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        SCOPED_TRACE(option.toStdString());
        const CommandLine help = parse({option});
        EXPECT_EQ(help.action, CommandLine::Action::showText);
        // The help text must mention each supported option, with --save-path showing its <folder>
        // placeholder.
        for (const char* named : {"--minimized", "--save-path <folder>", "--paused", "--skip-dialog", "--version"})
            EXPECT_TRUE(help.text.contains(QLatin1String(named))) << named << "\n" << help.text.toStdString();
    }
}

TEST(CommandLine, WindowOptionsAreOneDashAndALongNameBeforeTheEndOfOptions)
{
    struct Case {
        QStringList arguments;
        bool mayHold;
    };
    // The first element is the program name, so a list holding only "-platform" has no options.
    // One dash followed by a long name, as in -platform or -style=fusion, may be a window option;
    // --turbo, the short -v and anything after "--" may not.
    const QList<Case> cases{
        {{QStringLiteral("harborline"), QStringLiteral("-platform"), QStringLiteral("xcb")}, true},
        {{QStringLiteral("harborline"), QStringLiteral("-style=fusion"), kMagnet}, true},
        {{QStringLiteral("harborline"), QStringLiteral("--turbo"), kMagnet}, false},
        {{QStringLiteral("harborline"), QStringLiteral("-v")}, false},
        {{QStringLiteral("harborline"), QStringLiteral("--"), QStringLiteral("-platform")}, false},
        {{QStringLiteral("-platform")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(mayHoldWindowOptions(c.arguments), c.mayHold);
    }
}

TEST(CommandLine, OnlyHelpAndVersionBeforeTheEndOfOptionsAskForText)
{
    struct Case {
        QStringList arguments;
        bool textOnly;
    };
    // Again the first element is the program name, so a lone "--help" asks for nothing. -v counts
    // as a text request even after a magnet, but --version after "--" is a file name.
    const QList<Case> cases{
        {{QStringLiteral("harborline"), QStringLiteral("--help")}, true},
        {{QStringLiteral("harborline"), kMagnet, QStringLiteral("-v")}, true},
        {{QStringLiteral("harborline"), QStringLiteral("--"), QStringLiteral("--version")}, false},
        {{QStringLiteral("harborline"), QStringLiteral("--paused"), kMagnet}, false},
        {{QStringLiteral("--help")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(asksOnlyForText(c.arguments), c.textOnly);
    }
}
