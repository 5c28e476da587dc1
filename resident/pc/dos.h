// DOS on the simulated PC: memory control blocks, programs with their
// program segment prefix and environment, handles and files on the real file
// system, the interrupt vectors, the InDOS and critical-error bytes, and the
// services of INT 21h that the resident program and its tests use.
//
// Memory control blocks (one paragraph before each block):
//   00h  byte   'M', or 'Z' for the last block
//   01h  word   owner: the PSP segment of the program it belongs to, 0 free
//   03h  word   size in paragraphs, not counting the control block
//   08h  8 bytes the owner's name (DOS 4 and later)
// Program segment prefix (256 bytes): 00h CD 20; 02h the segment just past the
// program's block (top of memory); 0Ah, 0Eh, 12h the INT 22h, 23h and 24h
// vectors at load, put back when the program ends; 16h the parent's PSP; 18h
// the 20 handles (FFh unused), each an index into DOS's open-file table; 2Ch
// the environment segment; 80h the command tail and default transfer area.
//
// INT 21h functions: 19h 1Ah 25h 2Fh 30h 31h 33h 34h 35h 36h 3Ch 3Dh 3Eh 3Fh
// 40h 41h 42h 43h 44h (00h 07h 0Ah) 48h 49h 4Ah 4Ch 50h 51h 56h 62h and E3h (a
// NetWare shell when one is set up; otherwise AL = 0 as for any unknown
// function). Errors come back with the carry flag and the DOS error number in
// AX. A file operation that fails with a critical-error number (150 to 162,
// platform/dos_error.h) raises INT 24h with that number minus 150 in DI; the
// handler's answer 3 fails the call with error 83, 0 ignores the error, 1
// retries (at most ten times) and 2 ends the program. DOS's own INT 24h
// handler stands for the "Abort, Retry, Fail?" prompt: it counts the prompt
// and answers Fail.
//
// File names are used as they come (Linux paths), except that a name that
// begins with a drive letter and a colon is taken inside that drive's root
// directory (C: is the directory given to the machine, the current directory
// by default). DOS attributes beyond read-only (hidden, system, archive) have
// no Linux form: DOS keeps them for the files it knows, and a file created
// hidden or system is readable by its owner only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resident/pc/far_ptr.h"
#include "resident/pc/regs.h"

namespace pc {

class Machine;
struct PcConfig;

struct ExecRequest {
  std::string name;                  // up to 8 characters, kept in the control block
  std::uint16_t min_paras = 0x100;   // what the program needs, PSP included
  std::uint16_t max_paras = 0xFFFF;  // what it takes at most
  std::vector<std::string> environment;
  std::function<int()> main;  // the program; returns its exit code
};

// A loaded program.
struct Process {
  std::uint16_t psp = 0;
  std::uint16_t env = 0;
  std::uint16_t parent = 0;
  std::uint16_t paras = 0;  // its block, PSP included
};

// Thrown by functions 31h and 4Ch: the running program ends.
struct ProcessExit {
  int code = 0;
  bool stay_resident = false;
  std::uint16_t keep_paras = 0;
};

// Free space of a drive as function 36h reports it.
struct DiskGeometry {
  std::uint16_t sectors_per_cluster = 64;
  std::uint16_t bytes_per_sector = 512;
  std::uint16_t free_clusters = 0;
  std::uint16_t total_clusters = 0;
  std::uint64_t free_bytes() const {
    return std::uint64_t{sectors_per_cluster} * bytes_per_sector * free_clusters;
  }
};

struct MemoryBlock {
  std::uint16_t mcb = 0;
  char signature = 0;
  std::uint16_t owner = 0;
  std::uint16_t paras = 0;
  std::uint16_t segment() const { return static_cast<std::uint16_t>(mcb + 1); }
};

class Dos {
 public:
  Dos(Machine& m, const PcConfig& config);
  ~Dos();

  // Programs.
  // Loads and runs a program; its exit code, or -1 when it does not fit.
  int Exec(const ExecRequest& request);
  // Loads a program without running it: the caller then acts as the
  // program (its PSP is current) until it ends it with Terminate.
  std::optional<Process> Load(const ExecRequest& request);
  void Terminate(const Process& p, int code);
  std::uint16_t current_psp() const { return current_psp_; }

