/*
 * Gives a program without a usable display one clear line and the exit status kNoDisplay.
 * refuseWithoutDisplay() looks at the environment before Qt starts; PlatformStartGuard then covers
 * the start itself by replacing Qt's message handler. While it lives, platform messages are held
 * back: a fatal message drops them and ends the program, otherwise the destructor passes them on.
 */
#include "cli/DisplayCheck.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QtGlobal>

namespace {

// What the guard holds while it lives.
struct HeldMessage {
    QtMsgType type;
    // Copies, because the context's pointers are only good during the handler's call.
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

struct GuardState {
    QString name;
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
};

// Global because Qt's message handler is a plain function that carries no data of its own.
std::unique_ptr<GuardState> guardState;

// Compares six characters, so "qt.qpa.plugin" matches and "qt.widgets" doesn't.
bool isPlatformCategory(const char *category) {
    return category != nullptr && qstrncmp(category, "qt.qpa", 6) == 0;
}

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    GuardState &state = *guardState;
    if (type == QtFatalMsg) {
        // Qt would abort after this message; the program ends here instead, before anything of
        // it has started.
        std::fprintf(stderr, "%s\n", qPrintable(unreachableDisplayLine(state.name)));
        // _Exit() flushes no streams and runs no destructors, so the line is pushed out by hand.
        std::fflush(stderr);
        std::_Exit(kNoDisplay);
    }
    if (isPlatformCategory(context.category)) {
        state.held.push_back(
            {type, context.file, context.line, context.function, context.category, text});
        return;
    }
    state.previous(type, context, text);
}

QString environmentNamed(const char *variable) {
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QStringLiteral("%1 is not set").arg(QLatin1String(variable))
                           : QStringLiteral("%1=%2").arg(QLatin1String(variable), value);
}

} // namespace

// One non-empty variable is enough to go on; a platform named in QT_QPA_PLATFORM may need no
// display at all.
std::optional<int> refuseWithoutDisplay(const QString &name, QTextStream &err) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    err << name << ": no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n" << Qt::flush;
    return kNoDisplay;
}

QString unreachableDisplayLine(const QString &name) {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // The four values are filled in at once, so a "%1" inside a variable's value stays as it is.
    return QStringLiteral("%1: cannot open a display%2: %3, %4")
        .arg(name,
             platform.isEmpty() ? QString()
                                : QStringLiteral(" for QT_QPA_PLATFORM=%1").arg(platform),
             environmentNamed("DISPLAY"), environmentNamed("WAYLAND_DISPLAY"));
}

PlatformStartGuard::PlatformStartGuard(const QString &name) {
    Q_ASSERT(guardState == nullptr);
    // The state must exist before the handler is installed, as the handler uses it unchecked.
    guardState = std::make_unique<GuardState>(GuardState{name, nullptr, {}});
    guardState->previous = qInstallMessageHandler(guardHandler);
}

// The previous handler is back in place before the held messages are replayed to it, in the order
// they came.
PlatformStartGuard::~PlatformStartGuard() {
    const std::unique_ptr<GuardState> state = std::move(guardState);
    qInstallMessageHandler(state->previous);
    for (const HeldMessage &message : state->held) {
        const QMessageLogContext context(message.file.constData(), message.line,
                                         message.function.constData(),
                                         message.category.constData());
        state->previous(message.type, context, message.text);
    }
}
