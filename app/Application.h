// The application object: style, font and the fault report for faults escaping handlers.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Events that an event loop nested inside the delivery of another event delivered: each
    // could run a handler while another handler is still active. None is expected; the
    // first is also logged as a warning.
    int nestedDeliveries() const { return nested_; }

private:
    int deliveryDepth_ = 0;
    int outerLoopLevel_ = 0; // event loops running when the outermost delivery began
    int nested_ = 0;
};
