#include "sync/vcard_merge.h"

#include <array>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

#include "transfer/vcard_map.h"
#include "transfer/vcard_read.h"
#include "transfer/vcard_syntax.h"
#include "transfer/vcard_write.h"

namespace carddav {
namespace {

using cardfile::Card;
using cardfile::CardField;

std::string Upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

// ---- Field groups -------------------------------------------------------------

enum Group : int { kName, kCompany, kAddress, kPhone, kKeywords, kCode, kBack, kGroupCount };
using Groups = std::array<bool, kGroupCount>;

Group GroupOf(CardField field) {
  switch (field) {
    case CardField::FirstName:
    case CardField::LastName:
      return kName;
    case CardField::Company:
      return kCompany;
    case CardField::Address1:
    case CardField::Address2:
    case CardField::City:
    case CardField::State:
    case CardField::Zip:
      return kAddress;
    case CardField::Phone:
      return kPhone;
    case CardField::Note1:
    case CardField::Note2:
    case CardField::Note3:
      return kKeywords;
    case CardField::Code:
      return kCode;
    default:
      return kBack;
  }
}

// The groups in which the two cards differ (the tag is no group).
Groups Differences(const Card& a, const Card& b) {
  Groups groups{};
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    const auto field = static_cast<CardField>(i);
    if (field != CardField::Tag && a.Get(field) != b.Get(field)) groups[GroupOf(field)] = true;
  }
  return groups;
}

bool Any(const Groups& groups) {
  for (bool g : groups) {
    if (g) return true;
  }
  return false;
}

bool Overlap(const Groups& a, const Groups& b) {
  for (int g = 0; g < kGroupCount; ++g) {
    if (a[g] && b[g]) return true;
  }
  return false;
}

// ---- A vCard as lines and properties ------------------------------------------

// A card's content lines with the property the reader made of each (none
// for a line it passed over), and BEGIN and END.
struct ParsedCard {
  std::vector<ContentLine> lines;
  std::vector<std::optional<transfer::VCardProperty>> properties;  // one per line
  std::size_t begin = 0, end = 0;                                  // line indexes; end == size: none
};

std::vector<std::int64_t> FirstPhysicalLines(std::string_view text, std::vector<ContentLine>* lines_out);

// The card of a text the sync reads: the first that ends with END:VCARD,
// failing that the first that began, as the vCard reader has them. Its
// BEGIN and END lines (their first physical lines, END 0 for an unfinished
// card) and its properties.
struct CardSpan {
  std::int64_t begin_line = 0;
  std::int64_t end_line = 0;
  std::vector<transfer::VCardProperty> properties;
};

std::optional<CardSpan> FirstCard(std::string_view text) {
  std::istringstream in{std::string(text)};
  transfer::VCardReader reader(in);
  CardSpan open;
  std::optional<CardSpan> unfinished;
  bool is_open = false;
  for (transfer::VCardEvent e = reader.Next(); e != transfer::VCardEvent::kEndOfFile; e = reader.Next()) {
    if (e == transfer::VCardEvent::kBegin) {
      is_open = true;
      open = CardSpan{reader.card_line(), 0, {}};
    } else if (e == transfer::VCardEvent::kProperty && is_open) {
      open.properties.push_back(reader.property());
    } else if (e == transfer::VCardEvent::kEnd) {
      open.end_line = reader.property().line;
      return open;
    } else if (e == transfer::VCardEvent::kUnfinished) {
      if (!unfinished) unfinished = open;
      is_open = false;
    }
  }
  return unfinished;
}

ParsedCard Parse(std::string_view text) {
  ParsedCard card;
  std::vector<std::int64_t> first_lines = FirstPhysicalLines(text, &card.lines);
  card.properties.resize(card.lines.size());
  card.begin = card.end = card.lines.size();
  // The card the reader reads (ReadRemoteCard): its lines are the ones to
  // change, so a change of ours lands in the card the server's is read from.
  const std::optional<CardSpan> span = FirstCard(text);
  if (!span) return card;
  std::map<std::int64_t, std::size_t> by_line;
  for (std::size_t i = 0; i < first_lines.size(); ++i) by_line[first_lines[i]] = i;
  const auto begin = by_line.find(span->begin_line);
  if (begin == by_line.end()) return card;
  card.begin = begin->second;
  if (const auto end = by_line.find(span->end_line); span->end_line != 0 && end != by_line.end()) {
    card.end = end->second;
  }
  for (const transfer::VCardProperty& p : span->properties) {
    auto at = by_line.find(p.line);
    if (at != by_line.end() && at->second > card.begin && at->second < card.end)
      card.properties[at->second] = p;
  }
  return card;
}

// The card the mapping makes of the properties of `card` whose indexes are
// not in `without`.
Card MapWithout(const ParsedCard& card, const std::set<std::size_t>& without) {
  std::vector<transfer::VCardProperty> properties;
  for (std::size_t i = 0; i < card.properties.size(); ++i) {
    if (card.properties[i] && without.count(i) == 0) properties.push_back(*card.properties[i]);
  }
  transfer::VCardCardBuilder builder;
  for (const transfer::VCardProperty& p : properties) builder.Add(p);
  transfer::VCardCardNotes notes;
  return builder.Build(notes);
}

// For each line, the groups it feeds: those that change when it (and every
// line of the same name and value) is left out.
std::vector<Groups> Feeds(const ParsedCard& card, const Card& whole) {
  std::vector<Groups> feeds(card.lines.size());
  std::map<std::pair<std::string, std::string>, Groups> known;
  for (std::size_t i = 0; i < card.lines.size(); ++i) {
    if (!card.properties[i]) continue;
    const auto key = std::make_pair(card.properties[i]->name, card.properties[i]->value);
    auto found = known.find(key);
    if (found == known.end()) {
      std::set<std::size_t> same;
      for (std::size_t j = 0; j < card.lines.size(); ++j) {
        if (card.properties[j] && card.properties[j]->name == key.first &&
            card.properties[j]->value == key.second) {
          same.insert(j);
        }
      }
      found = known.emplace(key, Differences(MapWithout(card, same), whole)).first;
    }
    feeds[i] = found->second;
  }
  return feeds;
}

std::string PrefixOf(const ContentLine& line) { return line.unfolded.substr(0, line.value_at - 1); }
std::string ValueOf(const ContentLine& line) { return line.unfolded.substr(line.value_at); }

// A server line whose parameters speak of the value's form: our value does
// not take its place with them.
bool ParametersFitOurs(const ContentLine& line) {
  const std::string prefix = Upper(PrefixOf(line));
  return prefix.find("ENCODING") == std::string::npos && prefix.find("CHARSET") == std::string::npos &&
         prefix.find("VALUE=") == std::string::npos;
}

// Our line in the place of the server's: the server's group and parameters,
// our value; an address keeps the server's country when ours has none.
std::string Replacement(const ContentLine& server, const ContentLine& ours) {
  std::string value = ValueOf(ours);
  if (ours.name == "ADR") {
    std::vector<std::string> mine = transfer::SplitUnescaped(value, ';');
    std::vector<std::string> theirs = transfer::SplitUnescaped(ValueOf(server), ';');
    if (mine.size() >= 7 && theirs.size() >= 7 && mine[6].empty()) {
      mine[6] = theirs[6];
      value.clear();
      for (std::size_t i = 0; i < mine.size(); ++i) value += (i > 0 ? ";" : "") + mine[i];
    }
  }
  return PrefixOf(server) + ":" + value;
}

bool OursToSend(const ContentLine& line) {
  static const std::set<std::string> kLeftOut = {"BEGIN", "END", "VERSION", "PRODID",
                                                 "REV",   "UID", "FN",      "X-CARDELLO-TAG"};
  return kLeftOut.count(line.name) == 0;
}

// The merge with the given groups replaced; `broad`: every server line that
// feeds any group gives way to every line of ours.
// `first`: ours go right after VERSION, before every line of the server's,
// for a mapping that takes the first of a kind.
std::string Merge(const ParsedCard& server, const std::vector<Groups>& server_feeds, const ParsedCard& ours,
                  const std::vector<Groups>& our_feeds, const Groups& changed, bool broad, bool first,
                  bool name_changed, std::string_view uid, std::string_view now) {
  std::vector<bool> remove(server.lines.size(), false);
  for (std::size_t i = server.begin + 1; i < server.end; ++i) {
    remove[i] = broad ? Any(server_feeds[i]) : Overlap(server_feeds[i], changed);
  }
  std::vector<std::size_t> add;
  for (std::size_t j = ours.begin + 1; j < ours.end; ++j) {
    if (!OursToSend(ours.lines[j])) continue;
    if (broad ? ours.properties[j].has_value() : Overlap(our_feeds[j], changed)) add.push_back(j);
  }
  // Ours take the places of the server's lines of the same name, in order.
  std::map<std::size_t, std::size_t> in_place;  // server line -> our line
  std::vector<bool> placed(add.size(), false);
  for (std::size_t i = server.begin + 1; i < server.end && !first; ++i) {
    if (!remove[i] || !ParametersFitOurs(server.lines[i])) continue;
    for (std::size_t k = 0; k < add.size(); ++k) {
      if (!placed[k] && ours.lines[add[k]].name == server.lines[i].name) {
        placed[k] = true;
        in_place[i] = add[k];
        break;
      }
    }
  }
  const std::string our_fn = [&] {
    for (std::size_t j = ours.begin + 1; j < ours.end; ++j) {
      if (ours.lines[j].name == "FN") return ours.lines[j].unfolded;
    }
    return std::string("FN:");
  }();
  std::vector<std::string> out;
  bool has_fn = false, has_uid = false;
  std::size_t ours_at = server.begin + 1;  // where `first` puts ours
  if (ours_at < server.end && server.lines[ours_at].name == "VERSION") ++ours_at;
  for (std::size_t i = 0; i < server.lines.size(); ++i) {
    const ContentLine& line = server.lines[i];
    if (first && i == ours_at) {
      for (std::size_t k = 0; k < add.size(); ++k)
        out.push_back(transfer::FoldLine(ours.lines[add[k]].unfolded));
      placed.assign(add.size(), true);
      out.push_back(transfer::FoldLine(our_fn));
      has_fn = true;
    }
    if (first && line.name == "FN" && i > server.begin && i < server.end) continue;
    if (i <= server.begin || i >= server.end) {
      if (i == server.end) {
        for (std::size_t k = 0; k < add.size(); ++k) {
          if (!placed[k]) out.push_back(transfer::FoldLine(ours.lines[add[k]].unfolded));
        }
        if (!has_fn) out.push_back(transfer::FoldLine(our_fn));
        if (!has_uid && !uid.empty()) out.push_back(transfer::FoldLine("UID:" + std::string(uid)));
      }
      out.push_back(line.raw);
      continue;
    }
    if (auto place = in_place.find(i); place != in_place.end()) {
      out.push_back(transfer::FoldLine(Replacement(line, ours.lines[place->second])));
      continue;
    }
    if (remove[i]) continue;
    if (line.name == "FN") {
      if (has_fn) continue;
      has_fn = true;
      if (name_changed) {
        const std::string value = our_fn.substr(our_fn.find(':') + 1);
        out.push_back(transfer::FoldLine(ParametersFitOurs(line) ? PrefixOf(line) + ":" + value : our_fn));
        continue;
      }
    }
    if (line.name == "UID" && !has_uid) {
      has_uid = true;
      // An empty UID is none: the card is known here by the one given.
      if (ValueOf(line).find_first_not_of(" \t") == std::string::npos && !uid.empty()) {
        out.push_back(transfer::FoldLine("UID:" + std::string(uid)));
        continue;
      }
    }
    if (line.name == "REV" && !now.empty()) {
      out.push_back(transfer::FoldLine("REV:" + std::string(now)));
      continue;
    }
    out.push_back(line.raw);
  }
  // FoldLine ends each line with CR LF already; the kept lines get theirs here.
  std::string text;
  for (std::string& line : out) {
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
      text += line;
    } else {
      text += line + "\r\n";
    }
  }
  return text;
}

