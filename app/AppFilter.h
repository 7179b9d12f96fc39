#pragma once

#include <QObject>

// Swallows mouse clicks and key strokes application-wide while a long operation runs;
// everything else (moves, wheel, paint, timers) passes.
class AppFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The one filter of the process, installed on the application object while a long
// operation runs; owned by no widget.
extern AppFilter filter;
