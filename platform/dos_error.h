// DOS error numbers, as the file operations of the program report them.
//
// Every file operation of the platform layer returns 0 for success or one of
// the numbers below, the ones a DOS program sees for the same failures:
// DOS's own error codes (2 to 18), the runtime's short-transfer
// codes (100, 101) and its critical-error codes (150 to 162). The mapping
// from Linux errno values lives in DosErrorFromErrno and nowhere else.
#pragma once

#include <string>

namespace platform {

inline constexpr int kDosOk = 0;
inline constexpr int kDosInvalidFunction = 1;
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDosNotEnoughMemory = 8;
inline constexpr int kDosNotSameDevice = 17;
inline constexpr int kDosNoMoreFiles = 18;
// A read that got less than it asked for (end of file or a short transfer).
inline constexpr int kDosShortRead = 100;
// A write that could not write everything (disk full).
inline constexpr int kDosShortWrite = 101;
inline constexpr int kDosFileNotOpen = 103;
inline constexpr int kDosWriteProtected = 150;
inline constexpr int kDosDriveNotReady = 152;
inline constexpr int kDosSeekError = 156;
inline constexpr int kDosDeviceWriteFault = 160;
inline constexpr int kDosDeviceReadFault = 161;
inline constexpr int kDosHardwareFailure = 162;

// The DOS number for a failed Linux call. `reading` tells an I/O error of a
// read from one of a write. `name` is the path the call used, if any: a
// missing file in a missing directory is "path not found" (3), a missing file
// in an existing directory "file not found" (2).
//
//   ENOENT                   2, or 3 when the directory part does not exist
//   ENOTDIR ENAMETOOLONG ELOOP  3
//   EMFILE ENFILE            4
//   EACCES EPERM EISDIR ETXTBSY EBUSY EEXIST ENOTEMPTY  5
//   EBADF                    6
//   ENOMEM                   8
//   EXDEV                   17
//   ENOSPC EDQUOT EFBIG     101
//   EROFS                   150
//   ENXIO ENODEV ENOMEDIUM  152
//   ESPIPE EINVAL (seek)    156
//   EIO                     161 reading, 160 writing
//   anything else           162
int DosErrorFromErrno(int err, bool reading = false, const std::string& name = {});

}  // namespace platform
