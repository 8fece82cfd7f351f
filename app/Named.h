#pragma once

#include <QString>

// Gives a widget, action or model its object name, by which tests and the accessibility tools find it.
template <typename Object>
Object *named(Object *object, const QString &name)
{
    object->setObjectName(name);
    return object;
}