  // Memory.
  std::optional<std::uint16_t> Allocate(std::uint16_t paras, std::uint16_t owner);
  int Free(std::uint16_t segment);
  int Resize(std::uint16_t segment, std::uint16_t paras);
  std::uint16_t LargestFree();
  std::vector<MemoryBlock> Blocks() const;
  // True when the address lies in a free block (or its control block).
  bool InFreeBlock(std::uint32_t linear) const;

  // DOS's flags.
  FarPtr InDosPtr() const { return indos_; }
  FarPtr CritErrPtr() const { return crit_err_; }
  std::uint8_t InDos() const;
  void SetInDos(std::uint8_t v);
  bool break_checking() const { return break_checking_; }
  FarPtr dta() const { return dta_; }
  std::uint8_t major() const { return major_; }
  std::uint8_t minor() const { return minor_; }

  // The console: what programs wrote to the console device.
  const std::string& ConsoleOutput() const { return console_; }
  void ClearConsoleOutput() { console_.clear(); }
  // Critical errors answered by DOS's own handler (the prompt).
  int CriticalPrompts() const { return critical_prompts_; }
  // One pass of DOS's wait for console input: InDOS is 1 and the idle
  // interrupt INT 28h is issued.
  void ConsoleWaitStep();

  // Drives and files.
  void SetDriveRoot(char drive, std::string dir);
  // Fixes the free space of a drive (otherwise read from its root).
  void SetDiskGeometry(char drive, DiskGeometry geometry);
  std::optional<DiskGeometry> Geometry(char drive) const;
  std::uint8_t current_drive() const { return drive_; }
  // The DOS attributes of a file as function 4300h gives them; nullopt when
  // it does not exist.
  std::optional<std::uint16_t> Attributes(const std::string& name) const;

  // The expanded memory manager's device (set up by the EMS driver).
  void SetEmsDevice(bool present) { ems_device_ = present; }
  void SetEmsDeviceRemote(bool remote) { ems_remote_ = remote; }
  void SetEmsDeviceReady(bool ready) { ems_ready_ = ready; }

  // A NetWare shell: present, and the object identifier of the login (0
  // when not logged in).
  void SetNetwork(bool shell, std::uint32_t object_id);

  // DOS's own handler of an interrupt.
  FarPtr Entry(std::uint8_t interrupt) const;

 private:
  struct OpenFile;

  void Install(std::uint8_t interrupt, std::uint16_t offset, std::function<void(Regs&)> code);
  void Int21(Regs& r);
  void Multiplex(Regs& r);
  void Coalesce();
  int NewHandle(std::unique_ptr<OpenFile> file, std::uint16_t* handle);
  OpenFile* HandleFile(std::uint16_t handle);
  int CloseHandle(std::uint16_t psp, std::uint16_t handle);
  std::string HostName(const std::string& dos_name, bool* ok) const;
  std::string DeviceName(const std::string& dos_name) const;
  // Runs a file operation, raising INT 24h for a critical error.
  int Critical(bool writing, const std::function<int()>& op);
  int Create(Regs& r);
  int Open(Regs& r);
  int Read(Regs& r);
  int Write(Regs& r);
  int Seek(Regs& r);
  int DeleteFile(Regs& r);
  int Rename(Regs& r);
  int FileAttributes(Regs& r);
  int Ioctl(Regs& r);
  int FreeSpace(Regs& r);
  void Network(Regs& r);
  void EndProgram(const Process& p, int code, bool stay, std::uint16_t keep);

  Machine& m_;
  std::uint8_t major_;
  std::uint8_t minor_;
  FarPtr indos_;
  FarPtr crit_err_;
  std::uint16_t current_psp_ = 0;
  FarPtr dta_;
  bool break_checking_ = false;
  std::uint8_t drive_ = 2;  // C:
  std::map<char, std::string> roots_;
  std::map<char, DiskGeometry> geometry_;
  std::map<std::string, std::uint16_t> attributes_;
  std::vector<std::unique_ptr<OpenFile>> files_;
  std::string console_;
  int critical_prompts_ = 0;
  bool ems_device_ = false;
  bool ems_remote_ = false;
  bool ems_ready_ = true;
  bool net_shell_ = false;
  std::uint32_t net_object_ = 0;
  std::map<std::uint8_t, FarPtr> entries_;
};

}  // namespace pc
