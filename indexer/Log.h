#pragma once
// The run's one log, "c:\temp\Wendrel.log": fixed messages, mostly followed by a path;
// every line end is followed by a flush.

#include <fstream>
#include <string>

extern std::ofstream g_log;

// Writes `message`, then `path`, then a line end, and flushes.
void logLine(const char* message, const std::string& path = std::string());
