// TAP 14, un-nested: "ok"/"not ok" per case, "# SKIP reason" for skips, YAML diagnostics with
// the message and the measurements for failures, the plan last, "Bail out!" when interrupted.
#include "check/Reports.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

// A TAP line's text: line breaks and tabs become spaces, other control characters "\xHH".
QString oneLine(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t') {
            out += QLatin1Char(' ');
        } else if (u < 0x20 || u == 0x7F) {
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// A description: '#' would start a directive and '\' escapes it.
QString description(const QString &text) {
    QString out = oneLine(text);
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('#'), QStringLiteral("\\#"));
    return out;
}

// A YAML double-quoted scalar; what YAML does not let stand in it is escaped as "\xHH", which
// TAP harnesses' YAML readers know as well.
QString yamlString(const QString &text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

// A YAML number, the shortest text that reads back as the same value, whatever the locale.
QString yamlNumber(double value) {
    if (std::isnan(value)) {
        return QStringLiteral(".nan");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral(".inf") : QStringLiteral("-.inf");
    }
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString yamlLimit(const std::optional<double> &value) {
    return value ? yamlNumber(*value) : QStringLiteral("~");
}

QString diagnostics(const CaseRecord &record) {
    QString yaml = QStringLiteral("  ---\n  message: %1\n").arg(yamlString(caseMessage(record)));
    if (!record.measurements.empty()) {
        yaml += QStringLiteral("  measurements:\n");
    }
    for (const Measurement &m : record.measurements) {
        yaml += QStringLiteral("    - name: %1\n").arg(yamlString(m.name));
        yaml += QStringLiteral("      value: %1\n").arg(yamlNumber(m.value));
        yaml += QStringLiteral("      units: %1\n").arg(yamlString(m.units));
        yaml += QStringLiteral("      low: %1\n").arg(yamlLimit(m.low));
        yaml += QStringLiteral("      high: %1\n").arg(yamlLimit(m.high));
        yaml += QStringLiteral("      outcome: %1\n").arg(QLatin1String(outcomeName(m.outcome)));
        const QString time = isoTime(m.time);
        yaml += QStringLiteral("      time: %1\n")
                    .arg(time.isEmpty() ? QStringLiteral("~") : yamlString(time));
    }
    return yaml + QStringLiteral("  ...\n");
}

} // namespace

QByteArray tapHeader() {
    return QByteArrayLiteral("TAP version 14\n");
}

QByteArray tapCase(const CaseRecord &record, int number) {
    const QString name =
        description(QStringLiteral("card%1 %2").arg(record.card).arg(caseName(record)));
    QString line =
        QStringLiteral("%1 %2 - %3")
            .arg(record.outcome == Outcome::Fail ? QStringLiteral("not ok") : QStringLiteral("ok"))
            .arg(number)
            .arg(name);
    if (record.outcome == Outcome::Skip) {
        line += QStringLiteral(" # SKIP ") + oneLine(caseMessage(record));
    }
    line += QLatin1Char('\n');
    if (record.outcome == Outcome::Fail) {
        line += diagnostics(record);
    }
    return line.toUtf8();
}

QByteArray tapEnd(const RunRecord &record) {
    if (record.interrupted) {
        // No plan: the run did not end, and a harness stops at the bail-out.
        return (QStringLiteral("Bail out! ") + oneLine(interruptionMessage(record)) +
                QLatin1Char('\n'))
            .toUtf8();
    }
    if (record.cases.empty()) {
        return QByteArrayLiteral("1..0 # SKIP no checks ran\n");
    }
    return QStringLiteral("1..%1\n").arg(record.cases.size()).toUtf8();
}

QByteArray tapReport(const RunRecord &record) {
    QByteArray out = tapHeader();
    int number = 0;
    for (const CaseRecord &c : record.cases) {
        out += tapCase(c, ++number);
    }
    return out + tapEnd(record);
}
