// The record of a reset run: a check that lets the watchdog run out (timing, event) on a card
// whose time-out resets the machine. The run writes it before the expected time-out and keeps a
// heartbeat in it until the machine goes down; after the boot, `wdg-check --resume FILE` reads it
// back for the verdict.
//
// The file is JSON lines, each written whole by one write and flushed to the disk (fsync; the
// first write also flushes the directory, so that the file itself survives):
//
//   {"reset_run":1,"check":"timing","card":0,"name":"i6300ESB timer","id":0,"period_s":4,
//    "low_s":3.8,"high_s":5,"heartbeat_s":0.1,"boot_id":"0f5e...",
//    "last_pet":"2027-01-02T16:40:00.123Z","last_pet_clock":812.412}
//   {"heartbeat":1,"time":"2027-01-02T16:40:00.224Z","clock":812.513}
//   ...
//
// Times are the wall clock in UTC, ISO 8601 with milliseconds, for people and the reports; the
// verdict's time after the last pet comes from "clock", CLOCK_MONOTONIC in seconds, which no
// clock adjustment moves. Both clocks' readings only compare within one boot, and every reading
// in a record comes from the boot before the reset; "boot_id" (the kernel's random boot id)
// shows that the machine has restarted since. A power cut can leave the last line torn: the
// reader drops it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QDateTime>
#include <QString>

#include "check/RunRecord.h"

// A moment as the record keeps it: the wall clock and CLOCK_MONOTONIC of the same instant.
struct RecordTime {
    QDateTime wall;    // UTC
    double clock = 0.; // seconds

    static RecordTime now();
};

// What the record says before the time-out.
struct ResetStart {
    QString check; // the check that let the watchdog run out: "timing" or "event"
    CardIdentity card;
    double periodSeconds = 0.0; // the period the card reported back
    // The limits of the time from the last pet to the reset, in seconds.
    double lowSeconds = 0.0;
    double highSeconds = 0.0;
    QString bootId; // the boot the run ran in
    RecordTime lastPet;
};

// One heartbeat: the machine was running then.
struct Heartbeat {
    int64_t number = 0;
    RecordTime time;
};

inline constexpr std::chrono::milliseconds kHeartbeatInterval{100};

// Writes a record: start() once, then heartbeat() by hand or every interval on a thread of its
// own. Every line reaches the disk before the call returns.
class ResetRecordWriter {
public:
    ResetRecordWriter() = default;
    ResetRecordWriter(const ResetRecordWriter &) = delete;
    ResetRecordWriter &operator=(const ResetRecordWriter &) = delete;
    // Stops the heartbeats and closes the file.
    ~ResetRecordWriter();

    // Creates the record at `path` (replacing what was there) with its start line, flushed
    // with its directory. Empty on success, else what failed, naming the file.
    QString start(const QString &path, const ResetStart &start);
    // Appends one heartbeat, flushed. Empty on success, else what failed.
    QString heartbeat();
    // Heartbeats every `interval` from now on, on a thread of their own (so that nothing the
    // run's own thread waits for can hold them up), until stopHeartbeats() or the writer goes.
    // While they run, heartbeat() is the thread's alone.
    void startHeartbeats(std::chrono::milliseconds interval = kHeartbeatInterval);
    void stopHeartbeats();
    // The first heartbeat the thread could not write; the thread stops at it. Empty while none
    // failed.
    QString heartbeatError() const;

private:
    QString writeLine(const QByteArray &line);

    int fd_ = -1;
    QString path_;
    int64_t heartbeats_ = 0;
    std::jthread thread_;
    mutable std::mutex mutex_; // the thread's error and its wake-up
    std::condition_variable_any wake_;
    QString threadError_;
};

// A record as read back.
struct ResetRecordRead {
    QString error; // empty when the record could be read; then the fields below hold
    ResetStart start;
    double heartbeatSeconds = 0.0;
    std::vector<Heartbeat> heartbeats;
    bool tornTail = false; // a last line cut short (the machine went down while it was written)
};

ResetRecordRead readResetRecord(const QString &path);

// What the resume finds after the boot, about the card the record names.
struct ResumeFacts {
    CardIdentity card;             // the card at the record's number, as it is now
    uint32_t bootStatusStatus = 0; // the status of the boot status's read; 0: `bootFlags` hold
    uint32_t bootFlags = 0;        // the kernel's WDIOF_* flags (WDIOF_CARDRESET 0x20)
    QString bootId;                // the boot the resume runs in
};

// The verdict of the record's check from `path` and what the resume found; the case is named
// after that check. Timing passes when the boot status shows the card's reset, the machine has
// restarted since the record, and the time from the last pet to the last heartbeat (the reset
// came between it and the next) is within the record's limits. The measurement is
// "reset_after_last_pet" in seconds. Event always fails: its handler was armed with "Do Not
// Restart", so a reset is the card not doing as asked; the reason names the reset's time.
CaseRecord resumeVerdict(const QString &path, const ResumeFacts &now);

// This boot's id (/proc/sys/kernel/random/boot_id); empty where the kernel gives none.
QString currentBootId();
