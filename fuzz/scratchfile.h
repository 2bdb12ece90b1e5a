// The one file a fuzz target hands its input through: in a folder of its own
// under the temporary folder (TMPDIR, else /tmp), made at the first call and
// removed with the file when the process ends.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

inline char g_scratch_dir[256];
inline char g_scratch_file[320];

inline void RemoveScratch() {
  unlink(g_scratch_file);
  rmdir(g_scratch_dir);
}

// The path of the scratch file, named `name`.
inline const char* ScratchFile(const char* name) {
  if (!g_scratch_file[0]) {
    const char* base = std::getenv("TMPDIR");
    std::snprintf(g_scratch_dir, sizeof g_scratch_dir, "%s/fuzz.XXXXXX", base && *base ? base : "/tmp");
    if (!mkdtemp(g_scratch_dir)) std::abort();
    std::snprintf(g_scratch_file, sizeof g_scratch_file, "%s/%s", g_scratch_dir, name);
    std::atexit(RemoveScratch);
  }
  return g_scratch_file;
}

}  // namespace fuzzsupport
