// JUnit XML as Jenkins and GitLab read it: <testsuites> with one <testsuite>, its properties at
// the suite level only, one <testcase> per case with `time` in seconds to three decimals.
#include "check/Reports.h"

#include <algorithm>
#include <cmath>

#include <QXmlStreamWriter>

namespace {

// XML 1.0 has no way to write most control characters, not even escaped: they are shown as
// "\xHH" instead, and what is not a character at all as U+FFFD.
QString xmlText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            out += QChar::ReplacementCharacter;
        } else {
            out += c;
        }
    }
    return out;
}

QString seconds(double value) {
    return QString::number(std::isfinite(value) ? std::max(value, 0.0) : 0.0, 'f', 3);
}

class Writer {
public:
    explicit Writer(QByteArray *out) : xml(out) { xml.setAutoFormatting(true); }

    void start(const QString &name) { xml.writeStartElement(name); }
    void end() { xml.writeEndElement(); }
    void attribute(const QString &name, const QString &value) {
        xml.writeAttribute(name, xmlText(value));
    }
    void text(const QString &value) { xml.writeCharacters(xmlText(value)); }
    void property(const QString &name, const QString &value) {
        start(QStringLiteral("property"));
        attribute(QStringLiteral("name"), name);
        attribute(QStringLiteral("value"), value);
        end();
    }

    QXmlStreamWriter xml;
};

void writeCase(Writer &w, const CaseRecord &record) {
    w.start(QStringLiteral("testcase"));
    w.attribute(QStringLiteral("classname"), caseClassname(record));
    w.attribute(QStringLiteral("name"), caseName(record));
    w.attribute(QStringLiteral("time"), seconds(record.seconds));
    if (record.outcome == Outcome::Fail) {
        w.start(QStringLiteral("failure"));
        w.attribute(QStringLiteral("message"), caseMessage(record));
        QString detail;
        for (const Measurement &measurement : record.measurements) {
            detail += measurementText(measurement) + QLatin1Char('\n');
        }
        w.text(detail);
        w.end();
    } else if (record.outcome == Outcome::Skip) {
        w.start(QStringLiteral("skipped"));
        w.attribute(QStringLiteral("message"), caseMessage(record));
        w.end();
    }
    if (!record.steps.empty()) {
        QString log;
        for (const Step &step : record.steps) {
            log += isoTime(step.time) + QLatin1Char(' ') + step.text + QLatin1Char('\n');
        }
        w.start(QStringLiteral("system-out"));
        w.text(log);
        w.end();
    }
    w.end();
}

} // namespace

QByteArray junitReport(const RunRecord &record) {
    // An interrupted run ends with one test case in error that says so: Jenkins and GitLab both
    // show such a case with its message and count it against the build, where the suite's
    // property alone would go unseen (GitLab shows no properties). The cases that never ended
    // are not in the record, so none of them is made up.
    const int errors = record.interrupted ? 1 : 0;
    const auto tests = QString::number(static_cast<qsizetype>(record.cases.size()) + errors);

    QByteArray out;
    Writer w(&out);
    w.xml.writeStartDocument();
    w.start(QStringLiteral("testsuites"));
    w.start(QStringLiteral("testsuite"));
    w.attribute(QStringLiteral("name"), record.tool);
    w.attribute(QStringLiteral("tests"), tests);
    w.attribute(QStringLiteral("failures"), QString::number(casesWith(record, Outcome::Fail)));
    w.attribute(QStringLiteral("errors"), QString::number(errors));
    w.attribute(QStringLiteral("skipped"), QString::number(casesWith(record, Outcome::Skip)));
    w.attribute(QStringLiteral("time"), seconds(record.seconds));
    if (record.started.isValid()) {
        // The schema CI systems check against takes the local time without its offset.
        w.attribute(QStringLiteral("timestamp"),
                    record.started.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    }
    w.attribute(QStringLiteral("hostname"), record.host);

    w.start(QStringLiteral("properties"));
    w.property(QStringLiteral("tool"), record.tool);
    w.property(QStringLiteral("version"), record.version);
    w.property(QStringLiteral("kernel"), record.kernel);
    w.property(QStringLiteral("host"), record.host);
    for (const CardIdentity &card : record.cards) {
        const QString prefix = QStringLiteral("card%1.").arg(card.card);
        w.property(prefix + QStringLiteral("name"), card.name);
        w.property(prefix + QStringLiteral("id"),
                   QStringLiteral("0x") +
                       QStringLiteral("%1").arg(card.id, 8, 16, QLatin1Char('0')).toUpper());
    }
    if (record.interrupted) {
        w.property(QStringLiteral("interrupted"), record.interruption);
    }
    w.end();

    for (const CaseRecord &c : record.cases) {
        writeCase(w, c);
    }
    if (record.interrupted) {
        w.start(QStringLiteral("testcase"));
        w.attribute(QStringLiteral("classname"), QStringLiteral("wdg-check"));
        w.attribute(QStringLiteral("name"), QStringLiteral("interrupted"));
        w.attribute(QStringLiteral("time"), seconds(0.0));
        w.start(QStringLiteral("error"));
        w.attribute(QStringLiteral("message"),
                    interruptionMessage(record) +
                        QStringLiteral("; the cases above are those that ended"));
        w.end();
        w.end();
    }
    w.end();
    w.end();
    w.xml.writeEndDocument();
    return out;
}
