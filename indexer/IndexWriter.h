#pragma once
// The coverage index writer: after each input file, the sampled swath edge points become
// one GeoJSON file beside the input.

#include <string>

// Writes the coverage index of one input file: its swath edge points as one MultiPoint
// GeoJSON feature in "<input folder>/index/<base name>.json"; logs the outcome and
// empties g_edgePoints. Does nothing when there are no edge points. Throws nothing: an
// index that cannot be made (too many points for one text, memory running out) is
// logged as failed like one that cannot be written.
void writeIndexFile(const std::string& inputPath);