std::string FnOf(const Card& card) {
  for (const ContentLine& line : SplitContentLines(transfer::VCardOf(card))) {
    if (line.name == "FN") return line.unfolded;
  }
  return {};
}

// Each physical line's start: the logical lines of `text` and the number of
// the physical line each begins on (from 1, as the vCard reader counts).
std::vector<std::int64_t> FirstPhysicalLines(std::string_view text, std::vector<ContentLine>* lines_out) {
  std::vector<std::string> physical;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    physical.emplace_back(text.substr(i, end - i));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    i = end + 1;
  }
  std::vector<std::int64_t> first;
  std::vector<ContentLine>& lines = *lines_out;
  for (std::size_t n = 0; n < physical.size();) {
    ContentLine line;
    line.raw = physical[n];
    line.unfolded = physical[n];
    const std::int64_t number = static_cast<std::int64_t>(n) + 1;
    ++n;
    for (;;) {
      if (n < physical.size() && !physical[n].empty() && (physical[n][0] == ' ' || physical[n][0] == '\t')) {
        line.unfolded += physical[n].substr(1);
      } else if (n < physical.size() && !line.unfolded.empty() && line.unfolded.back() == '=' &&
                 Upper(line.unfolded.substr(0, line.unfolded.find(':'))).find("QUOTED-PRINTABLE") !=
                     std::string::npos) {
        line.unfolded.pop_back();
        line.unfolded += physical[n];
      } else {
        break;
      }
      line.raw += "\r\n" + physical[n];
      ++n;
    }
    if (line.unfolded.empty()) continue;
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < line.unfolded.size(); ++i) {
      if (line.unfolded[i] == '"') quoted = !quoted;
      if (line.unfolded[i] == ':' && !quoted) {
        colon = i;
        break;
      }
    }
    std::string head = line.unfolded.substr(0, std::min(colon, line.unfolded.find(';')));
    std::size_t dot = head.rfind('.');
    line.name = Upper(dot == std::string::npos ? head : head.substr(dot + 1));
    line.value_at = colon == std::string::npos ? line.unfolded.size() : colon + 1;
    lines.push_back(std::move(line));
    first.push_back(number);
  }
  return first;
}

}  // namespace

