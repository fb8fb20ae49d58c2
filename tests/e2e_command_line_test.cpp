// The installed programs answer --help and --version and refuse unknown options before they
// open a window: with no display to open one on, they still answer.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "tests/ProgramRun.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Runs `program` with `changes` made to the environment: a name with an empty value is removed.
Finished runWith(const QString &program, const QStringList &arguments,
                 const std::vector<std::pair<QString, QString>> &changes) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    for (const auto &[name, value] : changes) {
        if (value.isEmpty()) {
            environment.remove(name);
        } else {
            environment.insert(name, value);
        }
    }
    return runProgram(program, arguments, environment);
}

// Runs `program` where a window cannot open: Qt's X11 platform and no display.
Finished runWithoutDisplay(const QString &program, const QStringList &arguments) {
    return runWith(program, arguments,
                   {{QStringLiteral("DISPLAY"), {}},
                    {QStringLiteral("WAYLAND_DISPLAY"), {}},
                    {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
}

const QString kPrograms[] = {QStringLiteral(WDG_INSTALLED_PROGRAM),
                            QStringLiteral(WDG_INSTALLED_PANEL)};
// And the command without a window: all three answer --help and --version alike.
const QString kCommands[] = {QStringLiteral(WDG_INSTALLED_PROGRAM),
                            QStringLiteral(WDG_INSTALLED_PANEL),
                            QStringLiteral(WDG_INSTALLED_CHECK)};

TEST(InstalledCommandLine, HelpNamesTheInstalledReadme) {
    const std::string readme = WDG_INSTALLED_DOC_DIR "/README.md";
    for (const QString &program : kCommands) {
        const Finished help = runWithoutDisplay(program, {QStringLiteral("--help")});
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_THAT(help.out, StartsWith("Usage: "));
        EXPECT_THAT(help.out, HasSubstr("Documentation: " + readme));
        EXPECT_TRUE(help.err.empty()) << help.err;
    }
}

// The manual pages of an install name the documentation under its prefix, as the programs do,
// not the source tree their build ran from.
TEST(InstalledCommandLine, ManualPagesNameTheInstalledReadme) {
    const QString readme = QStringLiteral(WDG_INSTALLED_DOC_DIR "/README.md");
    ASSERT_TRUE(QFileInfo::exists(readme));
    // help2man writes each '-' as '\-'.
    const std::string named =
        QString(readme).replace(QLatin1Char('-'), QLatin1String("\\-")).toStdString();
    for (const QString &program : kCommands) {
        const QString name = program.section(QLatin1Char('/'), -1);
        QProcess unzip;
        unzip.start(
            QStringLiteral("gzip"),
            {QStringLiteral("-dc"), QStringLiteral(WDG_INSTALLED_MAN_DIR "/%1.1.gz").arg(name)});
        ASSERT_TRUE(unzip.waitForFinished(10000));
        ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
        const std::string page = unzip.readAllStandardOutput().toStdString();
        EXPECT_THAT(page, HasSubstr("Documentation: \\fI\\," + named)) << name.toStdString();
        EXPECT_THAT(page,
                    testing::Not(HasSubstr(QString(QStringLiteral(WDG_SOURCE_DIR "/README.md"))
                                               .replace(QLatin1Char('-'), QLatin1String("\\-"))
                                               .toStdString())));
    }
}

TEST(InstalledCommandLine, VersionAndRefusal) {
    for (const QString &program : kCommands) {
        const std::string name = program.section(QLatin1Char('/'), -1).toStdString();
        const Finished version = runWithoutDisplay(program, {QStringLiteral("--version")});
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, name + " " WDG_PROJECT_VERSION "\n");

        const Finished refused = runWithoutDisplay(program, {QStringLiteral("--bogus")});
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(refused.out.empty()) << refused.out;
        EXPECT_EQ(refused.err, QStringLiteral("%1: Unknown option 'bogus'.\nTry '%1 --help' for "
                                              "more information.\n")
                                   .arg(QString::fromStdString(name))
                                   .toStdString());
    }
}

// Without a display either program says in one line what is missing and ends with status 1,
// instead of Qt's abort; nothing of the window starts.
TEST(InstalledCommandLine, WithoutADisplayOneLineNamesWhatIsMissing) {
    struct Case {
        const char *what;
        std::vector<std::pair<QString, QString>> environment;
        std::string line; // after "name: "
    };
    const QString display = QStringLiteral("DISPLAY");
    const QString wayland = QStringLiteral("WAYLAND_DISPLAY");
    const QString platform = QStringLiteral("QT_QPA_PLATFORM");
    const Case cases[] = {
        {"nothing set",
         {{display, {}}, {wayland, {}}, {platform, {}}},
         "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display nobody serves",
         {{display, QStringLiteral(":9999")}, {wayland, {}}, {platform, {}}},
         "cannot open a display: DISPLAY=:9999, WAYLAND_DISPLAY is not set"},
        {"a Wayland display with no Wayland platform",
         {{display, {}}, {wayland, QStringLiteral("wdg-no-such-wayland")}, {platform, {}}},
         "cannot open a display: DISPLAY is not set, WAYLAND_DISPLAY=wdg-no-such-wayland"},
        {"X11 chosen, no display",
         {{display, {}}, {wayland, {}}, {platform, QStringLiteral("xcb")}},
         "cannot open a display for QT_QPA_PLATFORM=xcb: DISPLAY is not set, WAYLAND_DISPLAY is "
         "not set"},
    };
    for (const QString &program : kPrograms) {
        const std::string name = program.section(QLatin1Char('/'), -1).toStdString();
        for (const Case &test : cases) {
            const Finished run = runWith(program, {}, test.environment);
            EXPECT_EQ(run.status, 1) << name << ", " << test.what << ": " << run.err;
            EXPECT_EQ(run.err, name + ": " + test.line + "\n") << name << ", " << test.what;
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
    }
}

// The offscreen platform needs no display: the window starts and runs until it is closed.
TEST(InstalledCommandLine, OffscreenStartsWithoutADisplay) {
    for (const QString &program : kPrograms) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TERVEX_SIM_CHANNEL"), QStringLiteral("off"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted());
        EXPECT_FALSE(process.waitForFinished(1500))
            << program.toStdString() << " ended with status " << process.exitCode() << ": "
            << process.readAllStandardError().toStdString();
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    }
}

} // namespace
