// The resident manager: the half of resident mode that runs as the
// program's own code. It hooks the watched interrupts at every start,
// binds the hot key, keeps the resident chain (all resident programs that
// use this manager, newest first, found through the keyboard service's chain
// query), makes the program stay resident with its image in the swap store,
// and releases a resident copy when another start asks with "/U".
//
// Every function works on the copy whose Site it is given; the manager's
// own state lies in that copy's data (program_layout.h, mgr::), the shared
// entries in its KernelBlock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "resident/pc/far_ptr.h"
#include "resident/program.h"

namespace resident {

inline constexpr std::string_view kResidentName = "Cardello";
inline constexpr std::string_view kInstallFailedText = "Unable to install TSR manager";

void ManagerInit(const Site& s);
void InstallManager(const Site& s);
void InstallHooks(const Site& s);

bool HookVector(const Site& s, int slot, std::uint8_t interrupt, pc::FarPtr handler);
void UnhookAll(const Site& s);
void UnhookInCopy(const Site& s);

// The pop-up number (1 to 8), or 0 when the table is full.
int AllocPopup(const Site& s, pc::FarPtr proc, pc::FarPtr stack);
bool RegisterHotKey(const Site& s, std::uint16_t code, pc::FarPtr proc, pc::FarPtr stack);

// The chain query and the walk need nothing of the copy that asks: a host
// outside any program can ask too.
pc::FarPtr FindChainHead(pc::Machine& m);
pc::FarPtr FindResident(pc::Machine& m, std::string_view name);
void RegisterResident(const Site& s, std::string_view name, pc::FarPtr unload_proc);
void UnlinkResident(const Site& s);
bool CheckInstalled(const Site& s);

void ArmPopups(const Site& s);
void DisarmPopups(const Site& s);

// Does not return when the program stays resident.
void StayResident(const Site& s, std::uint16_t paras, std::uint8_t exit_code, const std::string& name1,
                  const std::string& name2);

bool CanRelease(const Site& s);
bool ReleaseResident(const Site& s);
void UnloadPopup(const Site& s);

// The name in a descriptor, read through its NamePtr.
std::string DescriptorName(pc::Memory& mem, pc::FarPtr descriptor);

}  // namespace resident
