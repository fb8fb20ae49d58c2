/*
 * Keeps a record on disk that outlives a reset of the machine, and judges it after the restart.
 * The writer puts down a start line with the card, the limits, the boot id and the last pet, then
 * a thread adds heartbeats, each flushed before the next, until the machine goes down. Afterwards
 * readResetRecord() parses the lines, allowing for a torn end, and resumeVerdict() compares them
 * with the card and boot found now. The time from the last pet to the last heartbeat is the
 * measured reset time. The JSON keys are shared by writer and reader and must change together.
 */
#include "check/ResetRecord.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "check/Reports.h"
#include "tervex_extras.h"

namespace {

// Must not be 0: a line without "reset_run" reads as 0 in startFrom() and has to be refused.
constexpr int kRecordVersion = 1;
constexpr const char *kMeasurement = "reset_after_last_pet";
// The check of a record written before records named theirs: only the timing check wrote them.
constexpr const char *kFirstRecordingCheck = "timing";
// A record is a start line and ten heartbeats a second until the reset: far below this.
constexpr qint64 kRecordMax = qint64{16} * 1024 * 1024;

// Reads errno, so it must be called before anything else can change it.
QString systemError(const QString &what, const QString &path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// UTC with milliseconds, the form that timeFrom() parses back.
QString wallText(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString seconds(double value) {
    return QString::number(value, 'f', 2) + QStringLiteral(" s");
}

// fsync of the folder that holds `path`, so that a file just made is found after a reset.
int syncDirectoryOf(const QString &path) {
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // errno is saved before close(), which could overwrite it.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// A missing key gives an empty text and so an invalid date, which is refused like a malformed one.
std::optional<RecordTime> timeFrom(const QJsonObject &line, const char *wallKey,
                                   const char *clockKey) {
    const QDateTime wall =
        QDateTime::fromString(line.value(QLatin1String(wallKey)).toString(), Qt::ISODateWithMs);
    const QJsonValue clock = line.value(QLatin1String(clockKey));
    if (!wall.isValid() || !clock.isDouble()) {
        return std::nullopt;
    }
    return RecordTime{wall, clock.toDouble()};
}

// Leaves `value` untouched when the key is missing, not a number or not finite.
bool number(const QJsonObject &line, const char *key, double &value) {
    const QJsonValue entry = line.value(QLatin1String(key));
    if (!entry.isDouble() || !std::isfinite(entry.toDouble())) {
        return false;
    }
    value = entry.toDouble();
    return true;
}

// heartbeatSeconds may already be set when a later key makes this return nothing; use it only with
// a result.
std::optional<ResetStart> startFrom(const QJsonObject &line, double &heartbeatSeconds) {
    if (line.value(QLatin1String("reset_run")).toInt() != kRecordVersion) {
        return std::nullopt;
    }
    ResetStart start;
    double card = 0.0;
    double id = 0.0;
    const auto lastPet = timeFrom(line, "last_pet", "last_pet_clock");
    if (!lastPet || !number(line, "card", card) || !number(line, "id", id) ||
        !number(line, "period_s", start.periodSeconds) ||
        !number(line, "low_s", start.lowSeconds) || !number(line, "high_s", start.highSeconds) ||
        !number(line, "heartbeat_s", heartbeatSeconds) ||
        !line.value(QLatin1String("name")).isString() ||
        !line.value(QLatin1String("boot_id")).isString()) {
        return std::nullopt;
    }
    // Only a missing key means an old record. A "check" that is not a string becomes an empty
    // text, which the next test refuses.
    const QJsonValue check = line.value(QLatin1String("check"));
    start.check =
        check.isUndefined() ? QString::fromLatin1(kFirstRecordingCheck) : check.toString();
    if (start.check != QLatin1String("timing") && start.check != QLatin1String("event")) {
        return std::nullopt;
    }
    // Numbers pass through JSON as doubles, which hold every 32-bit integer exactly, so card and
    // id come back unchanged.
    start.card = {static_cast<int32_t>(card), line.value(QLatin1String("name")).toString(),
                  static_cast<uint32_t>(id)};
    start.bootId = line.value(QLatin1String("boot_id")).toString();
    start.lastPet = *lastPet;
    return start;
}

std::optional<Heartbeat> heartbeatFrom(const QJsonObject &line) {
    double count = 0.0;
    const auto time = timeFrom(line, "time", "clock");
    if (!time || !number(line, "heartbeat", count)) {
        return std::nullopt;
    }
    return Heartbeat{static_cast<int64_t>(count), *time};
}

std::optional<QJsonObject> objectOf(const QByteArray &line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

QString identityText(const CardIdentity &card) {
    return QStringLiteral("card %1 \"%2\" (id %3)").arg(card.card).arg(card.name).arg(card.id);
}

} // namespace

// The wall time is for people and can be set while the run goes on; intervals are taken from the
// monotonic clock. That clock starts anew with each boot, so only readings from the same boot may
// be subtracted.
RecordTime RecordTime::now() {
    timespec clock{};
    ::clock_gettime(CLOCK_MONOTONIC, &clock);
    return {QDateTime::currentDateTimeUtc(),
            static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) * 1e-9};
}

// The thread writes to fd_, so it is joined before the descriptor is closed.
ResetRecordWriter::~ResetRecordWriter() {
    stopHeartbeats();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

QString ResetRecordWriter::start(const QString &path, const ResetStart &start) {
    // A thread from an earlier record must be gone before fd_, path_ and heartbeats_ change under
    // it.
    stopHeartbeats();
    if (fd_ >= 0) {
        ::close(fd_);
    }
    path_ = path;
    heartbeats_ = 0;
    // A failed open leaves fd_ negative, which heartbeat() answers with an error and the
    // destructor leaves alone.
    fd_ =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        return systemError(QStringLiteral("cannot create"), path);
    }
    const QJsonObject line{
        {"reset_run", kRecordVersion},
        {"check", start.check},
        {"card", start.card.card},
        {"name", start.card.name},
        {"id", static_cast<double>(start.card.id)},
        {"period_s", start.periodSeconds},
        {"low_s", start.lowSeconds},
        {"high_s", start.highSeconds},
        {"heartbeat_s", std::chrono::duration<double>(kHeartbeatInterval).count()},
        {"boot_id", start.bootId},
        {"last_pet", wallText(start.lastPet.wall)},
        {"last_pet_clock", start.lastPet.clock},
    };
    if (QString error = writeLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
        !error.isEmpty()) {
        return error;
    }
    if (const int error = syncDirectoryOf(path); error != 0) {
        // systemError() takes its reason from errno, so the saved error is put back there.
        errno = error;
        return systemError(QStringLiteral("cannot flush the folder of"), path);
    }
    return {};
}

// Counts from 1, as start() sets the counter to 0. mutex_ does not cover fd_ or the counter, so
// nothing else may call this while the heartbeat thread runs.
QString ResetRecordWriter::heartbeat() {
    if (fd_ < 0) {
        return QStringLiteral("no record started");
    }
    const RecordTime time = RecordTime::now();
    const QJsonObject line{{"heartbeat", static_cast<double>(++heartbeats_)},
                           {"time", wallText(time.wall)},
                           {"clock", time.clock}};
    return writeLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

QString ResetRecordWriter::writeLine(const QByteArray &line) {
    // One write per line, so that a reset leaves at most the last line torn.
    const QByteArray text = line + '\n';
    qsizetype written = 0;
    // write() may take only part of the text or be interrupted by a signal; the loop sends the
    // rest, and EINTR is not an error.
    while (written < text.size()) {
        const ssize_t count = ::write(fd_, text.constData() + written,
                                      static_cast<std::size_t>(text.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return systemError(QStringLiteral("cannot write"), path_);
        }
        written += count;
    }
    // Without the flush a line could still be in memory when the machine resets, and the last
    // heartbeat found would be too early.
    if (::fsync(fd_) != 0) {
        return systemError(QStringLiteral("cannot flush"), path_);
    }
    return {};
}

// The first heartbeat is written at once, the others at the interval. The first error is kept for
// heartbeatError() and ends the thread.
void ResetRecordWriter::startHeartbeats(std::chrono::milliseconds interval) {
    stopHeartbeats();
    {
        const std::lock_guard lock(mutex_);
        threadError_.clear();
    }
    thread_ = std::jthread([this, interval](const std::stop_token &stop) {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            if (QString error = heartbeat(); !error.isEmpty()) {
                const std::lock_guard lock(mutex_);
                threadError_ = std::move(error);
                return;
            }
            // The due time moves on from the previous due time, not from now, so the time spent
            // writing does not add up: at 100 ms, a write of 30 ms leaves a wait of 70 ms. After a
            // long stall the missed beats follow without a wait.
            next += interval;
            std::unique_lock lock(mutex_);
            // The predicate is never true, so only the due time or a stop request ends the wait,
            // not a stray wake-up. The lock is released before the next heartbeat, so
            // heartbeatError() does not wait for the disk.
            if (wake_.wait_until(lock, stop, next, [] { return false; }); stop.stop_requested()) {
                return;
            }
        }
    });
}

// May be called again or with no thread started, but not from the heartbeat thread, which cannot
// join itself. The error stays readable until the next startHeartbeats().
void ResetRecordWriter::stopHeartbeats() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

QString ResetRecordWriter::heartbeatError() const {
    const std::lock_guard lock(mutex_);
    return threadError_;
}

ResetRecordRead readResetRecord(const QString &path) {
    ResetRecordRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return read;
    }
    // One byte more than allowed, so that a file that is too large shows without being read whole.
    QByteArray text = file.read(kRecordMax + 1);
    if (text.size() > kRecordMax) {
        read.error = QStringLiteral("%1 is too large for a reset run's record").arg(path);
        return read;
    }
    // A file system may show a cut write as zeros at the end.
    while (!text.isEmpty() && text.back() == '\0') {
        text.chop(1);
    }
    // The last piece is what follows the last break: "A\nB\n" gives A, B and an empty piece, a
    // clean end, while "A\nB" gives A and a torn B. Even an empty text gives one piece, so
    // takeLast() has something to take.
    QList<QByteArray> lines = text.split('\n');
    // Whatever follows the last line break was cut short by the reset.
    const bool ended = text.endsWith('\n');
    QByteArray rest = lines.takeLast();
    if (!ended && !rest.isEmpty()) {
        read.tornTail = true;
    }
    // The start line gets no such allowance: cut before its break it was taken off above, and the
    // file is refused.
    const auto start = lines.isEmpty() ? std::nullopt : objectOf(lines.front());
    const auto started = start ? startFrom(*start, read.heartbeatSeconds) : std::nullopt;
    if (!started) {
        read.error = QStringLiteral("%1 is not the record of a reset run").arg(path);
        return read;
    }
    read.start = *started;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto object = objectOf(lines[i]);
        auto heartbeat = object ? heartbeatFrom(*object) : std::nullopt;
        // Only one torn piece is forgiven. If one was already taken off, the line before it had
        // been finished, so a fault in it is an error.
        const bool last = i + 1 == lines.size() && !read.tornTail;
        if (!heartbeat && last) {
            // A line cut short and its break written: as torn as one without.
            read.tornTail = true;
            break;
        }
        if (!heartbeat) {
            read.error = QStringLiteral("%1: line %2 is not a heartbeat").arg(path).arg(i + 1);
            return read;
        }
        read.heartbeats.push_back(*heartbeat);
    }
    return read;
}

CaseRecord resumeVerdict(const QString &path, const ResumeFacts &now) {
    CaseRecord verdict;
    // Stands in until the record is read, so that a refusal of the file still names a check.
    verdict.check = QString::fromLatin1(kFirstRecordingCheck);
    verdict.card = now.card.card;
    verdict.started = QDateTime::currentDateTimeUtc();
    const auto step = [&](const QString &text) {
        verdict.steps.push_back({QDateTime::currentDateTimeUtc(), text});
    };
    // The first failure becomes the reason; later ones are only added to the steps. The checks
    // below therefore go on after a failure, and the steps show all that did not match.
    const auto fail = [&](const QString &reason) {
        if (verdict.outcome != Outcome::Fail) {
            verdict.outcome = Outcome::Fail;
            verdict.reason = reason;
        }
        step(reason);
    };

    const ResetRecordRead read = readResetRecord(path);
    if (!read.error.isEmpty()) {
        fail(read.error);
        return verdict;
    }
    const ResetStart &start = read.start;
    verdict.check = start.check;
    verdict.started = start.lastPet.wall;
    step(QStringLiteral("record of %1 read: period %2, last pet at %3, %4 heartbeats%5")
             .arg(identityText(start.card), seconds(start.periodSeconds),
                  wallText(start.lastPet.wall))
             .arg(read.heartbeats.size())
             .arg(read.tornTail ? QStringLiteral(", the last line cut short") : QString()));

    if (start.card.card != now.card.card || start.card.name != now.card.name ||
        start.card.id != now.card.id) {
        fail(QStringLiteral("the record is of %1, but %2 is here now")
                 .arg(identityText(start.card), identityText(now.card)));
    }
    // An unreadable boot id cannot show a restart, so it fails like an unchanged one.
    if (now.bootId.isEmpty() || now.bootId == start.bootId) {
        fail(QStringLiteral("the machine has not restarted since the record was written"));
    }
    // The flags are looked at only when reading them succeeded.
    if (now.bootStatusStatus != 0) {
        fail(QStringLiteral("the boot status of card %1 could not be read: error %2")
                 .arg(now.card.card)
                 .arg(now.bootStatusStatus));
    } else if ((now.bootFlags & TERVEX_BOOT_CARD_RESET) == 0) {
        fail(QStringLiteral("the boot status of card %1 (0x%2) does not show that its watchdog "
                            "reset the machine (WDIOF_CARDRESET, 0x20)")
                 .arg(now.card.card)
                 .arg(now.bootFlags, 4, 16, QLatin1Char('0')));
    }
    if (read.heartbeats.empty()) {
        fail(QStringLiteral("the record has no heartbeat: when the machine went down is not "
                            "known"));
        // Without a heartbeat there is no time to measure, and back() below needs an entry.
        return verdict;
    }
    // The machine ran at the last heartbeat and was down before the next one was due.
    const Heartbeat &last = read.heartbeats.back();
    Measurement measurement;
    measurement.name = QString::fromLatin1(kMeasurement);
    // Both readings are from the boot that wrote the record. A last pet at 1000.00 and a last
    // heartbeat at 1004.90 give 4.90 s; with ten heartbeats a second the reset came up to about
    // 0.1 s later, so the value tends to read short.
    measurement.value = last.time.clock - start.lastPet.clock;
    measurement.units = QStringLiteral("s");
    measurement.low = start.lowSeconds;
    measurement.high = start.highSeconds;
    measurement.time = last.time.wall;
    const bool within =
        measurement.value >= start.lowSeconds && measurement.value <= start.highSeconds;
    measurement.outcome = within ? Outcome::Pass : Outcome::Fail;
    verdict.measurements.push_back(measurement);
    verdict.seconds = measurement.value;
    step(QStringLiteral("last heartbeat at %1, %2 after the last pet")
             .arg(wallText(last.time.wall), seconds(measurement.value)));
    if (!within) {
        fail(measurementText(measurement));
    }
    // Hence a resumed "event" record never passes: a reset that meets every other test still fails
    // here.
    if (start.check == QLatin1String("event") && verdict.outcome != Outcome::Fail) {
        // The card did reset the machine, but its event handler asked it not to.
        fail(QStringLiteral("the card reset the machine, %1 after the last pet, although its "
                            "event handler was armed with \"Do Not Restart\"")
                 .arg(seconds(measurement.value)));
    }
    if (verdict.outcome == Outcome::Pass) {
        step(QStringLiteral("the card reset the machine, %1 after the last pet")
                 .arg(seconds(measurement.value)));
    }
    return verdict;
}

// The kernel makes a new id at each boot. An empty result means it could not be read, which
// resumeVerdict() counts as a failure.
QString currentBootId() {
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.readAll().trimmed());
}