std::vector<ContentLine> SplitContentLines(std::string_view text) {
  std::vector<ContentLine> lines;
  FirstPhysicalLines(text, &lines);
  return lines;
}

std::optional<RemoteCard> ReadRemoteCard(std::string_view body) {
  const std::optional<CardSpan> span = FirstCard(body);
  if (!span) return std::nullopt;
  RemoteCard remote;
  for (const transfer::VCardProperty& p : span->properties) {
    if (p.name == "UID" && remote.uid.empty()) {
      std::string uid = p.value;
      while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\t')) uid.pop_back();
      remote.uid = uid.substr(std::min(uid.find_first_not_of(" \t"), uid.size()));
    }
  }
  transfer::VCardCardBuilder builder;
  for (const transfer::VCardProperty& p : span->properties) builder.Add(p);
  transfer::VCardCardNotes notes;
  remote.card = builder.Build(notes);
  remote.card.Set(CardField::Tag, "0");
  return remote;
}

std::string NewVCard(const Card& card, std::string_view uid) {
  std::string out;
  for (const ContentLine& line : SplitContentLines(transfer::VCardOf(card))) {
    if (line.name == "UID" || line.name == "X-CARDELLO-TAG") continue;
    out += transfer::FoldLine(line.unfolded);
    if (line.name == "VERSION") out += transfer::FoldLine("UID:" + std::string(uid));
  }
  return out;
}

