#pragma once
// Puts every item of the run's process-wide state (indexer/RunState.h) back to what a
// fresh process holds: the log closed with no error or exception armed, no projection,
// no fan held, empty edge-point and position lists, the sampling clock and the scale
// factors at 0. Every test and fuzz target that drives the indexer in its own process
// starts from it, and so from the first input file of a run.

namespace testenv {

void resetRunState();

} // namespace testenv
