// cardtool export DIR [--tagged] [--order WORD] [--vcard] [--encoding E]
// [-o FILE]: the export's lines (or, with --vcard, a vCard 4.0 file) of the
// card file in DIR, to standard output or FILE. The lines are in code page
// 437, or with --encoding utf-8 in UTF-8 after a byte order mark (as
// spreadsheets look for it; not on a terminal). A vCard export writes each
// card's UID; when they are not all in step (cardfile::CardUidsInStep: a
// card file of an earlier version, or changed by another program) it takes
// the card file as a writer to bring them in step first, changing nothing
// of the sixteen files.

#include <array>
#include <fstream>
#include <optional>

#include "cardfile/card_store.h"
#include "cardfile/card_uids.h"
#include "cardfile/file_names.h"
#include "cardtool/card_dir.h"
#include "cardtool/cardtool.h"
#include "storage/page_pool.h"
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
  std::optional<transfer::ExportText> encoding;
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
    } else if (word == "--encoding" && has_value && !options.encoding) {
      const std::string& value = args[++i];
      if (value == "utf-8" || value == "UTF-8" || value == "utf8") {
        options.encoding = transfer::ExportText::kUtf8;
      } else if (value == "cp437" || value == "CP437" || value == "437") {
        options.encoding = transfer::ExportText::kCp437;
      } else {
        err << "cardtool export: unknown encoding \"" << PrintableText(value) << "\" (utf-8 or cp437)\n";
        return std::nullopt;
      }
    } else if (word == "-o" && has_value && !options.output) {
      options.output = args[++i];
    } else {
      err << "cardtool export: unexpected argument \"" << PrintableText(word) << "\"\n";
      return std::nullopt;
    }
  }
  if (options.vcard && options.encoding) {
    err << "cardtool export: --encoding is for the comma-delimited lines (a vCard file is UTF-8)\n";
    return std::nullopt;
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

  const transfer::ExportText text = options->encoding.value_or(transfer::ExportText::kCp437);
  const bool utf8 = text == transfer::ExportText::kUtf8;
  // A vCard export reads the UIDs as they are when they are in step, and
  // otherwise takes the card file as a writer to bring them in step first.
  bool uids_to_fix = false;
  const auto work = [&]() -> int {
    for (cardfile::FileId file :
         {cardfile::FileId::CardDat, cardfile::FileId::TagNdx, options->order->index}) {
      if (!CheckCardFilePresent(dir, file, err)) return kBadArgument;
    }
    if (options->vcard && !uids_to_fix && !cardfile::CardUidsInStep()) {
      uids_to_fix = true;
      return 0;
    }
    if (uids_to_fix) {
      // Every card has its UID before any is written, and keeps it.
      cardfile::StartCardJournal();
      cardfile::OpenCardUids();
      cardfile::CheckCardUids();
      storage::FlushAllPages();
    }
    transfer::ExportLists lists;
    transfer::StartExport();
    transfer::LocateExportCards(options->choice, lists);
    transfer::SortExportCards(options->order->order, lists);
    int code = 0;
    const transfer::ExportFormat format =
        options->vcard ? transfer::VCardFormat() : transfer::LineFormat(text);
    if (storage::CountList(lists.export_list) == 0) {
      err << transfer::kNoCardsToExportText << "\n";  // and no file is made
    } else if (!options->output && (options->vcard || (utf8 && IsTerminal(out)))) {
      // UTF-8 text holds no control character but its own CR LF (vCard
      // text escapes its line breaks; the card's bytes are their glyphs), so
      // it may go to a terminal as it is.
      transfer::WriteExportCards(lists, format, [&out](std::string_view text) { out << text; });
    } else if (!options->output && !utf8) {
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
    } else if (!options->output) {
      out << transfer::kUtf8ByteOrderMark;
      transfer::WriteExportCards(lists, format, [&out](std::string_view text) { out << text; });
    } else {
      std::ofstream file(*options->output, std::ios::binary | std::ios::trunc);
      if (!file) {
        err << "cardtool export: " << *options->output << ": cannot be created\n";
        code = kBadArgument;
      } else {
        if (utf8) file << transfer::kUtf8ByteOrderMark;
        transfer::WriteExportCards(lists, format, [&file](std::string_view text) { file << text; });
        file.close();
        if (!file) {
          err << "cardtool export: " << *options->output << ": cannot be written\n";
          code = 1;
        }
      }
    }
    return code;
  };
  const int code = RunOnCardFile(dir, CardAccess::kRead, err, work);
  if (!uids_to_fix || code != 0) return code;
  return RunOnCardFile(dir, CardAccess::kWrite, err, work);
}

}  // namespace cardtool
