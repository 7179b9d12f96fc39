/*
 * Keeps the single hook in an atomic pointer; with no hook, settling always succeeds.
 */
#include "core/runsettlement.h"

#include <atomic>

namespace {

std::atomic<RunSettleHook> s_hook{nullptr};

} // namespace

void setRunSettleHook(RunSettleHook hook)
{
    s_hook.store(hook);
}

bool settleRun()
{
    const RunSettleHook hook = s_hook.load();
    return !hook || hook();
}
