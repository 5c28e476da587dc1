// The swap store: where the program's memory image lives while it is
// resident, and the exchanges of that image with memory.
//
// The image runs from the swap boundary (the first one, or the second with a
// single swap file) to the end of the program's block. The store holds
// exactly one image besides the one in memory:
//   EMS        SwapUnits pages of 16 KB, page k holding bytes 16 KB x k on,
//              reached through physical page 0 of the frame;
//   XMS        two areas, A at offset 0 and B at SwapImageSize + 1 (the
//              area-state bit 4000h tells which holds the program), or one
//              area exchanged through the 2,048-byte ExchangeBuffer with a
//              single swap file;
//   disk       CDLSWAP1.$$$ always holds the image that is not in memory;
//              CDLSWAP2.$$$ exists only during an exchange with two files;
//              with a single file, file 1 is exchanged in place.
// Each file is exactly SwapImageSize bytes, created hidden and system.
//
// The choice and allocation (EmsUsable, XmsUsable, SetupSwapStore) run as the
// program's code before it goes resident; the exchanges, the messages on the
// 25th row and the release belong to the kernel and stay in memory.
//
// The program's C++ objects that belong to its image (image_globals.h) are
// exchanged together with the bytes: they leave with the image when the
// program goes resident and come back with it at every pop-up.
#pragma once

#include <cstdint>
#include <string>

#include "resident/kernel_block.h"
#include "resident/pc/far_ptr.h"
#include "resident/program.h"

namespace resident {

inline constexpr std::string_view kSwapAbortText = "Error attempting to swap memory - program aborting";

// Module start-up: the XMS driver's entry into the program's data.
void FindXmsDriver(const Site& s);

// The kernel's query entry: 0 KeepKernel, 1 InitialSwapOut, 2 the current
// swap boundary.
pc::FarPtr QueryKernel(const Site& s, std::uint8_t code);
// The image length for a block of n paragraphs.
std::int32_t ImageSize(const Site& s, std::uint16_t n);

bool EmsPresent(const Site& s);
bool EmsUsable(const Site& s, std::uint16_t n);
bool XmsUsable(const Site& s, std::uint16_t n);

// Chooses, allocates and fills the store. False when none can be set up; a
// failing first copy releases what it took, reports kSwapAbortText and ends
// the program with exit code 1.
bool SetupSwapStore(const Site& s, pc::FarPtr end, const std::string& name1, const std::string& name2);

// The kernel's part.
bool InitialSwapOut(KernelRef k);
// Ends the program through DOS keeping the memory up to the swap boundary;
// the image's C++ objects go into the store.
[[noreturn]] void KeepKernel(KernelRef k, std::uint8_t exit_code);
// Exchanges the image in memory with the one in the store. False only when
// an EMS page could not be mapped: then every page already exchanged has
// been exchanged back, memory and store are as they were, and the exchange
// error code is 4.
bool ExchangeImage(KernelRef k);
void ShowSwapMessage(KernelRef k, std::uint16_t text_offset);
void RestoreMessageRow(KernelRef k);
// Shows the fatal message, deletes the swap files of a disk store (nothing
// can use them after the restart) and stops the machine.
[[noreturn]] void SwapFatal(KernelRef k);
void FreeSwapStore(KernelRef k);

// Binds the kernel's query, first-copy and keep entries.
void BindSwapEntries(KernelRef k);

}  // namespace resident
