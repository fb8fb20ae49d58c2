// The window's controls as tests/controls.json lists them: the one table of names, kinds,
// parents, captions, places, accessible names and roles that the tests and scripts share.
#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QString>

struct ControlEntry {
    QString name;
    QString kind;   // the Qt class the control is or derives from
    QString parent; // empty for the window
    std::optional<QString> caption;
    QRect rect; // in the parent; for the window its client size
    std::optional<QString> accessible;
    std::optional<QString> role; // a QAccessible::Role name
};

const std::vector<ControlEntry> &controlTable();
// The entry named `name`; throws std::out_of_range for a name the table lacks.
const ControlEntry &controlEntry(const QString &name);
// Where a user clicks the control in the window's client area: 6 px in from its left edge at
// half its height, on a button's face and on a check box's or radio button's indicator.
QPoint clickPoint(const QString &name);

// Failure messages show texts as text and rectangles by their numbers.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QRect &rect, std::ostream *out) {
    *out << '(' << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height()
         << ')';
}
