/*
 * Maps the host's errno values onto a smaller set of DOS error numbers in one stateless switch,
 * several values often sharing a number.
 */
#include "pc/doserror.h"

#include <cerrno>

namespace pc {

uint16_t DosErrorFromErrno(int error, bool writing) {
  switch (error) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      return kDosAccessDenied;
    case EROFS:  // a read-only file system: DOS's write-protected disk
      return kDosWriteProtected;
    case EBADF:
      return kDosInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskWriteError;
    case ESPIPE:
      return kDosSeekError;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDosDriveNotReady;
    case EIO:
      return writing ? kDosWriteFault : kDosReadFault;
    // Zero lands here as well and comes back as 101 or 100, so a caller must test for success
    // first.
    default:
      return writing ? kDosDiskWriteError : kDosDiskReadError;
  }
}

}  // namespace pc
