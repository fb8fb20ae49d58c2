/*
 * Finds the status in a log line's error text and shows its meaning in two ways: an event filter
 * on the view's viewport answers tooltip requests for the line under the pointer, and a handler
 * sets the accessible description from the text cursor's line.
 */
#include "app/LogErrorTips.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolTip>

#include "app/HandlerGuard.h"
#include "display/CardText.h"

namespace {

// The line's error text with its meaning, or nothing for a line that is not an error.
QString detailOfLine(const QString &line) {
    const std::optional<uint32_t> status = statusOfErrorText(line);
    return status ? errorDetail(line, *status) : QString();
}

class LogErrorTips : public QObject {
public:
    explicit LogErrorTips(QPlainTextEdit *log) : QObject(log), view_(log) {
        log->viewport()->installEventFilter(this);
        const auto describe = [this] {
            view_->setAccessibleDescription(detailOfLine(view_->textCursor().block().text()));
        };
        connectHandler(log, &QPlainTextEdit::cursorPositionChanged, this, "log view", describe);
        // An edit can change the cursor's line without moving the cursor, so the text is watched
        // too.
        connectHandler(log, &QPlainTextEdit::textChanged, this, "log view", describe);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::ToolTip || watched != view_->viewport()) {
            return QObject::eventFilter(watched, event);
        }
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString detail = detailOfLine(view_->cursorForPosition(help->pos()).block().text());
        if (detail.isEmpty()) {
            // Otherwise the tip of an error line could stay up over an ordinary one.
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), detail, view_->viewport());
        }
        return true;
    }

private:
    QPlainTextEdit *view_;
};

} // namespace

void explainLogErrors(QPlainTextEdit *log) {
    // The log is the object's parent and deletes it.
    new LogErrorTips(log);
}
