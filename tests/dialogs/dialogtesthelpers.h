#pragma once
// Helpers of the dialog tests: answering the modal questions a test runs into, finding buttons
// by their text, and reading the remembered answers.

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>

#include "fileops/UserActions.h"

// The handler sees every modal widget that comes up (each one once) and answers it; a watchdog
// ends the process instead of letting a forgotten question hang the run.
class ModalAnswerer : public QObject
{
public:
    using Handler = std::function<void(QWidget *modal)>;

    explicit ModalAnswerer(Handler handler, int watchdogMs = 30000)
        : m_handler(std::move(handler))
    {
        connect(&m_poll, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_poll.start(10);
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [] { qFatal("A modal question was left unanswered"); });
        m_watchdog.start(watchdogMs);
    }

    // Widgets that the handler must leave alone (the window under test itself).
    void ignore(QWidget *widget) { m_ignored << widget; }

    QStringList titles; // window titles of the questions answered, in order

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || m_ignored.contains(modal) || m_answered.contains(modal))
            return;
        m_answered << modal;
        titles << modal->windowTitle();
        // Answered on the next turn of the loop, so that the question's own exec() has started.
        QTimer::singleShot(0, modal, [this, modal] { m_handler(modal); });
    }

    Handler m_handler;
    QTimer m_poll;
    QTimer m_watchdog;
    QList<QPointer<QWidget>> m_ignored;
    QList<QPointer<QWidget>> m_answered;
};

// The push button of a widget that shows the given text.
inline QPushButton *buttonWithText(QWidget *parent, const QString &text)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Every selected remembered answer as "action:all" or "action:one", separated by blanks.
inline QString storedAnswers()
{
    QStringList answers;
    for (int i = 0; i < UA_Count; ++i) {
        const UserActionState &state = UserActions::m_actions[i];
        if (state.selected)
            answers << QStringLiteral("%1:%2").arg(i).arg(state.forAll ? "all" : "one");
    }
    return answers.join(QLatin1Char(' '));
}
