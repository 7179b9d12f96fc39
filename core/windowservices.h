#pragma once
// What the layers below the main window may ask of it: whether it exists, the long-operation
// state and the file-system refresh of its panels. The window registers itself when it is
// made and withdraws when it goes; in a command-line job none is registered, so code that
// also runs in a job asks isMainDialogUsed() first.

class WindowServices
{
public:
    // True while a main window is registered, i.e. the program runs in window mode.
    static bool isMainDialogUsed();
    // The registered window; null when there is none.
    static WindowServices *getInstance();
    static void registerInstance(WindowServices *window);
    // Withdraws the window when it is the registered one.
    static void withdrawInstance(WindowServices *window);

    // Wait cursor and no clicks or keys until setEndedLongOperation; the calls do not nest.
    // These may be called from any thread and act on the GUI thread.
    virtual void setStartedLongOperation() = 0;
    // Removes every override cursor and the input filter.
    virtual void setEndedLongOperation() = 0;
    // Pauses (false) or resumes (true) the file-system refresh of panel 0 or 1.
    virtual void setFileSystemRefreshEnabled(int panel, bool enabled) = 0;

protected:
    ~WindowServices() = default;
};

// The long-operation state for the life of a scope, when the program runs in window mode.
class LongOperationScope
{
public:
    LongOperationScope()
        : m_window(WindowServices::getInstance())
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
    WindowServices *m_window;
};
