/*
 * Defines the process-wide input filter and its rule: the listed mouse and key events are
 * consumed.
 */
#include "app/AppFilter.h"

#include <QEvent>

AppFilter filter;

bool AppFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Answering true ends delivery here.
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
