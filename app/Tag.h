// An integer carried by a control or timer; handlers shared by several controls read the
// tag of the control that raised the event.
#pragma once

#include <QObject>
#include <QVariant>

inline void setTag(QObject *object, int tag) {
    object->setProperty("tag", tag);
}

inline int tagOf(const QObject *object) {
    return object->property("tag").toInt();
}
