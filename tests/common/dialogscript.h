#pragma once
// Answers the dialogs and popup menus a test expects, in the order it expects them: each step
// names the dialog (by window title, or any question when empty) and the button to press, or
// reads a popup menu's entries. Progress windows come and go by themselves and are left alone.
// A question nobody expected is closed with Escape and reported; a step whose dialog never
// came shows in pending(). A step that leaves its window open fails the test at once, naming
// the window and the step, and the window is closed so that the test goes on; a run that stays
// stuck in a window all the same ends the process.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace testhelpers {

class DialogScript : public QObject
{
public:
    explicit DialogScript(int watchdogMs = 120000)
    {
        connect(&m_poll, &QTimer::timeout, this, &DialogScript::poll);
        m_poll.start(20);
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            qFatal("Stuck in a window; pending steps: %s", qPrintable(pending().join(", ")));
        });
        m_watchdog.start(watchdogMs);
    }

    // Expects a dialog with this title (any title when empty) and presses the button whose
    // text (without "&") or object name is button.
    DialogScript &press(const QString &button, const QString &title = QString())
    {
        return handle(title, button, [button](QWidget *dialog) { pressButton(dialog, button); });
    }

    // Expects a dialog with this title and lets the action answer it.
    DialogScript &handle(const QString &title, const QString &label, std::function<void(QWidget *)> action)
    {
        m_steps.append({title, label, std::move(action), false, nullptr, QString()});
        return *this;
    }

    // Expects a popup menu: its entries go to entries; then the entry of that text is chosen,
    // or the menu is closed when trigger is empty.
    DialogScript &readMenu(QStringList *entries, const QString &trigger = QString())
    {
        m_steps.append({QString(), QStringLiteral("menu"), nullptr, true, entries, trigger});
        return *this;
    }

    // The steps whose dialog or menu has not come (yet).
    QStringList pending() const
    {
        QStringList names;
        for (const Step &step : m_steps)
            names << stepName(step);
        return names;
    }

    QStringList unexpected; // titles of questions no step expected

    static void pressButton(QWidget *dialog, const QString &name)
    {
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && (button->text().remove(QLatin1Char('&')) == name || button->objectName() == name)) {
                button->click();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("No button \"%1\" in \"%2\"").arg(name, dialog->windowTitle())));
    }

private:
    struct Step
    {
        QString title;
        QString label;
        std::function<void(QWidget *)> action;
        bool menu;
        QStringList *entries;
        QString trigger;
    };

    static QString stepName(const Step &step)
    {
        return (step.title.isEmpty() ? QString() : step.title + QLatin1Char(':')) + step.label;
    }

    static bool isProgressWindow(const QWidget *widget)
    {
        const QByteArray name = widget->metaObject()->className();
        return name == "ArchiveProgressDlg" || name == "CopyProgressDialog" || name == "DeleteProgressDialog";
    }

    void poll()
    {
        if (checkLeftOpen())
            return;
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            answerMenu(menu);
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || isProgressWindow(modal) || m_answered.contains(modal))
            return;
        m_answered << modal;
        if (m_steps.isEmpty() || m_steps.first().menu
            || (!m_steps.first().title.isEmpty() && m_steps.first().title != modal->windowTitle())) {
            unexpected << modal->windowTitle();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        const Step step = m_steps.takeFirst();
        step.action(modal);
        // Looked at on the next turn: a close the answer posted has taken effect by then.
        m_lastAnswered = {modal, stepName(step)};
    }

    // Whether the last answered window is still up with nothing above it: then its step failed.
    bool checkLeftOpen()
    {
        const LastAnswer last = m_lastAnswered;
        m_lastAnswered = LastAnswer();
        QWidget *window = last.window;
        if (!window || !window->isVisible() || QApplication::activeModalWidget() != window
            || QApplication::activePopupWidget())
            return false;
        const QString title = window->windowTitle().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                              : window->windowTitle();
        QTest::qFail(qPrintable(QStringLiteral("The step \"%1\" left the window \"%2\" open").arg(last.step, title)),
                     __FILE__, __LINE__);
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
        return true;
    }

    void answerMenu(QMenu *menu)
    {
        if (m_steps.isEmpty() || !m_steps.first().menu) {
            unexpected << QStringLiteral("menu");
            menu->close();
            return;
        }
        const Step step = m_steps.takeFirst();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            *step.entries << action->text();
            if (action->text() == step.trigger)
                chosen = action;
        }
        menu->hide();
        if (chosen)
            chosen->trigger();
    }

    struct LastAnswer
    {
        QPointer<QWidget> window;
        QString step;
    };

    QList<Step> m_steps;
    LastAnswer m_lastAnswered;
    QList<QPointer<QWidget>> m_answered;
    QTimer m_poll;
    QTimer m_watchdog;
};

} // namespace testhelpers
