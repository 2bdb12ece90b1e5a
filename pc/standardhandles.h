// The host program's standard handles, kept safe for a run that may outlive
// their readers.
#pragma once

namespace pc {

// Standard output may be closed, or a pipe whose reader has gone: what the
// program writes there is then lost, but the program runs and ends as
// always. A closed handle (0, 1 or 2) is held open on /dev/null, so that
// nothing opened later (the program file, an output file, the display
// connection) takes its number and receives the text meant for it; SIGPIPE is
// ignored, so that a write to a broken pipe fails instead of killing.
// Call first thing in main, before anything opens a file.
void KeepStandardHandles();

}  // namespace pc
