#include "core/windowservices.h"

#include <atomic>

namespace {

// Written on the GUI thread when the window comes and goes, read from any thread.
std::atomic<WindowServices *> s_window{nullptr};

} // namespace

bool WindowServices::isMainDialogUsed()
{
    return s_window.load() != nullptr;
}

WindowServices *WindowServices::getInstance()
{
    return s_window.load();
}

void WindowServices::registerInstance(WindowServices *window)
{
    s_window.store(window);
}

void WindowServices::withdrawInstance(WindowServices *window)
{
    s_window.compare_exchange_strong(window, nullptr);
}
