#pragma once
// Output files that a reader (a GIS watching the index folder, a later run) only ever
// finds whole: an earlier file at the path stays as it was until the new one has been
// written, flushed to the disk and closed, and it stays for good when that fails.
// A "Saved" line thus promises the new bytes on the disk before they took the path's
// place; the folder itself is not flushed, so after a power loss the path may still
// hold the earlier file, whole.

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
//   folder, ".wendrel-<process id>-<n>.tmp", which takes the path's place once written
//   whole; on a failure it is removed and the earlier file stays byte for byte. The new
//   file takes the read, write and execute bits of the file it replaces and nothing
//   more (no set-user-ID, set-group-ID or sticky bit); a file made new gets 0666 less
//   the process's mask. A link at the path is followed: the link stays, its target gets
//   the bytes. An existing file that may not be written, or a folder at the path, is not
//   opened. The folder is opened once and the file made and renamed within it, so any
//   path that the system lets be opened can be written, however close to its length
//   limit.
// - Anything else that the path names, also through links (a device, a pipe), is
//   written directly, as a rename would replace the device node or the pipe; a
//   failure leaves it as it is.
//   writeOutputFile("/srv/survey/index/line7.json", text, n)  -> Written
//   the same with a link to /dev/full at that path           -> NotWritten, the link kept
//   writeOutputFile("/srv/gone/index/line7.json", text, n)    -> NotOpened, nothing made
OutputWrite writeOutputFile(const std::string& hostPath, const char* bytes, size_t size);

// Makes, for the rest of the process, the writes that the system would answer with a
// signal that ends it fail with an error instead: to a pipe whose reader has gone
// (SIGPIPE; the write fails with EPIPE) and past the file-size limit (SIGXFSZ; EFBIG).
// Called once, before the first file is written. Windows sends no such signals.
//   ignoreWriteSignals(); then a write to a FIFO whose reader closed -> NotWritten
void ignoreWriteSignals();
