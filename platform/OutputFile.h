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
//   whole; on a failure it is removed and the earlier file stays byte for byte.
//   Replacing a file, the new one is open to its owner alone while it is written; then
//   it takes the earlier file's owner and group where the process may (root both,
//   another user a group it belongs to), its read, write and execute bits (no set-user-
//   ID, set-group-ID or sticky bit) and its access list. Where the group is not kept,
//   its bits grant no more than the others' (0640 -> 0600), and where the list cannot
//   be read or carried over, no one but the owner has access. Other attributes are not
//   carried over, and a file of several hard links becomes a file of its own. A file
//   made new gets 0666 less the process's mask, and the folder's default access list.
//   A link at the path is followed: the link stays, its target gets the bytes. An
//   existing file that may not be written, or a folder at the path, is not opened.
//   The folder is opened once and the file made and renamed within it, so any path
//   that the system lets be opened can be written, however close to its length limit.
// - Anything else that the system finds at the path, also at the end of links (a
//   device, a pipe, "/dev/stdout"), is written through the path as given, as a rename
//   would replace the device node or the pipe; a failure leaves it as it is. A FIFO
//   with no reader holds the write until one opens it.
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

// Opens each of the standard descriptors 0, 1 and 2 that is closed onto the null
// device, so that no file the process opens later takes its place and receives what
// is meant for standard output or standard error. Called first, before anything is
// opened. Windows gives a console process its standard handles.
//   run with "2>&-": openClosedStandardDescriptors() -> descriptor 2 on /dev/null
void openClosedStandardDescriptors();
