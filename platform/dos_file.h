// Files with DOS error numbers.
//
// A DosFile is a file variable in the manner of a DOS program: a name is bound
// to it first (Assign), then it is opened (Reset, Append) or created
// (Rewrite), read and written at a file position that Seek sets, and closed.
// Every operation returns 0 or a DOS error number (platform/dos_error.h) and
// never throws; a failure leaves the variable as it was. Each operation first
// asks the fault injector (platform/file_fault.h) whether it is to fail.
//
// Positions are in bytes. Seek does not move anything on disk by itself; the
// next Read or Write starts there, so a seek and a transfer cost one system
// call. Seeking beyond the end is allowed; a write there extends the file.
//
// Every operation that changes a file counts towards a stop plan of the
// fault injector (a crash test ends the process there).
//
// The program's own files (the card file's, its journal and backup, record
// lists' spill files, the swap files) are bound guarded, for they may lie in
// a folder where another user can put names: a guarded file is never reached
// through a symbolic link and must be a regular file (anything else is
// access denied, 5; a FIFO never blocks the open); one opened for writing or
// made anew must also be this user's own with no second link to it, so
// that a name planted beforehand cannot turn the write onto another file.
// A guarded file that is made new is made for its owner only (0600), whatever
// the folder or the umask; an existing one keeps its mode. Files the user
// names (an import, an export, a print file, a device) are bound unguarded
// and opened as the user would open them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class OpenMode { kRead, kWrite, kReadWrite };
enum class FileGuard { kNone, kOwn };

class DosFile {
 public:
  DosFile() = default;
  ~DosFile();  // closes silently if still open
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Binds the name; nothing is opened yet.
  int Assign(const std::string& name, FileGuard guard = FileGuard::kNone);
  // Opens the existing file at position 0.
  int Reset(OpenMode mode);
  // Creates the file, or empties an existing one, for reading and writing.
  int Rewrite();
  // Opens the existing file for writing; every write goes to its end.
  int Append();

  int Seek(std::int64_t position);
  // Reads up to `size` bytes; *got tells how many came (0 at the end).
  int Read(void* buffer, std::size_t size, std::size_t* got);
  // Reads exactly `size` bytes; less is a short read (100).
  int ReadExact(void* buffer, std::size_t size);
  // Writes exactly `size` bytes; less is a short write (101).
  int Write(const void* buffer, std::size_t size);
  // The length of the file in bytes.
  int Size(std::int64_t* bytes);
  // Cuts (or extends with zeros) the file to `bytes`.
  int Truncate(std::int64_t bytes);
  // Makes everything written to the file so far durable, its length
  // included (fdatasync), through whichever descriptor it was written.
  int Sync();
  // Asks the system to start writing the file's changed bytes to the disk
  // now, without waiting for them: a later Sync then has less to wait for.
  // Only a hint (nothing becomes durable by it), so it never fails and is no
  // step of a stop plan.
  void StartWriteBack();
  // Sets the open file's permission bits (chmod).
  int ChangeMode(unsigned mode);
  int Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }
  // The system's error number behind the last failed Write or Sync (ENOSPC,
  // EDQUOT, EIO...): what the DOS number cannot tell apart. 0 when the last
  // one did not fail, or failed without one (an injected fault, a short
  // write).
  int LastErrno() const { return last_errno_; }
  std::int64_t position() const { return position_; }

 private:
  friend class MappedFile;  // maps the open file (mapped_file.h)
  int Open(int flags, OpenMode mode, bool append, int fault);
  int OpenDescriptor(int flags, OpenMode mode, bool create, int* fd) const;

  std::string name_;
  FileGuard guard_ = FileGuard::kNone;
  int fd_ = -1;
  std::int64_t position_ = 0;
  bool append_ = false;
  int last_errno_ = 0;
};

// The length in bytes of the file of that name, without opening it.
int FileSizeOf(const std::string& name, std::int64_t* bytes);
// Deletes a file (not a directory).
int EraseFile(const std::string& name);
// Renames a file; the new name must not exist yet.
int RenameFile(const std::string& from, const std::string& to);
// Renames a file over another of the new name, which is replaced at once.
int ReplaceFile(const std::string& from, const std::string& to);
// Makes the entries of a directory (files made, renamed or deleted in it)
// durable. `dir` may end in "/"; empty means the current directory.
int SyncDirectory(const std::string& dir);
// The length of the named file in bytes (2 when there is none).
int FileLength(const std::string& name, std::int64_t* bytes);
// The length no file of this process may grow past (the session's ulimit
// -f), or -1 when there is none.
std::int64_t FileSizeLimit();

}  // namespace platform
