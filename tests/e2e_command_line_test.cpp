// The installed programs answer --help and --version and refuse unknown options before they
// open a window: with no display to open one on, they still answer.
#include <QProcess>
#include <QProcessEnvironment>

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Starts each installed program as a child process with one option and compares its exit status
// and both output streams. The helper collects these into one value, and both tests run it over
// the same list of programs, whose paths are set when the test is built. A program that tried to
// open its window first would fail here instead of answering.
struct Finished {
    // Stays -1 when the program did not start, ran too long or crashed, which matches neither the
    // 0 nor the 2 the tests expect.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `program` where a window cannot open: Qt's X11 platform and no display.
Finished runWithoutDisplay(const QString &program, const QStringList &arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The installed program has to find its libraries without the search path the test itself may
    // run with.
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished finished;
    // A failed start also gives false here. The child is killed and waited for, so none outlives
    // the test.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    finished.status = process.exitCode();
    finished.out = process.readAllStandardOutput().toStdString();
    finished.err = process.readAllStandardError().toStdString();
    return finished;
}

const QString programs[] = {QStringLiteral(WDG_INSTALLED_PROGRAM),
                            QStringLiteral(WDG_INSTALLED_PANEL)};

TEST(InstalledCommandLine, HelpNamesTheInstalledReadme) {
    const std::string readme = WDG_INSTALLED_DOC_DIR "/README.md";
    for (const QString &program : programs) {
        const Finished help = runWithoutDisplay(program, {QStringLiteral("--help")});
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_THAT(help.out, StartsWith("Usage: "));
        EXPECT_THAT(help.out, HasSubstr("Documentation: " + readme));
        EXPECT_TRUE(help.err.empty()) << help.err;
    }
}

TEST(InstalledCommandLine, VersionAndRefusal) {
    for (const QString &program : programs) {
        // The part after the last slash: '/opt/bin/tool' gives 'tool', the name the program must
        // use for itself.
        const std::string name = program.section(QLatin1Char('/'), -1).toStdString();
        const Finished version = runWithoutDisplay(program, {QStringLiteral("--version")});
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, name + " " WDG_PROJECT_VERSION "\n");

        const Finished refused = runWithoutDisplay(program, {QStringLiteral("--bogus")});
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(refused.out.empty()) << refused.out;
        // One arg() call fills both places marked %1.
        EXPECT_EQ(refused.err, QStringLiteral("%1: Unknown option 'bogus'.\nTry '%1 --help' for "
                                              "more information.\n")
                                   .arg(QString::fromStdString(name))
                                   .toStdString());
    }
}

} // namespace
