// cardtool: a command-line companion for card files.
//
// Commands live in a table (cardtool_commands.cpp), one entry each; every
// command is a function of its arguments and two output streams that returns
// the exit code, so tests call it directly. A bad command line gives a
// one-line usage message on the error stream and exit code 2. "--help" shows
// every command with its description, "COMMAND --help" one command's, and
// "--version" the program's version, all on the output stream with exit
// code 0. Output that cannot be written (standard output on a full disk or
// a closed pipe, a file of -o) ends any command with exit code 1 and a
// message on the error stream.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace cardtool {

using CommandArgs = std::span<const std::string>;
using CommandFunction = int (*)(CommandArgs args, std::ostream& out, std::ostream& err);

struct Command {
  std::string_view name;
  std::string_view arguments;  // as the usage line shows them
  int min_args;
  int max_args;  // -1: any number
  CommandFunction run;
  // What it does, in lines of at most 72 characters.
  std::string_view help;
};

std::span<const Command> Commands();

// The one-line usage message.
std::string UsageLine();

// The text of "cardtool --help", of "cardtool COMMAND --help" (empty for an
// unknown command) and of "cardtool --version".
std::string HelpText();
std::string CommandHelpText(std::string_view name);
std::string VersionLine();

// Runs argv[1..] (argv[0] is the program name).
int RunCardtool(std::span<const std::string> argv, std::ostream& out, std::ostream& err);

// The commands of this program.
int DumpCommand(CommandArgs args, std::ostream& out, std::ostream& err);
int VerifyCommand(CommandArgs args, std::ostream& out, std::ostream& err);
// The card-file commands; a verify of one directory checks the card file in
// it, any other verify goes on to VerifyCommand.
int VerifyCardFileCommand(CommandArgs args, std::ostream& out, std::ostream& err);
int ImportCommand(CommandArgs args, std::ostream& out, std::ostream& err);
int ExportCommand(CommandArgs args, std::ostream& out, std::ostream& err);
int ReindexCommand(CommandArgs args, std::ostream& out, std::ostream& err);
int ListCommand(CommandArgs args, std::ostream& out, std::ostream& err);
int SyncCommand(CommandArgs args, std::ostream& out, std::ostream& err);

}  // namespace cardtool
