#pragma once

#include <QFileSystemModel>
#include <QMainWindow>
#include <QMutex>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTreeView>
#include <atomic>
#include <functional>

// The program's single main window. Code outside the window reaches it through the static
// services below; the long-operation pair and the refresh switch may be called from any
// thread and always act on the GUI thread.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Creates the window on first use. Only the GUI thread may create it: another thread
    // asks isMainDialogUsed() first and gets null when no window exists.
    static MainWindow *getInstance();
    // True once the window exists, i.e. the program runs in window mode.
    static bool isMainDialogUsed();

    // Wait cursor and no clicks or keys until setEndedLongOperation; the calls do not nest.
    void setStartedLongOperation();
    // Removes every override cursor and the input filter.
    void setEndedLongOperation();
    // Pauses (false) or resumes (true) the file-system refresh of panel 0 or 1.
    void setFileSystemRefreshEnabled(int panel, bool enabled);

    static void setDropEventStarted();
    static void setDropEventEnded();
    static bool isDropEventHappenning();
    static qint64 lastTimeLeftButtonWasPressed();
    qint64 getLastDragExtractionTime() const;
    qint64 getLastDragCancelationTime() const;

    // The file-system model and view of a panel, handed over by the code that builds the
    // panels; the refresh switch acts on them.
    void setPanelFileSystemView(int panel, QFileSystemModel *model, QTreeView *view);

    static bool m_isDropEventHappenning;
    static qint64 m_lastTimeLeftButtonWasPressed;

private:
    static bool isValidPanel(int panel);
    // Runs work at once on the GUI thread; from another thread it is queued there, in call
    // order, and the caller goes on without waiting.
    void runOnGuiThread(std::function<void()> work);
    void runPostedCalls();
    void applyFileSystemRefresh(int panel, bool enabled);

    static std::atomic<MainWindow *> instance;
    // Per panel, the folder shown when its refresh was last switched off.
    static QString savedRootPath[2];

    // Calls posted from other threads, oldest first. The refresh switch processes events,
    // so a later call could otherwise run nested inside an earlier one.
    QMutex m_postedMutex;
    QQueue<std::function<void()>> m_postedCalls;
    bool m_runningPostedCalls = false; // GUI thread only

    QPointer<QFileSystemModel> m_panelFileModel[2];
    QPointer<QTreeView> m_panelView[2];
};

// The long-operation state for the life of a scope, when the program runs in window mode.
class LongOperationScope
{
public:
    LongOperationScope()
        : m_window(MainWindow::isMainDialogUsed() ? MainWindow::getInstance() : nullptr)
    {
        if (m_window)
            m_window->setStartedLongOperation();
    }
    ~LongOperationScope()
    {
        if (m_window)
            m_window->setEndedLongOperation();
    }
    LongOperationScope(const LongOperationScope &) = delete;
    LongOperationScope &operator=(const LongOperationScope &) = delete;

private:
    MainWindow *m_window;
};
