#include "sync/carddav_client.h"

#include <algorithm>

#include "sync/dav_xml.h"
#include "sync/sync_error.h"

namespace carddav {
namespace {

bool Safe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void PutEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

const char* ReasonOf(long status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 507:
      return "Insufficient Storage";
    default:
      return "";
  }
}

bool IsMultistatus(const HttpResponse& response) { return response.status == 207; }

}  // namespace

std::string CanonicalPathText(const std::string& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '%' && i + 2 < path.size() + 0 && HexValue(path[i + 1]) >= 0 && HexValue(path[i + 2]) >= 0) {
      const auto decoded = static_cast<unsigned char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      if (Safe(decoded)) {
        out += static_cast<char>(decoded);
      } else {
        PutEscaped(out, decoded);
      }
      i += 2;
    } else if (Safe(c) || c == '/') {
      out += static_cast<char>(c);
    } else {
      PutEscaped(out, c);
    }
  }
  return out;
}

std::string StatusText(const HttpResponse& response) {
  std::string reason =
      response.reason.empty() ? ReasonOf(response.status) : PrintableText(response.reason, 80);
  return std::to_string(response.status) + (reason.empty() ? "" : " " + reason);
}

std::string StatusMessage(const HttpResponse& response, const std::string& what) {
  std::string message = what + ": the server answered " + StatusText(response);
  if (response.status == 401) message += " (the user name or password is wrong)";
  if (response.content_type.rfind("text/plain", 0) == 0 || response.content_type.rfind("text/html", 0) == 0) {
    std::string text = response.body.substr(0, response.body.find_first_of("\r\n"));
    if (response.content_type.rfind("text/plain", 0) == 0 && !text.empty()) {
      message += ": " + PrintableText(text, 160);
    }
  }
  return message;
}

CardDavClient::CardDavClient(HttpClient& http, std::string url) : http_(http), url_(std::move(url)) {}

HttpResponse CardDavClient::Propfind(const std::string& url, int depth, const std::string& body) {
  return http_.Send("PROPFIND", url,
                    {"Depth: " + std::to_string(depth), "Content-Type: application/xml; charset=utf-8"},
                    body);
}

std::string CardDavClient::CanonicalPath(const std::string& base, const std::string& href) const {
  const std::string absolute = ResolveUrl(base, href);
  if (OriginOf(absolute) != OriginOf(base)) return {};
  return CanonicalPathText(ParseUrl(absolute).path);
}

std::string CardDavClient::UrlOf(const std::string& path) const { return OriginOf(collection_) + path; }

std::string CardDavClient::Discover() {
  HttpResponse first = Propfind(url_, 0, CollectionPropfind());
  if (first.status == 401) throw SyncError(StatusMessage(first, "connecting to the server"));
  std::vector<std::string> principals, homes;
  std::string base = first.url;
  if (IsMultistatus(first)) {
    Multistatus answer = ParseMultistatus(first.body);
    for (const DavResponse& r : answer.responses) {
      if (r.addressbook) return ResolveUrl(first.url, r.href);
      principals.insert(principals.end(), r.current_user_principal.begin(), r.current_user_principal.end());
      homes.insert(homes.end(), r.addressbook_home_set.begin(), r.addressbook_home_set.end());
    }
  } else if (first.status >= 500) {
    throw SyncError(StatusMessage(first, "connecting to the server"));
  }
  if (principals.empty() && homes.empty()) {
    // RFC 6764: the server's own place for CardDAV, usually a redirect.
    HttpResponse known = Propfind(OriginOf(url_) + "/.well-known/carddav", 0, CollectionPropfind());
    if (known.status == 401) throw SyncError(StatusMessage(known, "connecting to the server"));
    if (!IsMultistatus(known)) {
      throw SyncError("no address book at " + PrintableText(url_) + " (the server answered " +
                      StatusText(first) + "), and the server offers no CardDAV discovery (" +
                      StatusText(known) + ")");
    }
    base = known.url;
    for (const DavResponse& r : ParseMultistatus(known.body).responses) {
      if (r.addressbook) return ResolveUrl(known.url, r.href);
      principals.insert(principals.end(), r.current_user_principal.begin(), r.current_user_principal.end());
      homes.insert(homes.end(), r.addressbook_home_set.begin(), r.addressbook_home_set.end());
    }
  }
  if (homes.empty() && !principals.empty()) {
    const std::string principal = ResolveUrl(base, principals.front());
    HttpResponse answer = Propfind(principal, 0, HomePropfind());
    if (!IsMultistatus(answer)) throw SyncError(StatusMessage(answer, "asking for the address books"));
    base = answer.url;
    for (const DavResponse& r : ParseMultistatus(answer.body).responses) {
      homes.insert(homes.end(), r.addressbook_home_set.begin(), r.addressbook_home_set.end());
    }
  }
  if (homes.empty()) throw SyncError("the server at " + PrintableText(url_) + " names no address-book home");
  const std::string home = ResolveUrl(base, homes.front());
  HttpResponse listing = Propfind(home, 1, CollectionsPropfind());
  if (!IsMultistatus(listing)) throw SyncError(StatusMessage(listing, "listing the address books"));
  std::vector<std::string> books;
  for (const DavResponse& r : ParseMultistatus(listing.body).responses) {
    if (r.addressbook) books.push_back(ResolveUrl(listing.url, r.href));
  }
  if (books.empty()) {
    throw SyncError("the server has no address book under " + PrintableText(home) +
                    ": make one there (with the server's own pages or another client), or set the url to it");
  }
  if (books.size() > 1) {
    std::string list;
    for (const std::string& book : books) list += (list.empty() ? "" : ", ") + PrintableText(book);
    throw SyncError("the server has " + std::to_string(books.size()) +
                    " address books; set the url to the one to sync: " + list);
  }
  return books.front();
}

