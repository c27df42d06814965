// Renders the app's screens to PNG files without a desktop:
//   QT_QPA_PLATFORM=offscreen harborline_screenshots DIR
#include "screenshot_session.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <unistd.h>

// Sets up a headless run, takes exactly one output folder argument and creates it if needed, then
// hands it to a screenshot session. The exit status is 2 for wrong usage, 1 if the folder cannot
// be made or no file was written, and 0 otherwise. A platform the caller already set in
// QT_QPA_PLATFORM is kept.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Under root the web engine's sandbox is switched off, unless the caller already gave the
    // variable a value.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The in-app browser's web engine shares the GUI's graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harborline"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: harborline_screenshots DIR\n";
        return 2;
    }
    QDir output(args.at(1));
    if (!output.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "cannot create " << args.at(1) << '\n';
        return 1;
    }
    hl::ScreenshotSession session(output);
    const int written = session.run();
    QTextStream(stdout) << written << " screenshots in " << output.absolutePath() << '\n';
    return written > 0 ? 0 : 1;
}
