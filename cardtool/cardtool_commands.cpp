#include <array>
#include <cstring>

#include "cardtool/cardtool.h"
#include "cardtool/output_buffer.h"
#include "rizo3/version.h"

namespace cardtool {
namespace {

constexpr std::array kCommands = {
    Command{"dump", "FILE", 1, 1, DumpCommand,
            "Shows the parameter record of a page file and, for an index file, its\n"
            "nodes level by level."},
    // Both verify lines run the same function, which tells a directory from files.
    Command{"verify", "FILE...", 1, -1, VerifyCardFileCommand,
            "Checks each page file on its own: its parameter record, its pages and,\n"
            "for an index file, its tree. One line per file, \"ok\" or each fault."},
    Command{"verify", "DIR", 1, 1, VerifyCardFileCommand,
            "Checks every file of the card file in DIR and that each of the fourteen\n"
            "indexes holds every card of CARD.DAT once, under its key."},
    Command{"import", "FILE DIR [--no-header]", 2, 3, ImportCommand,
            "Reads FILE into the card file in DIR (made when missing; CARD.BAK is\n"
            "copied from CARD.DAT first), then rebuilds the indexes. FILE is a\n"
            "vCard file (2.1, 3.0 or 4.0) when its first line is BEGIN:VCARD, else\n"
            "a comma-delimited file (UTF-8, or code page 437), one card per line.\n"
            "A first line of column names as Google Contacts, Outlook, Thunderbird,\n"
            "abook or khard write them maps the columns by name (the mapping is\n"
            "printed); without one, or with --no-header, the columns are in the\n"
            "export's order. Says what was skipped, cut or not kept."},
    Command{
        "export",
        "DIR [--tagged] [--order last|company|city|state|zip|code|note] [--vcard] [--encoding utf-8|cp437] "
        "[-o FILE]",
        1, 9, ExportCommand,
        "Writes the cards of the card file in DIR as comma-delimited lines, or\n"
        "with --vcard as a vCard 4.0 file, to standard output or to FILE.\n"
        "--tagged takes the tagged cards only; --order walks another index than\n"
        "the last names'. The lines are in code page 437, the bytes the old\n"
        "program reads, or with --encoding utf-8 in UTF-8 for today's\n"
        "spreadsheets."},
    Command{"reindex", "DIR", 1, 1, ReindexCommand,
            "Rebuilds the fourteen indexes of the card file in DIR from CARD.DAT."},
    Command{"list", "DIR", 1, 1, ListCommand,
            "Lists the cards of DIR in browse order: record number, last and first\n"
            "name."},
    Command{"sync", "DIR", 1, 1, SyncCommand,
            "Syncs the card file in DIR (made when missing) both ways with the\n"
            "CardDAV address book of the sync settings: the file CARDELLO_SYNC_CONF\n"
            "names, else $XDG_CONFIG_HOME/cardello/sync.conf. Progress on standard\n"
            "error, the summary on standard output; a card changed on both sides\n"
            "keeps the server's version, and ours becomes a new tagged card. Exit\n"
            "code 1 when the sync failed, with the reason."},
};

constexpr std::string_view kHelpHead =
    "usage: cardtool COMMAND ARGUMENTS\n"
    "       cardtool COMMAND --help\n"
    "       cardtool --help | --version\n"
    "\n"
    "Works on a card file of rizo3 (Cardello) from the command line. DIR is\n"
    "the directory that holds it: CARD.DAT, NOTEPAD.DAT and the fourteen .NDX\n"
    "files (an installed rizo3 keeps them in ~/.local/share/cardello).\n"
    "\n"
    "Commands:\n";

constexpr std::string_view kHelpTail =
    "\n"
    "Exit codes: 0 done (for verify: no fault found), 1 a fault found, a\n"
    "file of the card file that cannot be read or written, or a sync that\n"
    "failed, 2 a bad command line or argument.\n";

bool IsHelpWord(std::string_view word) { return word == "--help" || word == "-h"; }

// The text with `indent` before each of its lines.
std::string Indented(std::string_view text, std::string_view indent) {
  std::string result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    result += indent;
    result += text.substr(start, end - start);
    result += '\n';
    start = end + 1;
  }
  return result;
}

std::string CommandLine(const Command& c) { return std::string(c.name) + " " + std::string(c.arguments); }

// "name arguments" after `indent`, broken before an option group ("[")
// so that no line of an 80-column terminal overflows; later lines line up
// under the first argument.
std::string CommandLines(std::string_view indent, const Command& c) {
  constexpr std::size_t kWidth = 80;
  std::string lead = std::string(indent) + std::string(c.name) + " ";
  const std::string more_lead(lead.size(), ' ');
  std::string result;
  std::string_view text = c.arguments;
  while (lead.size() + text.size() > kWidth) {
    const std::size_t cut = text.rfind(" [", kWidth - lead.size());
    if (cut == std::string_view::npos || cut == 0) break;
    result += lead + std::string(text.substr(0, cut)) + "\n";
    text.remove_prefix(cut + 1);
    lead = more_lead;
  }
  return result + lead + std::string(text) + "\n";
}

}  // namespace