void CardDavClient::UseCollection(const std::string& collection) {
  collection_ = collection;
  HttpResponse answer = Propfind(collection, 0, CollectionPropfind());
  if (!IsMultistatus(answer)) throw SyncError(StatusMessage(answer, "opening the address book"));
  collection_ = answer.url;
  collection_path_ = WithSlash(CanonicalPathText(ParseUrl(collection_).path));
  bool found = false;
  std::string token;
  for (const DavResponse& r : ParseMultistatus(answer.body).responses) {
    if (WithSlash(CanonicalPath(answer.url, r.href)) != collection_path_) continue;
    found = found || r.addressbook;
    token = r.sync_token;
    const bool listed = std::find(r.supported_reports.begin(), r.supported_reports.end(),
                                  "sync-collection") != r.supported_reports.end();
    sync_collection_ = !token.empty() && (listed || r.supported_reports.empty());
  }
  if (!found) throw SyncError(PrintableText(collection_) + " is no address book");
}

RemoteChanges CardDavClient::Changes(const std::string& token) {
  RemoteChanges changes;
  if (sync_collection_) {
    std::string since = token;
    changes.complete = token.empty();
    for (int round = 0;; ++round) {
      HttpResponse answer =
          http_.Send("REPORT", collection_, {"Depth: 0", "Content-Type: application/xml; charset=utf-8"},
                     SyncCollectionReport(since));
      if ((answer.status == 403 || answer.status == 409) && !since.empty()) {
        std::vector<std::string> conditions = DavErrorConditions(answer.body);
        if (std::find(conditions.begin(), conditions.end(), "valid-sync-token") != conditions.end()) {
          // The server forgot the token: everything, as on a first sync.
          changes = RemoteChanges();
          changes.complete = true;
          since.clear();
          continue;
        }
      }
      if (!IsMultistatus(answer)) {
        if (round == 0 && since.empty() && answer.status >= 400 && answer.status < 500 &&
            answer.status != 401) {
          sync_collection_ = false;  // offered but not working: ETags it is
          break;
        }
        throw SyncError(StatusMessage(answer, "asking for the changes"));
      }
      Multistatus result = ParseMultistatus(answer.body);
      bool truncated = false;
      for (const DavResponse& r : result.responses) {
        std::string path = CanonicalPath(answer.url, r.href);
        if (path.empty()) continue;
        if (WithSlash(path) == collection_path_) {
          truncated = truncated || r.status == 507;
          continue;
        }
        if (r.status == 404) {
          changes.removed.push_back(path);
        } else if (r.has_etag) {
          changes.changed.push_back({path, r.etag});
        }
      }
      changes.token = result.sync_token;
      if (!truncated || result.sync_token.empty() || result.sync_token == since || round > 10000) break;
      since = result.sync_token;
    }
    if (sync_collection_) return changes;
  }
  changes = RemoteChanges();
  HttpResponse answer = Propfind(collection_, 1, EtagPropfind());
  if (!IsMultistatus(answer)) throw SyncError(StatusMessage(answer, "listing the cards"));
  for (const DavResponse& r : ParseMultistatus(answer.body).responses) {
    std::string path = CanonicalPath(answer.url, r.href);
    if (path.empty() || WithSlash(path) == collection_path_ || r.collection || !r.has_etag) continue;
    changes.changed.push_back({path, r.etag});
  }
  return changes;
}

