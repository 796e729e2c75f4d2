// The program's entry: one instance, one window chosen by the command line.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/head_selection.h"
#include "app/program_icon.h"
#include "app/main_window.h"
#include "uikit/message_presenter.h"
#include "app/startup.h"
#include "app/texts.h"
#include "tools/service/service_tools.h"

namespace {

// STATION_SCREENSHOT=file.png writes the window to a file after STATION_QUIT_AFTER_MS
// (default 3000 ms) and ends the program; STATION_QUIT_AFTER_MS alone just ends it.
void ArrangeScreenshotAndQuit(QWidget& window) {
    const QString shot = qEnvironmentVariable("STATION_SCREENSHOT");
    bool ok = false;
    int after = qEnvironmentVariableIntValue("STATION_QUIT_AFTER_MS", &ok);
    if (!ok) {
        if (shot.isEmpty()) return;
        after = 3000;
    }
    QTimer::singleShot(after, &window, [&window, shot] {
        if (!shot.isEmpty()) window.grab().save(shot);
        window.close();
        QCoreApplication::quit();
    });
}

// Runs one of the service tools; the program ends when its window closes.
int RunTool(app::StartMode mode) {
    const app::HeadConnection head = app::SelectHead();
    uikit::BoxPresenter messages;
    service::ToolRunOptions options;
    options.shown = [](QWidget& w) { ArrangeScreenshotAndQuit(w); };
    return mode == app::StartMode::LogoTool
               ? service::RunLogoTool(head.transport, head.watcher, messages, options)
               : service::RunRecoverTool(head.transport, head.watcher, messages, options);
}

}  // namespace

int main(int argc, char** argv) {
    const app::CommandLine commandLine = app::ParseCommandLine(argc, argv);
    if (commandLine.action != app::CommandLine::Action::Run) return app::AnswerCommandLine(commandLine, stdout, stderr);
    app::ApplyEnvironment(commandLine);
    QStringList modeArguments{QString::fromLocal8Bit(argv[0])};
    for (const auto& word : commandLine.words) modeArguments << QString::fromLocal8Bit(word.c_str());
    const app::StartMode mode = app::ModeFromArguments(modeArguments);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(app::texts::kProgramName));
    QApplication::setWindowIcon(app::ProgramIcon());

    app::SingleInstance instance;
    if (!instance.Acquire()) {
        QMessageBox::information(nullptr, QString::fromUtf8(app::texts::kProgramName),
                                 QString::fromUtf8(app::texts::kAlreadyRunning));
        return 0;
    }

    switch (mode) {
        case app::StartMode::LogoTool:
        case app::StartMode::RecoveryTool: return RunTool(mode);
        case app::StartMode::UnknownArgument: {
            std::fprintf(stderr, "%s\n", app::UnknownWordNotice(commandLine.words.front()).c_str());
            QMessageBox box(QMessageBox::Critical, QString(),
                            QString::fromLocal8Bit(app::UnknownArgumentMessage(commandLine.words.front()).c_str()));
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
            box.exec();
            break;
        }
        case app::StartMode::MainWindow: break;
    }

    uikit::BoxPresenter messages;
    app::CVareredaduzudEvavDlgDlg window(app::SelectHead(), messages);
    // Without a window manager (a bare X server, the offscreen platform) maximising does
    // nothing, so take the screen's size first.
    if (QScreen* screen = QGuiApplication::primaryScreen()) window.resize(screen->availableGeometry().size());
    window.showMaximized();
    window.OnInitDialog();
    ArrangeScreenshotAndQuit(window);
    return QApplication::exec();
}