std::span<const Command> Commands() { return kCommands; }

std::string UsageLine() {
  std::string line = "usage: cardtool";
  bool first = true;
  for (const Command& c : Commands()) {
    line += first ? " " : " | ";
    line += CommandLine(c);
    first = false;
  }
  return line;
}

std::string HelpText() {
  std::string text(kHelpHead);
  for (const Command& c : Commands()) {
    text += CommandLines("  ", c);
    text += Indented(c.help, "      ");
  }
  text += kHelpTail;
  return text;
}

std::string CommandHelpText(std::string_view name) {
  std::string usage, help;
  for (const Command& c : Commands()) {
    if (c.name != name) continue;
    usage += (usage.empty() ? "usage: cardtool " : "       cardtool ") + CommandLine(c) + "\n";
    help += "\n" + Indented(c.help, "");
  }
  return usage.empty() ? std::string() : usage + help;
}

std::string VersionLine() { return "cardtool (Cardello) " + std::string(rizo3::kVersion) + "\n"; }

namespace {

// The command's result, unless its output did not all arrive (a full disk,
// a closed pipe): then 1, after the message, whatever the command said.
int CheckOutput(int code, std::ostream& out, std::ostream& err) {
  out.flush();
  if (out) return code;
  const auto* buffer = dynamic_cast<const OutputBuffer*>(out.rdbuf());
  const int error = buffer != nullptr ? buffer->error() : 0;
  err << "cardtool: standard output: " << (error != 0 ? std::strerror(error) : "cannot be written") << "\n";
  return 1;
}

int RunCommandLine(std::span<const std::string> argv, std::ostream& out, std::ostream& err) {
  if (argv.size() >= 2 && IsHelpWord(argv[1])) {
    out << HelpText();
    return 0;
  }
  if (argv.size() == 2 && argv[1] == "--version") {
    out << VersionLine();
    return 0;
  }
  if (argv.size() >= 3) {
    const std::string help = CommandHelpText(argv[1]);
    for (std::size_t i = 2; !help.empty() && i < argv.size(); ++i) {
      if (!IsHelpWord(argv[i])) continue;
      out << help;
      return 0;
    }
  }
  if (argv.size() >= 2) {
    for (const Command& c : Commands()) {
      if (argv[1] != c.name) continue;
      auto count = static_cast<int>(argv.size()) - 2;
      if (count < c.min_args || (c.max_args >= 0 && count > c.max_args)) break;
      return c.run(argv.subspan(2), out, err);
    }
  }
  err << UsageLine() << "\n";
  return 2;
}

}  // namespace

int RunCardtool(std::span<const std::string> argv, std::ostream& out, std::ostream& err) {
  return CheckOutput(RunCommandLine(argv, out, err), out, err);
}

}  // namespace cardtool
