#include "app/CardLibraryNotice.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "app/HandlerGuard.h"
#include "procedures/LibraryExtra.h"

namespace {

using LibraryText = const char *(*)();

// A card library without the symbol simply has nothing to say.
LibraryText lookUp(const char *symbol) {
    return libraryExtra<LibraryText>(symbol);
}

// Trace problems arise in library calls; they are collected this often.
constexpr int kTraceCheckMs = 500;
// The box shows this much of a longer text; its details hold the whole.
constexpr qsizetype kShownCharacters = 1000;
// A run without white space (a path, a long key) is broken after this many characters, so
// that the box stays narrower than the screen.
constexpr qsizetype kLongestRun = 80;

QString breakLongRuns(const QString &text) {
    QString broken;
    broken.reserve(text.size() + text.size() / kLongestRun);
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestRun) {
            broken += QLatin1Char('\n');
            run = 1;
        }
        broken += c;
    }
    return broken;
}

class Notices : public QObject {
    Q_OBJECT

public:
    Notices(QWidget *window, LibraryText nextTraceProblem)
        : QObject(window), window_(window), nextTraceProblem_(nextTraceProblem) {
        setObjectName(QStringLiteral("CardLibraryNotices"));
        if (nextTraceProblem_) {
            auto *timer = new QTimer(this);
            timer->setObjectName(QStringLiteral("CardLibraryNoticeTimer"));
            connectHandler(timer, &QTimer::timeout, this, "card library notices",
                           [this] { takeTraceProblems(); });
            timer->start(kTraceCheckMs);
        }
    }

    void takeTraceProblems() {
        if (!nextTraceProblem_) {
            return;
        }
        QStringList problems;
        while (const char *problem = nextTraceProblem_()) {
            problems.append(QString::fromUtf8(problem));
        }
        tell(problems);
    }

    void tell(const QStringList &notices) {
        if (notices.isEmpty()) {
            return;
        }
        const bool opening = !box_;
        if (opening) {
            told_.clear();
            box_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Card library"), {},
                                   QMessageBox::Ok, window_);
            box_->setObjectName(QStringLiteral("CardLibraryNoticeBox"));
            box_->setTextFormat(Qt::PlainText);
            box_->setAttribute(Qt::WA_DeleteOnClose);
        }
        told_.append(notices);
        const QString whole = told_.join(QStringLiteral("\n\n"));
        if (whole.size() <= kShownCharacters) {
            box_->setText(breakLongRuns(whole));
        } else {
            box_->setText(breakLongRuns(whole.left(kShownCharacters) + QStringLiteral("…")) +
                          QStringLiteral("\n\n(%1 characters in all: Show Details holds the "
                                         "whole text.)")
                              .arg(whole.size()));
            box_->setDetailedText(whole);
        }
        if (opening) {
            box_->open(); // window-modal, without a nested event loop
        }
    }

private:
    QWidget *window_;
    LibraryText nextTraceProblem_;
    QPointer<QMessageBox> box_;
    QStringList told_; // what the open box holds
};

} // namespace

QString cardLibraryNotice() {
    const auto notice = lookUp("TervexSim_ConfigError");
    const char *text = notice ? notice() : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

void showCardLibraryNotice(QWidget *window) {
    auto *notices = window->findChild<Notices *>(QStringLiteral("CardLibraryNotices"),
                                                 Qt::FindDirectChildrenOnly);
    if (!notices) {
        notices = new Notices(window, lookUp("TervexSim_NextTraceProblem"));
    }
    const QString notice = cardLibraryNotice();
    if (!notice.isEmpty()) {
        notices->tell({notice});
    }
    notices->takeTraceProblems();
}

#include "CardLibraryNotice.moc"
