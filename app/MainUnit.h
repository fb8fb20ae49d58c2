// The main window: frame, card table, logs, start-up, card change and close.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QWidget>

#include "procedures/CardLogs.h"

class EventRequest;
class InputPoll;
class InputsSection;
class OutputMirror;
class OutputsSection;
class PwmSpeaker;
class PwmSpeakerSection;
class QCloseEvent;
class QComboBox;
class QFrame;
class QPlainTextEdit;
class QResizeEvent;
class QTextDocument;
class StatusRead;
class StatusSection;
class TimingTest;
class WatchdogSection;

class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The card table and the logs; LogMemo shows the selected card's.
    CardLogs *const logs;
    const std::vector<TCardData> &CardData;
    bool FormCreating = false;

    int32_t selectedCard() const;
    void AddCardLog(int32_t card, const QString &message);
    void ShowCardLog();

    // Start-up: lists the cards and shows the first.
    void FormCreate();

    // Frame.
    QFrame *Panel2 = nullptr;
    QComboBox *CardCombo = nullptr;
    QFrame *ControlPanel = nullptr;
    QPlainTextEdit *LogMemo = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Card change and close.
    void CardComboChange();
    void FormCloseQuery();

    // Brings the view of `card`'s log up to date with the message just appended.
    void showAppended(int32_t card, const QString &message);
    // Sets the view of `card`'s log anew from the log.
    void showRewritten(int32_t card);

    // The handlers below are connected to their controls and timers where those are built.

    // The timing test and the event request, and the Watchdog group with Button1 that drives
    // them (app/WatchdogSection).
    TimingTest *const timingTest_;
    EventRequest *const eventRequest_;
    WatchdogSection *watchdogSection_ = nullptr;
    // The outputs' mirror and the input poll, and the groups that show them
    // (app/OutputsSection, app/InputsSection).
    OutputMirror *const outputMirror_;
    InputPoll *const inputPoll_;
    OutputsSection *outputsSection_ = nullptr;
    InputsSection *inputsSection_ = nullptr;

    // The status and temperature reads, PWM and speaker, and the sections that show them
    // (app/StatusSection, app/PwmSpeakerSection).
    StatusRead *const statusRead_;
    PwmSpeaker *const pwmSpeaker_;
    StatusSection *statusSection_ = nullptr;
    PwmSpeakerSection *pwmSpeakerSection_ = nullptr;

    void buildFrame();
    // One list entry per card, in order: its name, or an error entry when a query fails, or
    // the process that holds it when its lock is another's.
    void listCards(int32_t count);
    // What the list shows for `card`, taking its lock first: a card whose lock another process
    // holds is locked out, named by its holder, and nothing of it is driven; a name means the
    // card's log is to be introduced.
    struct CardEntry {
        QString text;
        QString detail; // the tooltip: what an error entry's status means
        bool named = false;
    };
    CardEntry cardEntry(int32_t card);
    void setCardEntry(int index, const CardEntry &entry);
    // Asks for the lock of the locked-out `card` again, as it is shown: its holder may have
    // gone. Its entry follows.
    void relistCard(int32_t card);
    bool lockedOut(int32_t card) const;
    std::vector<bool> lockedOut_; // one per card
    // Tab visits the controls top to bottom within a column, the columns left to right.
    void chainTabOrder();

    void scrollLogToEnd();

    // Each card's log as the view shows it, kept across card changes: a change swaps the
    // card's document into LogMemo instead of laying out the whole log again, and AddCardLog
    // appends the new message alone. A document the user has typed into no longer matches
    // its log; the next ShowCardLog of that card sets it from the stored log.
    struct LogView {
        QTextDocument *document = nullptr;
        bool matchesLog = true;
    };
    std::vector<LogView> logViews_;      // one per entry of CardData
    QTextDocument *blankView_ = nullptr; // shown without cards or for a card without a record
    LogView *logViewOf(int32_t card);    // nullptr for a number outside the card table
    QTextDocument *newLogDocument();
    void makeLogViews();
    void setLogDocument(QTextDocument *document, const QString &log);
    void showLogDocument(QTextDocument *document);
    void dropLogViews();
    bool writingLogView_ = false; // the program, not the user, is changing a document
    int32_t shownCard_ = -1;      // the card whose change sequence ran last
};
