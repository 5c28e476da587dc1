// What every command that writes a text file of the user's choosing asks
// before it creates the file (the print jobs' file destination, the export):
// the notice that names where the output goes, the refusal of a name that
// is one of the card file's own files, and the overwrite question.
#pragma once

#include <string>
#include <string_view>

namespace screen {

// The drive message for an output name as typed: "Place Disk in A drive."
// for a name with a drive letter, "Sending to " + the name for one with a
// directory, "Sending to current directory" otherwise.
std::string DestinationNotice(std::string_view typed_name);

// The drive message on row 11 and "Press "ESC" to Abort or any other key to
// continue" on row 13 of a notice (15,9)-(65,15); waits for a key. False
// when it was Esc or the right mouse button.
bool ConfirmDestination(std::string_view typed_name);

// True when `name` is an existing file that is one of the card file's own
// (CARD.DAT typed in the program's directory, say): writing it would
// destroy cards.
bool IsCardFileFile(const std::string& name);

// The refusal of such a name: the error beep and a timed message.
void RefuseCardFileName();

// "File already Exists" and "Overwrite it ? " with "(Y)es (N)o", No lit, in
// a dialog (25,9)-(55,15) after two warning beeps. True for Yes only.
bool AskOverwrite();

// For an output that `host_name` names (the typed name as this machine
// reaches it): the card file's own files are refused and an existing file
// is only replaced after Yes to the overwrite question. True when the file
// may be created.
bool MayReplaceFile(const std::string& host_name);

}  // namespace screen