std::string MergedVCard(std::string_view server_text, const Card& base, const Card& ours,
                        std::string_view uid, std::string_view now) {
  const Groups changed = Differences(base, ours);
  if (!Any(changed)) return std::string(server_text);
  ParsedCard server = Parse(server_text);
  if (server.begin == server.lines.size() || server.end == server.lines.size()) return NewVCard(ours, uid);
  // FN stands in for a missing N, so beside an N it would hide what the N
  // feeds; it follows the name by a rule of its own (Merge), and the feeds
  // are found without it.
  const auto feeds_without_fn = [](const ParsedCard& card) {
    ParsedCard without = card;
    for (std::size_t i = 0; i < without.lines.size(); ++i) {
      if (without.lines[i].name == "FN") without.properties[i].reset();
    }
    return Feeds(without, MapWithout(without, {}));
  };
  const std::vector<Groups> server_feeds = feeds_without_fn(server);
  const ParsedCard mine = Parse(transfer::VCardOf(ours));
  const Card our_card = MapWithout(mine, {});
  const std::vector<Groups> our_feeds = feeds_without_fn(mine);
  const bool name_changed = FnOf(base) != FnOf(ours);

  // The groups first; should the server's card not then say what ours
  // says, every line that feeds a field gives way; and should a line of the
  // server's still come before ours, ours go first.
  std::string merged;
  for (int level = 0; level < 3; ++level) {
    merged = Merge(server, server_feeds, mine, our_feeds, changed, level > 0, level > 1,
                   name_changed || level > 0, uid, now);
    if (!Overlap(Differences(MapWithout(Parse(merged), {}), our_card), changed)) break;
  }
  return merged;
}

std::string RevisionNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace carddav
