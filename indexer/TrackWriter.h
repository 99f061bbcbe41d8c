#pragma once

#include <QString>

#include <cstdint>

// Writes the ship track of one input file from g_shipPositions into
// "<outputRoot>\tracks\<base name>.shipstrack" and logs the outcome. 0 when the file
// was written (the positions are then emptied) or when there was no position; -1 on
// every failure, the positions then staying for the next file's track. A track from an
// earlier run is replaced only by a whole one (writeOutputFile, OutputFile.h).
int32_t writeTrackFile(QString inputPath, const char* outputRoot);
