// The journal's state, held by the page pool (engine_state.h): its write
// guard (write_guard.cpp) keeps the journal file and works each interval; the
// journal's interface (journal.cpp) starts and stops the protection and
// counts the open steps.
//
// The journal file is made when the protection starts and stays until it
// ends. Since it was made or last emptied it holds the saves made since
// (commits: the pages each save changed, then a commit record), and after
// the last commit what the current interval keeps of the last save. Between
// two save points (an interval) each protected file is in one of these
// conditions: untouched; changed in place, each page overwritten that held
// the last save's contents (and that no commit of the journal holds) first
// kept in the journal; or replaced, its saved version set aside under a name
// of the journal's (or, when it had none, simply made). Only the engine's own
// modules include this header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_file.h"

namespace storage {

struct JournalFile {
  std::string name;      // the full name the engine uses
  std::string bare;      // the name inside the journal's directory
  std::string aside;     // where its saved version is set aside
  std::uint32_t id = 0;  // the engine's id of the name
  // Opened for reading and writing on first use and kept open across saves:
  // saved pages are read, pages written in place and the file synced
  // through it, and it sees every write error of the file since.
  platform::DosFile handle;
  // The last save: the file's length then (-1: it had none), and by page
  // whether a commit of the journal holds the page as that save left it (so
  // a play-back puts it back whatever the file holds in place).
  std::int64_t saved_size = -1;
  std::vector<bool> committed;
  // This interval:
  std::int64_t saved_pages = 0;          // pages of saved_size
  std::vector<bool> kept;                // by page: its saved contents are durable in the journal
  std::vector<std::int32_t> kept_pages;  // the pages marked in `kept`
  bool replaced = false;                 // made anew (set aside, or had none)
  bool set_aside = false;                // its saved version lies at `aside`
  // Since the journal was made or emptied: written (or made) in place, so
  // the file is synced when the journal is next emptied; and the end of the
  // furthest write in place (how long the file is, when it grew).
  bool in_place = false;
  std::int64_t written_end = 0;
};

struct JournalState {
  bool active = false;
  std::string name;       // the journal file's full name
  std::string directory;  // its directory, with the trailing "/" (empty: the current one)
  std::vector<JournalFile> files;
  std::vector<std::int32_t> index_of_id;  // engine id -> files index + 1, 0 for other files

  bool made = false;  // the journal file exists, its header durable
  platform::DosFile file;
  std::vector<std::uint8_t> header;          // a header written anew that is not yet durable
  std::vector<std::uint8_t> durable_header;  // the header the journal's durable part begins with
  std::uint32_t chain = 0;                   // the checksum the next record chains to
  std::int64_t durable_end = 0;              // the journal's bytes up to here are synced
  std::int64_t header_end = 0;               // where its records start
  std::int64_t file_end = 0;                 // the file's length: past the records, zeros (room)
  std::int32_t commits = 0;                  // commits since the header
  // Records that go with the next write of the journal: the new pages of
  // writes in place that needed nothing kept first, and those pages.
  std::vector<std::uint8_t> pending;
  std::vector<std::pair<std::size_t, std::int32_t>> pending_pages;
  std::uint32_t pending_chain = 0;  // the chain after the pending records

  // The interval:
  bool changed = false;            // a protected file changed on the disk since the last save
  bool redo = true;                // each such change is in the journal as a new page: the save commits
  bool directory_changed = false;  // files made or set aside
  int step_depth = 0;

  bool writing_commit = false;  // the pages of a commit are being written in place
  bool behind = false;          // a page of a commit, or a sync of the files, failed: the journal stays
  int behind_code = 0;          // that failure, and its file
  std::string behind_file;
  bool halted = false;  // a failure mid-change: nothing more is written
  int halt_code = 0;    // the failure that halted writing, and its file
  std::string halt_file;
};

}  // namespace storage
