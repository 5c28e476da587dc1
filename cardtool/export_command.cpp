// cardtool export DIR [--tagged] [--order WORD] [--vcard] [-o FILE]: the
// export's lines (or, with --vcard, a vCard 4.0 file) of the card file in
// DIR, to standard output or FILE.

#include <array>
#include <fstream>
#include <optional>

#include "cardfile/file_names.h"
#include "cardtool/card_dir.h"
#include "cardtool/cardtool.h"
#include "transfer/export_line.h"
#include "transfer/export_run.h"
#include "transfer/vcard_write.h"

namespace cardtool {
namespace {

using transfer::ExportOrder;

struct OrderWord {
  std::string_view word;
  ExportOrder order;
  cardfile::FileId index;
};

constexpr std::array<OrderWord, 7> kOrderWords = {{
    {"last", ExportOrder::kLastName, cardfile::FileId::LnameNdx},
    {"company", ExportOrder::kCompany, cardfile::FileId::CompanyNdx},
    {"city", ExportOrder::kCity, cardfile::FileId::CityNdx},
    {"state", ExportOrder::kState, cardfile::FileId::StateNdx},
    {"zip", ExportOrder::kZipCode, cardfile::FileId::ZipcodeNdx},
    {"code", ExportOrder::kCode, cardfile::FileId::CodeNdx},
    {"note", ExportOrder::kNote, cardfile::FileId::Notes1Ndx},
}};

struct ExportOptions {
  std::string dir;
  transfer::ExportChoice choice = transfer::ExportChoice::kAllCards;
  const OrderWord* order = &kOrderWords[0];
  std::optional<std::string> output;
  bool vcard = false;
};

// The options, or nothing after the one-line message.
std::optional<ExportOptions> ParseExportOptions(CommandArgs args, std::ostream& err) {
  ExportOptions options;
  options.dir = args[0];
  bool tagged_seen = false, order_seen = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    const bool has_value = i + 1 < args.size();
    if (word == "--tagged" && !tagged_seen) {
      tagged_seen = true;
      options.choice = transfer::ExportChoice::kTaggedCards;
    } else if (word == "--order" && has_value && !order_seen) {
      order_seen = true;
      const std::string& value = args[++i];
      options.order = nullptr;
      for (const OrderWord& order : kOrderWords) {
        if (value == order.word) options.order = &order;
      }
      if (options.order == nullptr) {
        err << "cardtool export: unknown order \"" << PrintableText(value)
            << "\" (last, company, city, state, zip, code or note)\n";
        return std::nullopt;
      }
    } else if (word == "--vcard" && !options.vcard) {
      options.vcard = true;
    } else if (word == "-o" && has_value && !options.output) {
      options.output = args[++i];
    } else {
      err << "cardtool export: unexpected argument \"" << PrintableText(word) << "\"\n";
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int ExportCommand(CommandArgs args, std::ostream& out, std::ostream& err) {
  std::optional<ExportOptions> options = ParseExportOptions(args, err);
  if (!options) return kBadArgument;
  const std::string& dir = options->dir;
  if (!CheckCardDir(dir, err)) return kBadArgument;
  if (options->output && IsCardFilePart(dir, *options->output)) {
    err << "cardtool export: " << *options->output << " is a file of the card file\n";
    return kBadArgument;
  }

  return RunOnCardFile(dir, CardAccess::kRead, err, [&] {
    for (cardfile::FileId file :
         {cardfile::FileId::CardDat, cardfile::FileId::TagNdx, options->order->index}) {
      if (!CheckCardFilePresent(dir, file, err)) return kBadArgument;
    }
    transfer::ExportLists lists;
    transfer::StartExport();
    transfer::LocateExportCards(options->choice, lists);
    transfer::SortExportCards(options->order->order, lists);
    int code = 0;
    const transfer::ExportFormat format = options->vcard ? transfer::ExportFormat(transfer::VCardOf)
                                                         : transfer::ExportFormat(transfer::ExportLine);
    if (storage::CountList(lists.export_list) == 0) {
      err << transfer::kNoCardsToExportText << "\n";  // and no file is made
    } else if (!options->output && options->vcard) {
      // vCard text is UTF-8 with escaped line breaks: it holds no control
      // character but its own CR LF, so it may go to a terminal as it is.
      transfer::WriteExportCards(lists, format, [&out](std::string_view text) { out << text; });
    } else if (!options->output) {
      // A terminal is shown the cards' text as the browser shows it; a file
      // or a pipe gets the lines byte for byte.
      const bool terminal = IsTerminal(out);
      transfer::WriteExportLines(lists, [&out, terminal](std::string_view line) {
        if (!terminal) {
          out << line;
          return;
        }
        const std::string_view end = "\r\n";
        out << TerminalText(line.substr(0, line.size() - end.size())) << end;
      });
    } else {
      std::ofstream file(*options->output, std::ios::binary | std::ios::trunc);
      if (!file) {
        err << "cardtool export: " << *options->output << ": cannot be created\n";
        code = kBadArgument;
      } else {
        transfer::WriteExportCards(lists, format, [&file](std::string_view text) { file << text; });
        file.close();
        if (!file) {
          err << "cardtool export: " << *options->output << ": cannot be written\n";
          code = 1;
        }
      }
    }
    return code;
  });
}

}  // namespace cardtool
