#pragma once

#include <string>

// Writes the coverage index of one input file: its swath edge points as one MultiPoint
// GeoJSON feature in "<input folder>/index/<base name>.json"; logs the outcome and
// empties g_edgePoints. Does nothing when there are no edge points.
void writeIndexFile(const std::string& inputPath);
