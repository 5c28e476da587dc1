#include "platform/dos_error.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {
namespace {

// Linux says ENOENT for a missing file and for a missing directory on the
// way to it; DOS told the two apart.
bool DirectoryPartExists(const std::string& name) {
  std::string::size_type slash = name.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current directory
  std::string dir = slash == 0 ? std::string("/") : name.substr(0, slash);
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int DosErrorFromErrno(int err, bool reading, const std::string& name) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return DirectoryPartExists(name) ? kDosFileNotFound : kDosPathNotFound;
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
    case EEXIST:
    case ENOTEMPTY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case EXDEV:
      return kDosNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosShortWrite;
    case EROFS:
      return kDosWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDosDriveNotReady;
    case ESPIPE:
    case EINVAL:
      return kDosSeekError;
    case EIO:
      return reading ? kDosDeviceReadFault : kDosDeviceWriteFault;
    default:
      return kDosHardwareFailure;
  }
}

}  // namespace platform