std::vector<FetchedCard> CardDavClient::FetchOneByOne(const std::vector<std::string>& hrefs) {
  std::vector<FetchedCard> cards;
  for (const std::string& href : hrefs) {
    HttpResponse answer = http_.Send("GET", UrlOf(href), {}, {});
    FetchedCard card;
    card.href = href;
    if (answer.status == 404 || answer.status == 410) {
      card.gone = true;
    } else if (answer.status == 200) {
      card.etag = answer.etag;
      card.body = std::move(answer.body);
    } else {
      throw SyncError(StatusMessage(answer, "fetching a card"));
    }
    cards.push_back(std::move(card));
  }
  return cards;
}

std::vector<FetchedCard> CardDavClient::Fetch(const std::vector<std::string>& hrefs) {
  std::vector<FetchedCard> cards;
  for (std::size_t at = 0; at < hrefs.size(); at += kMultigetBatch) {
    std::vector<std::string> batch(
        hrefs.begin() + static_cast<std::ptrdiff_t>(at),
        hrefs.begin() + static_cast<std::ptrdiff_t>(std::min(hrefs.size(), at + kMultigetBatch)));
    if (!multiget_) {
      std::vector<FetchedCard> got = FetchOneByOne(batch);
      std::move(got.begin(), got.end(), std::back_inserter(cards));
      continue;
    }
    HttpResponse answer =
        http_.Send("REPORT", collection_, {"Depth: 1", "Content-Type: application/xml; charset=utf-8"},
                   MultigetReport(batch));
    if (!IsMultistatus(answer)) {
      if (answer.status >= 400 && answer.status < 500 && answer.status != 401 && answer.status != 404) {
        multiget_ = false;
        at -= kMultigetBatch;  // this batch again, one by one
        continue;
      }
      throw SyncError(StatusMessage(answer, "fetching the cards"));
    }
    std::vector<bool> answered(batch.size(), false);
    for (const DavResponse& r : ParseMultistatus(answer.body).responses) {
      std::string path = CanonicalPath(answer.url, r.href);
      auto it = std::find(batch.begin(), batch.end(), path);
      if (it == batch.end()) continue;
      std::size_t i = static_cast<std::size_t>(it - batch.begin());
      if (answered[i]) continue;
      FetchedCard card;
      card.href = path;
      if (r.status == 404 || (!r.has_address_data && r.status != 0)) {
        card.gone = true;
      } else if (r.has_address_data) {
        card.etag = r.etag;
        card.body = r.address_data;
      } else {
        continue;  // no card and no reason: fetched again below
      }
      answered[i] = true;
      cards.push_back(std::move(card));
    }
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!answered[i]) missing.push_back(batch[i]);
    }
    std::vector<FetchedCard> got = FetchOneByOne(missing);
    std::move(got.begin(), got.end(), std::back_inserter(cards));
  }
  return cards;
}

WriteResult CardDavClient::Put(const std::string& href, const std::string& body, const std::string& etag,
                               std::string& new_etag) {
  std::vector<std::string> headers = {"Content-Type: text/vcard; charset=utf-8",
                                      etag.empty() ? "If-None-Match: *" : "If-Match: " + etag};
  HttpResponse answer = http_.Send("PUT", UrlOf(href), headers, body);
  if (answer.status == 412) return WriteResult::kPreconditionFailed;
  if (answer.status != 200 && answer.status != 201 && answer.status != 204) {
    throw SyncError(StatusMessage(answer, "uploading a card"));
  }
  new_etag = answer.etag;
  return WriteResult::kDone;
}

WriteResult CardDavClient::Delete(const std::string& href, const std::string& etag) {
  std::vector<std::string> headers;
  if (!etag.empty()) headers.push_back("If-Match: " + etag);
  HttpResponse answer = http_.Send("DELETE", UrlOf(href), headers, {});
  if (answer.status == 412) return WriteResult::kPreconditionFailed;
  if (answer.status == 404 || answer.status == 410) return WriteResult::kGone;
  if (answer.status != 200 && answer.status != 202 && answer.status != 204) {
    throw SyncError(StatusMessage(answer, "deleting a card"));
  }
  return WriteResult::kDone;
}

std::string CardDavClient::NewCardHref(const std::string& uid) const {
  std::string name;
  for (char c : uid) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.') {
      name += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      name += '_';
      name += kHex[u >> 4];
      name += kHex[u & 15];
    }
  }
  if (name.size() > 200 || name.empty()) {
    // A name of the UID's checksum is short and as stable as the UID.
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : uid) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    name = "card-";
    for (int i = 15; i >= 0; --i) name += kHex[(hash >> (4 * i)) & 15];
  }
  return collection_path_ + name + ".vcf";
}

}  // namespace carddav
