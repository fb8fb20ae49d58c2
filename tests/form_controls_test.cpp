// The tests' way to the window's controls: by object name at any depth, loud when a name is
// missing, doubled or of another kind, and naming the controls the control table lists.
#include <string>
#include <vector>

#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "ControlTable.h"
#include "FormControls.h"

namespace {

// A window laid out as the window will be: a control inside a section widget, a timer
// inside a procedure object that is no widget.
struct NestedWindow {
    NestedWindow() {
        window.setObjectName(QStringLiteral("MainForm"));
        section->setObjectName(QStringLiteral("WatchdogSection"));
        button->setObjectName(QStringLiteral("GoWDGButton"));
        procedure->setObjectName(QStringLiteral("TimingTest"));
        timer->setObjectName(QStringLiteral("WDGTime"));
    }

    QWidget window;
    QWidget *section = new QWidget(&window);
    QPushButton *button = new QPushButton(section);
    QObject *procedure = new QObject(&window);
    QTimer *timer = new QTimer(procedure);
};

TEST(FormControls, FindsControlsInSectionsAndTimersInProcedureObjects) {
    const NestedWindow w;
    EXPECT_EQ(formObject<QPushButton>(w.window, QStringLiteral("GoWDGButton")), w.button);
    EXPECT_EQ(formObject<QTimer>(w.window, QStringLiteral("WDGTime")), w.timer);
}

TEST(FormControls, ANameMissingDoubledOrOfAnotherKindFailsNamingIt) {
    struct Case {
        const char *what;
        const char *name;
        std::string message;
    };
    const Case cases[] = {
        {"missing", "CancelWDGButton", "no object 'CancelWDGButton' under MainForm"},
        {"doubled", "WDGTime", "2 objects 'WDGTime' under MainForm"},
        {"another kind", "TimingTest", "QObject 'TimingTest' under MainForm is not a QTimer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NestedWindow w;
        auto *second = new QTimer(w.section);
        second->setObjectName(QStringLiteral("WDGTime"));
        try {
            formObject<QTimer>(w.window, QString::fromLatin1(c.name));
            ADD_FAILURE() << "no MissingControl";
        } catch (const MissingControl &missing) {
            EXPECT_EQ(missing.what(), c.message);
        }
    }
}

// FormControls names each control of the control table as the table does, with its kind; the
// timers, which the table does not list, are all it adds.
TEST(FormControls, HoldsTheControlTablesControlsByTheirNamesAndKinds) {
    struct Field {
        QString name;
        QString kind;
    };
    const std::vector<Field> fields = {
#define WDG_FIELD(Kind, Name)                                                                      \
    {QStringLiteral(#Name), QString::fromLatin1(Kind::staticMetaObject.className())},
        WDG_FORM_CONTROLS(WDG_FIELD)
#undef WDG_FIELD
    };
    const auto fieldNamed = [&](const QString &name) -> const Field * {
        for (const Field &field : fields) {
            if (field.name == name) {
                return &field;
            }
        }
        return nullptr;
    };
    for (const ControlEntry &control : controlTable()) {
        if (control.parent.isEmpty()) {
            continue; // the window itself
        }
        const Field *field = fieldNamed(control.name);
        ASSERT_NE(field, nullptr) << control.name.toStdString() << " has no FormControls member";
        EXPECT_EQ(field->kind, control.kind) << control.name.toStdString();
    }
    for (const Field &field : fields) {
        if (field.kind != QLatin1String("QTimer")) {
            EXPECT_NO_THROW(controlEntry(field.name)) << field.name.toStdString();
        }
    }
}

} // namespace
