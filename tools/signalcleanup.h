// What a signal that ends a render must tidy up before the process dies:
// the hidden file of an export under way goes, a WAV file's header is set
// to the samples it holds. SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2 and SIGALRM do this and then end the process as they would have.
// A file-size limit is no signal to die of: SIGXFSZ is ignored, so the
// write that would pass the limit fails ("File too large") and the run
// reports it as any other failed write. SIGKILL cannot be caught: after it
// an export's hidden file (.NAME.part-XXXXXX) may be left behind.
#pragma once
#include <string>

namespace tools {

// Installs the handlers; once per process, before any file is made.
void TidyOnSignals();

// The file removed if a signal ends the process; "" for none. A name too
// long to keep (4 KiB) is not kept: the caller has a shorter one.
void RemoveOnSignal(const std::string& path);

// The WAV file (an open descriptor of a regular file) whose header is set
// to the whole samples written when a signal ends the process; -1 for none.
void CompleteWavOnSignal(int fd);

}  // namespace tools
