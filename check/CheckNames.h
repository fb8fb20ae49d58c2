// The checks wdg-check knows, by the names --only and --skip take, in the order a card runs them.
#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringList>

inline constexpr std::array<const char *, 9> kCheckNames{
    "identity", "timing", "event", "status", "temperature", "analog", "outputs", "pwm", "speaker"};

// The names of a comma-separated list ("timing,event"), in the list's order and each once; an
// empty `unknown` on success, else the first name that is no check (or "" for an empty entry).
QStringList parseCheckList(const QString &list, std::optional<QString> &unknown);

// Every check's name, in kCheckNames' order.
QStringList allCheckNames();
