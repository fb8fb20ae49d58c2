// Counts the events of one type that the widgets it watches receive.
#pragma once

#include <map>

#include <QEvent>
#include <QObject>
#include <QWidget>

// Tallies per widget the events of the chosen type, and only for widgets it is installed on with
// installEventFilter; total() adds up the tallies.
class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type counted) : type_(counted) {}
    std::map<QWidget *, int> counts;
    int total() const {
        int sum = 0;
        for (const auto &[widget, times] : counts) {
            sum += times;
        }
        return sum;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == type_) {
            // The cast is unchecked, so install this filter on widgets only.
            ++counts[static_cast<QWidget *>(watched)];
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
};
