// DOS error numbers for the host's errors, as the run time reports them.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosTooManyOpenFiles = 4;
constexpr uint16_t kDosAccessDenied = 5;
constexpr uint16_t kDosInvalidHandle = 6;
constexpr uint16_t kDosDiskReadError = 100;
constexpr uint16_t kDosDiskWriteError = 101;
constexpr uint16_t kDosFileNotAssigned = 102;
constexpr uint16_t kDosFileNotOpen = 103;
constexpr uint16_t kDosFileNotOpenForInput = 104;
constexpr uint16_t kDosFileNotOpenForOutput = 105;
constexpr uint16_t kDosHeapOverflow = 203;
constexpr uint16_t kDosWriteProtected = 150;
constexpr uint16_t kDosDriveNotReady = 152;
constexpr uint16_t kDosSeekError = 156;
constexpr uint16_t kDosWriteFault = 160;
constexpr uint16_t kDosReadFault = 161;
constexpr uint16_t kDosHardwareFailure = 162;

// errno of a failed host call to a DOS error number. `writing` tells a failed
// write (disk full: 101) from a failed read (100) where errno alone does not.
uint16_t DosErrorFromErrno(int error, bool writing);

}  // namespace pc
