// The window's controls and timers as a user or a screen reader reaches them: by object name,
// anywhere under the window. Tests and benchmarks hold them through FormControls, filled once
// per window, and never through the window class's members.
#pragma once

#include <stdexcept>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QString>
#include <QTimer>
#include <QWidget>

// A name the window lacks, has twice, or gives to an object of another kind.
class MissingControl : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one object named `name` under `window`, at any depth (sections and procedure objects
// in between), as a `T`. Throws MissingControl, naming it, when there is none, more than one,
// or it is not a `T`: no caller gets a null to trip over later.
template <class T> T *formObject(const QObject &window, const QString &name) {
    // The search goes through all descendants but leaves out the window itself, and the name must
    // match exactly. Asking for plain QObjects instead of T keeps the failures apart: an object of
    // the wrong kind is still found and can be named in the message, and two objects sharing a
    // name are noticed even if just one of them is a T.
    const QList<QObject *> found = window.findChildren<QObject *>(name);
    // Builds the tail that the three messages share, and does so only when one of them is thrown.
    // The leading space joins it to the words before: for CardCombo in a window whose object name
    // is W, the first message reads "no object 'CardCombo' under W".
    const auto where = [&] {
        return " '" + name.toStdString() + "' under " + window.objectName().toStdString();
    };
    // This has to come before the calls of front() below, which are undefined on an empty list.
    if (found.isEmpty()) {
        throw MissingControl("no object" + where());
    }
    // With two matches the first would depend on the order in which the children were created or
    // parented, so a test could drive the wrong control without noticing. Two objects named
    // DOCheck0 give "2 objects 'DOCheck0' under W". Past this check the list holds exactly one
    // object.
    if (found.size() > 1) {
        throw MissingControl(std::to_string(found.size()) + " objects" + where());
    }
    // The cast goes by the object's meta-object, so a class derived from T is accepted too: a
    // QLabel passes where a QFrame is asked for, since QLabel derives from QFrame. T has to be a
    // QObject class that declares Q_OBJECT, or this does not compile.
    T *object = qobject_cast<T *>(found.front());
    if (object == nullptr) {
        // The kind found comes from the object itself, the kind wanted from T. A QLabel named
        // TempButton, asked for as a QPushButton, gives "QLabel 'TempButton' under W is not a
        // QPushButton".
        throw MissingControl(std::string(found.front()->metaObject()->className()) + where() +
                             " is not a " + T::staticMetaObject.className());
    }
    // Never null. The object still belongs to its parent in the window, so the caller must not
    // delete it or use the pointer once the window is gone. It is not const even though the window
    // came in as const, which lets a caller holding a const window still act on its controls.
    return object;
}

// The window's controls and timers, kind and name, as the window names them (the names of
// tests/controls.json, and the two timers).
#define WDG_FORM_CONTROLS(X)                                                                       \
    X(QFrame, Panel2)                                                                              \
    X(QComboBox, CardCombo)                                                                        \
    X(QFrame, ControlPanel)                                                                        \
    X(QPlainTextEdit, LogMemo)                                                                     \
    X(QTimer, WDGTime)                                                                             \
    X(QTimer, PollTime)                                                                            \
    X(QGroupBox, WatchdogGroup)                                                                    \
    X(QPushButton, WDGEventButton)                                                                 \
    X(QRadioButton, MostlySoftRestartRadio)                                                        \
    X(QRadioButton, SoftRestartRadio)                                                              \
    X(QRadioButton, NoRestartRadio)                                                                \
    X(QCheckBox, DisableWDGCheck)                                                                  \
    X(QPushButton, AbortButton)                                                                    \
    X(QPushButton, GoWDGButton)                                                                    \
    X(QPushButton, CancelWDGButton)                                                                \
    X(QPushButton, Button1)                                                                        \
    X(QPushButton, TempButton)                                                                     \
    X(QLabel, TempLabel)                                                                           \
    X(QGroupBox, GroupBox1)                                                                        \
    X(QPushButton, StatusButton)                                                                   \
    X(QCheckBox, WCRRCheck)                                                                        \
    X(QCheckBox, TempGoodCheck)                                                                    \
    X(QCheckBox, StatusDICheck1)                                                                   \
    X(QCheckBox, StatusDICheck0)                                                                   \
    X(QCheckBox, FanGoodCheck)                                                                     \
    X(QCheckBox, PowerOverVCheck)                                                                  \
    X(QCheckBox, PowerUnderVCheck)                                                                 \
    X(QCheckBox, IRQGeneratedCheck)                                                                \
    X(QGroupBox, DOGroup)                                                                          \
    X(QCheckBox, DOCheck0)                                                                         \
    X(QCheckBox, DOCheck1)                                                                         \
    X(QCheckBox, DOCheck2)                                                                         \
    X(QCheckBox, DOCheck3)                                                                         \
    X(QCheckBox, DOCheck4)                                                                         \
    X(QPushButton, DOWriteButton)                                                                  \
    X(QGroupBox, DIGroup)                                                                          \
    X(QCheckBox, DICheck)                                                                          \
    X(QLabel, DILabel0)                                                                            \
    X(QLabel, DILabel1)                                                                            \
    X(QLabel, DILabel2)                                                                            \
    X(QLabel, DILabel3)                                                                            \
    X(QLabel, DILabel4)                                                                            \
    X(QLabel, DILabel5)                                                                            \
    X(QGroupBox, AIGroup)                                                                          \
    X(QCheckBox, ADCCheck)                                                                         \
    X(QLabel, InternalTempLabel)                                                                   \
    X(QLabel, RHLabel)                                                                             \
    X(QLabel, ADCLabel0)                                                                           \
    X(QLabel, ADCLabel1)                                                                           \
    X(QLabel, ADCLabel2)                                                                           \
    X(QLabel, ADCLabel3)                                                                           \
    X(QGroupBox, PWMGroup)                                                                         \
    X(QLabel, Label2)                                                                              \
    X(QSlider, DutyCycleTrack)                                                                     \
    X(QLabel, Label1)                                                                              \
    X(QPushButton, PWMButton0)                                                                     \
    X(QPushButton, PWMButton1)                                                                     \
    X(QPushButton, PWMButton2)                                                                     \
    X(QPushButton, PWMButton3)                                                                     \
    X(QPushButton, PWMButton4)                                                                     \
    X(QPushButton, PWMStopButton0)                                                                 \
    X(QPushButton, PWMStopButton1)                                                                 \
    X(QPushButton, PWMStopButton2)                                                                 \
    X(QPushButton, PWMStopButton3)                                                                 \
    X(QPushButton, PWMStopButton4)                                                                 \
    X(QGroupBox, SpeakerGroup)                                                                     \
    X(QPushButton, SpeakerOffButton)                                                               \
    X(QPushButton, SpeakerFEFFButton)                                                              \
    X(QPushButton, Speaker2kButton)                                                                \
    X(QPushButton, Speaker100Button)

// One pointer per control and timer, named as the window names it; empty until filled from
// a window.
struct FormControls {
    // Needed because the constructor below suppresses the implicit one, and FormFixture holds its
    // ui member before any window exists. Until a filled object is assigned over it every pointer
    // is null, so a test has to call start() before it touches a control.
    FormControls() = default;
    // Finds each one under `window`; throws MissingControl for the first it cannot find.
    explicit FormControls(const QWidget &window) {
// Turns one list entry into one assignment: X(QFrame, Panel2) becomes Panel2 =
// formObject<QFrame>(window, QStringLiteral("Panel2")). The same token gives the member and the
// text searched for, so the two cannot differ. The semicolon belongs inside the macro because the
// list puts nothing between its entries.
#define WDG_FIND_CONTROL(Kind, Name) Name = formObject<Kind>(window, QStringLiteral(#Name));
        // The lookups run in list order, from Panel2 to Speaker100Button, and the first failure
        // ends them: a window lacking both Panel2 and CardCombo reports just Panel2. The exception
        // leaves the constructor, so no caller ever holds a partly filled set.
        WDG_FORM_CONTROLS(WDG_FIND_CONTROL)
#undef WDG_FIND_CONTROL
    }

// Declares the members from the same list that the constructor walks, so a new entry there adds
// both the pointer and its lookup; X(QSlider, DutyCycleTrack) becomes QSlider *DutyCycleTrack =
// nullptr. The name therefore has to be a valid C++ identifier as well as the object name.
#define WDG_CONTROL_MEMBER(Kind, Name) Kind *Name = nullptr;
    // The constructor above may assign these although they are declared after it, as member
    // function bodies see the whole class. They are plain addresses: copying a FormControls, as
    // controlsOf() and start() do when they hand it on, copies no widget, and each copy is good
    // only as long as the window it was filled from.
    WDG_FORM_CONTROLS(WDG_CONTROL_MEMBER)
#undef WDG_CONTROL_MEMBER
};
