#pragma once
// Output files that a reader (a GIS watching the index folder, a later run) only ever
// finds whole: an earlier file at the path stays as it was until the new one has been
// written, flushed to the disk and closed, and it stays for good when that fails.

#include <cstddef>
#include <string>

enum class OutputWrite
{
    Written,    // the path holds exactly the bytes
    NotOpened,  // nothing could be created or opened; what was at the path is untouched
    NotWritten, // a write, the flush or the close failed
};

// Writes `size` bytes as the whole content of the file at `hostPath`, a host path.
// - A regular file at the path, or none: the bytes go into a new file of the same
//   folder, ".wendrel-<process id>-<n>.tmp", which takes the path's place (and the
//   permission bits of the file it replaces) once written whole; on a failure it is
//   removed and the earlier file stays byte for byte. A link at the path is followed:
//   the link stays, its target gets the bytes. An existing file that may not be
//   written, or a folder at the path, is not opened.
// - Anything else that the path names, also through links (a device, a pipe), is
//   written directly, as a rename would replace the device node or the pipe; a
//   failure leaves it as it is.
//   writeOutputFile("/srv/survey/index/line7.json", text, n)  -> Written
//   the same with a link to /dev/full at that path           -> NotWritten, the link kept
//   writeOutputFile("/srv/gone/index/line7.json", text, n)    -> NotOpened, nothing made
OutputWrite writeOutputFile(const std::string& hostPath, const char* bytes, size_t size);
