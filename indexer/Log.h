#pragma once
// The run's one log, "c:\temp\Wendrel.log" (g_log, RunState.h): fixed messages, mostly
// followed by a path; every line end is followed by a flush.

#include "RunState.h"

#include <string>

// Writes `message`, then `path`, then a line end, and flushes.
void logLine(const char* message, const std::string& path = std::string());
