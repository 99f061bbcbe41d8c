/*
 * Writes the run's log lines to g_log, flushing after each one.
 */
#include "Log.h"

void logLine(const char* message, const std::string& path)
{
    g_log << message << path << std::endl;
}
