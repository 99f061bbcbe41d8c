#pragma once
// The run: command line, log, projection set-up, input list, and per input file the
// datagram loop followed by the index and track writers. The process-wide state they
// share, and what of it carries over from one input file to the next: RunState.h.

// The whole run; the result is the process's exit code (0, or -1 when the arguments
// are too few or an input file cannot be opened).
int indexerMain(int argc, char* argv[]);
