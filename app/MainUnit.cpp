#include "app/MainUnit.h"
#include "procedures/CardCall.h"

#include <algorithm>
#include <array>
#include <exception>

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "app/FaultReport.h"
#include "app/HandlerGuard.h"
#include "app/InputsSection.h"
#include "app/LogErrorTips.h"
#include "app/OutputsSection.h"
#include "app/PwmSpeakerSection.h"
#include "app/StatusSection.h"
#include "app/WatchdogSection.h"
#include "display/CardText.h"
#include "display/FormFont.h"
#include "io/InputPoll.h"
#include "io/OutputMirror.h"
#include "io/PwmSpeaker.h"
#include "procedures/CardLock.h"
#include "procedures/LibraryExtra.h"
#include "tervex.h"
#include "watchdog/EventRequest.h"
#include "watchdog/StatusRead.h"
#include "watchdog/TimingTest.h"

namespace {

// Client area of the window; the window manager adds its frame around it.
constexpr int kClientWidth = kFormClientWidth;
constexpr int kClientHeight = kFormClientHeight;
constexpr int kCardComboRightMargin = kClientWidth - 8 - 745;

// The view turns each CR LF into one line break; appended text must do the same.
QString viewText(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Tells a card library that takes it which card the window shows: the virtual card library
// passes it on to a front panel. Looked up at run time, since other card libraries lack it.
void tellCardShown(int32_t card) {
    using ShowCard = void (*)(int32_t);
    static const auto showCard = libraryExtra<ShowCard>("TervexSim_ShowCard");
    if (showCard) {
        showCard(card);
    }
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent), logs(new CardLogs(this)), CardData(logs->records()),
      timingTest_(new TimingTest(*logs, handlerStepRunner(), this)),
      eventRequest_(new EventRequest(*logs, this)), outputMirror_(new OutputMirror(*logs, this)),
      inputPoll_(new InputPoll(*logs, *outputMirror_, handlerStepRunner(), this)),
      statusRead_(new StatusRead(this)), pwmSpeaker_(new PwmSpeaker(*logs, this)) {
    // Attached before FormCreate, whose faults the report shows once this window is up. It may
    // cover the log view below Button1 when the screen has no room beside the window.
    FaultReport::instance().attach(this, [this] {
        QRect area = LogMemo->geometry();
        area.setTop(watchdogSection_->button1Geometry().bottom() + 1);
        return area;
    });
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvane WDG/DIO/Pelmar Sample"));
    setFont(formFont());
    buildFrame();
    watchdogSection_ = new WatchdogSection(ControlPanel, this, *timingTest_, *eventRequest_,
                                           [this] { return selectedCard(); });
    statusSection_ =
        new StatusSection(ControlPanel, *statusRead_, [this] { return selectedCard(); });
    const auto card = [this] {
        return selectedCard();
    };
    outputsSection_ =
        new OutputsSection(ControlPanel, *outputMirror_, card, [this] { return FormCreating; });
    inputsSection_ = new InputsSection(ControlPanel, *inputPoll_, card);
    pwmSpeakerSection_ =
        new PwmSpeakerSection(ControlPanel, *pwmSpeaker_, [this] { return selectedCard(); });
    chainTabOrder();
    connect(logs, &CardLogs::appended, this, &TMainForm::showAppended);
    connect(logs, &CardLogs::rewritten, this, &TMainForm::showRewritten);

    resize(kClientWidth, kClientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    }

    runHandler("start-up", [this] { FormCreate(); });
}

// The documents go while LogMemo, which refers to them, still stands.
TMainForm::~TMainForm() {
    dropLogViews();
}

void TMainForm::buildFrame() {
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAccessibleName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(40);
    frame->addWidget(Panel2);

    CardCombo = new QComboBox(Panel2);
    CardCombo->setObjectName(QStringLiteral("CardCombo"));
    CardCombo->setAccessibleName(QStringLiteral("Card"));
    CardCombo->setEditable(false);
    CardCombo->setGeometry(8, 8, 745, 21);
    connectHandler(CardCombo, &QComboBox::activated, this, "card change", [this] {
        if (selectedCard() != shownCard_) {
            CardComboChange();
        }
    });

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    frame->addLayout(body, 1);

    LogMemo = new QPlainTextEdit(this);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setAccessibleName(QStringLiteral("Card log"));
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The view's own document would be deleted at the first swap to a card's document.
    blankView_ = newLogDocument();
    showLogDocument(blankView_);
    // Tab leaves the view rather than typing a tab, so that keyboard users can move on.
    LogMemo->setTabChangesFocus(true);
    explainLogErrors(LogMemo);
    body->addWidget(LogMemo, 1);

    ControlPanel = new QFrame(this);
    ControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    ControlPanel->setFixedWidth(504);
    body->addWidget(ControlPanel);
}

void TMainForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Anchored to all sides of Panel2, whose width is the window's.
    CardCombo->setGeometry(8, 8, std::max(0, width() - 8 - kCardComboRightMargin), 21);
}

int32_t TMainForm::selectedCard() const {
    return CardCombo->currentIndex();
}

void TMainForm::AddCardLog(int32_t card, const QString &message) {
    logs->AddCardLog(card, message);
}

void TMainForm::showAppended(int32_t card, const QString &message) {
    LogView *view = logViewOf(card);
    if (view && view->matchesLog) {
        QScopedValueRollback writing(writingLogView_, true);
        QTextCursor end(view->document);
        end.movePosition(QTextCursor::End);
        end.insertText(viewText(message + CardLogs::kLogBreak));
    }
    if (card != selectedCard()) {
        return;
    }
    if (view && view->matchesLog && LogMemo->document() == view->document) {
        scrollLogToEnd();
    } else {
        ShowCardLog();
    }
}

void TMainForm::showRewritten(int32_t card) {
    if (LogView *view = logViewOf(card)) {
        setLogDocument(view->document, CardData[static_cast<size_t>(card)].Log);
        view->matchesLog = true;
    }
}

void TMainForm::ShowCardLog() {
    const int32_t card = selectedCard();
    const TCardData *record = logs->record(card);
    LogView *view = logViewOf(card);
    if (!record || !view) {
        setLogDocument(blankView_, QString());
        showLogDocument(blankView_);
    } else {
        if (!view->matchesLog) {
            setLogDocument(view->document, record->Log);
            view->matchesLog = true;
        }
        showLogDocument(view->document);
    }
    scrollLogToEnd();
}

TMainForm::LogView *TMainForm::logViewOf(int32_t card) {
    if (card < 0 || static_cast<size_t>(card) >= logViews_.size()) {
        return nullptr;
    }
    return &logViews_[static_cast<size_t>(card)];
}

QTextDocument *TMainForm::newLogDocument() {
    auto *document = new QTextDocument(LogMemo);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(LogMemo->font());
    // Its text comes from the stored log; an undo history of appended messages would only grow.
    document->setUndoRedoEnabled(false);
    return document;
}

// One document per card, each showing its card's log as it stands.
void TMainForm::makeLogViews() {
    for (size_t card = 0; card < CardData.size(); ++card) {
        QTextDocument *document = newLogDocument();
        setLogDocument(document, CardData[card].Log);
        // Typing into the view leaves the document no longer matching the stored log.
        connectHandler(document, &QTextDocument::contentsChanged, this, "log view", [this, card] {
            if (!writingLogView_) {
                logViews_[card].matchesLog = false;
            }
        });
        logViews_.push_back({document, true});
    }
}

void TMainForm::setLogDocument(QTextDocument *document, const QString &log) {
    QScopedValueRollback writing(writingLogView_, true);
    document->setPlainText(log);
}

void TMainForm::showLogDocument(QTextDocument *document) {
    if (LogMemo->document() != document) {
        QScopedValueRollback writing(writingLogView_, true);
        LogMemo->setDocument(document);
    }
}

void TMainForm::dropLogViews() {
    showLogDocument(blankView_);
    for (const LogView &view : logViews_) {
        delete view.document;
    }
    logViews_.clear();
}

void TMainForm::scrollLogToEnd() {
    LogMemo->moveCursor(QTextCursor::End);
    LogMemo->ensureCursorVisible();
}

void TMainForm::FormCreate() {
    QScopedValueRollback creating(FormCreating, true);
    CardCombo->clear();
    logs->reset(0);
    dropLogViews();
    shownCard_ = -1;

    const int32_t count = cardCount();
    if (count == 0) {
        ControlPanel->hide();
        setLogDocument(blankView_, CardLogs::kNoCardsText);
        return;
    }

    logs->reset(count);
    makeLogViews();
    // A fault while listing abandons the listing, not the start-up: card 0 is selected and
    // shown as without it, and the fault goes on to the report after the change's own faults.
    std::exception_ptr listingFault;
    try {
        listCards(count);
    } catch (...) {
        listingFault = std::current_exception();
    }
    CardCombo->setCurrentIndex(0);
    if (!listingFault) {
        CardComboChange();
        return;
    }
    runHandler("card change", [this] { CardComboChange(); });
    std::rethrow_exception(listingFault);
}

void TMainForm::listCards(int32_t count) {
    lockedOut_.assign(static_cast<size_t>(count), false);
    for (int32_t card = 0; card < count; ++card) {
        const CardEntry entry = cardEntry(card);
        CardCombo->addItem(entry.text);
        setCardEntry(CardCombo->count() - 1, entry);
        if (entry.named) {
            logs->introduce(card);
        }
    }
}

TMainForm::CardEntry TMainForm::cardEntry(int32_t card) {
    const CardLockAnswer lock = lockCard(card);
    lockedOut_[static_cast<size_t>(card)] = lock.refused();
    if (lock.refused()) {
        QString text = cardLockRefusal(card, lock);
        text[0] = text[0].toUpper();
        return {text, lock.busy() ? QString() : errorDetail(text, lock.status), false};
    }
    uint32_t id = 0;
    uint32_t status = cardCall("QueryCardID", QueryCardID, card, &id);
    if (status == 0) {
        int32_t length = TERVEX_NAME_BUFFER_SIZE;
        std::array<char, TERVEX_NAME_BUFFER_SIZE> name{};
        status = cardCall("QueryCardName", QueryCardName, card, &length, name.data());
        if (status == 0) {
            return {cardNameText(name.data(), length), QString(), true};
        }
    }
    const QString entry = cardErrorEntry(status, card);
    return {entry, errorDetail(entry, status), false};
}

void TMainForm::setCardEntry(int index, const CardEntry &entry) {
    CardCombo->setItemText(index, entry.text);
    CardCombo->setItemData(index, entry.detail.isEmpty() ? QVariant() : QVariant(entry.detail),
                           Qt::ToolTipRole);
    CardCombo->setItemData(index, entry.detail.isEmpty() ? QVariant() : QVariant(entry.detail),
                           Qt::AccessibleDescriptionRole);
}

void TMainForm::relistCard(int32_t card) {
    const CardEntry entry = cardEntry(card);
    setCardEntry(card, entry);
    if (entry.named) {
        logs->introduce(card);
    }
}

bool TMainForm::lockedOut(int32_t card) const {
    return card >= 0 && static_cast<size_t>(card) < lockedOut_.size() &&
           lockedOut_[static_cast<size_t>(card)];
}

void TMainForm::CardComboChange() {
    shownCard_ = selectedCard();
    if (!FormCreating && lockedOut(shownCard_)) {
        relistCard(shownCard_);
    }
    // Of a card another process holds, nothing is driven or polled, and its controls are off.
    const bool drivable = !lockedOut(shownCard_);
    ControlPanel->setEnabled(drivable);
    // Polling runs from the first card change on, also when a step below faults: the fault
    // goes on to the report, the next tick reads the card shown, the readback first.
    const auto startPolling = qScopeGuard([this, drivable] {
        if (drivable) {
            inputPoll_->follow(shownCard_);
        } else {
            inputPoll_->stop();
        }
    });
    tellCardShown(shownCard_);
    ShowCardLog();
    inputsSection_->clearReadings();
    statusSection_->showCard();
    if (drivable) {
        outputMirror_->readBack(shownCard_);
    }
}

void TMainForm::FormCloseQuery() {
    // No watchdog that the timing test armed goes on counting once the window has gone. A
    // fault from the stop still lets every request be aborted; it is reported after them.
    std::exception_ptr stopFault;
    try {
        timingTest_->end();
    } catch (...) {
        stopFault = std::current_exception();
    }
    eventRequest_->abortAll();
    if (stopFault) {
        std::rethrow_exception(stopFault);
    }
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // Closing is always allowed, also when aborting a request raises a fault; no timer
    // handler runs on the closed window (the closing has ended the timing test).
    event->accept();
    runHandler("closing", [this] { FormCloseQuery(); });
    inputPoll_->stop();
}
