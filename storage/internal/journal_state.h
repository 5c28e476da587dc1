// The rollback journal's state, held by the page pool (engine_state.h): its
// write guard (write_guard.cpp) works the interval; the journal's interface
// (journal.cpp) starts and stops the protection and counts the open steps.
//
// Between two save points (an interval) each protected file is in one of
// these conditions: untouched; changed in place, its saved pages put in the
// journal as they are first overwritten; or replaced, its saved version set
// aside under a name of the journal's (or, when it had none, simply made).
// The journal file itself exists from the first change of an interval to the
// save that ends it. Only the engine's own modules include this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_file.h"

namespace storage {

struct JournalFile {
  std::string name;      // the full name the engine uses
  std::string bare;      // the name inside the journal's directory
  std::string aside;     // where its saved version is set aside
  std::uint32_t id = 0;  // the engine's id of the name
  // Known once the interval's journal is open:
  std::int64_t saved_size = -1;  // its length at the last save; -1: it had none
  std::int64_t saved_pages = 0;  // pages that must reach the journal before an overwrite
  std::vector<bool> journaled;   // by page: its saved contents are durable in the journal
  bool replaced = false;         // made anew in this interval (set aside, or had none)
  bool set_aside = false;        // its saved version lies at `aside`
  bool written = false;          // changed in this interval: synced at the save
  platform::DosFile reader;      // reads saved pages, syncs the file
};

struct JournalState {
  bool active = false;
  std::string name;       // the journal file's full name
  std::string directory;  // its directory, with the trailing "/" (empty: the current one)
  std::vector<JournalFile> files;
  std::vector<std::int32_t> index_of_id;  // engine id -> files index + 1, 0 for other files

  bool open = false;  // the journal file exists for this interval
  platform::DosFile file;
  std::uint32_t salt = 0;
  std::vector<std::uint8_t> pending_header;  // written with the first batch
  std::int64_t durable_end = 0;              // the journal's bytes up to here are synced
  bool directory_changed = false;            // files made or set aside in this interval
  std::vector<std::uint8_t> batch;

  int step_depth = 0;
  bool in_save_flush = false;  // inside FlushAllPages at a save point
  bool halted = false;         // a failure mid-change: nothing more is written
};

}  // namespace storage
