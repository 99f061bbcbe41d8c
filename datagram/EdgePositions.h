#pragma once
// The two swath edges of one receiver fan: the positions of its first and of its
// last valid sounding. Each returns true and writes both outputs (degrees) when it
// finds a position; false, leaving both outputs untouched, when it does not.

bool getFirstEdgePosition(const char* datagram, double* latitude, double* longitude);
bool getLastEdgePosition(const char* datagram, double* latitude, double* longitude);
