#pragma once
// The ship track writer: after each input file, the collected ship positions become one
// track file of mean course and speed and the simplified positions (format in
// TrackWriter.cpp).

#include <QString>

#include <cstdint>

// Writes the ship track of one input file from g_shipPositions into
// "<outputRoot>\tracks\<base name>.shipstrack". 0 when the file was written (the
// positions are then emptied) or when there was no position; -1 on every failure, the
// positions then staying for the next file's track. The log has "Saved track file " or
// "Failed to create trackfile " and the path when a file was to be written; no position,
// a single position (nothing to simplify), storage running out for the polylines and an
// exception give no log line. A track from an earlier run is replaced only by a whole
// one (writeOutputFile, OutputFile.h).
int32_t writeTrackFile(QString inputPath, const char* outputRoot);
