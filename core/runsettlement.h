#pragma once
// The point past which a run's archive job can no longer be stopped: its result is about to
// take its place. Whoever ends a run on a termination signal installs the hook and decides
// there, once and for all, between a signal and the job: either the run is settled (no signal
// ends it from then on, and it exits with its own code) or it is already ending on a signal.

using RunSettleHook = bool (*)();

// One hook per process; null removes it.
void setRunSettleHook(RunSettleHook hook);

// True when the job may put its result in place: the run then ends with its own exit code
// whatever comes after. False when the run is already ending on a signal: the result must not
// be put in place. True without a hook.
bool settleRun();
