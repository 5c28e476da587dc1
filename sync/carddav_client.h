// The CardDAV requests of a sync (RFC 6352, with RFC 6578's sync-collection
// and RFC 6764's discovery), on HttpClient.
//
// Cards are named by their path on the server in one canonical form (each
// byte that needs it percent-encoded with capitals, none other), so the
// same card is the same name however a server spells its href. Every answer
// other than the ones each request expects throws SyncError with the
// server's status and reason.
#pragma once

#include <string>
#include <vector>

#include "sync/http_client.h"

namespace carddav {

// Hrefs per addressbook-multiget.
inline constexpr std::size_t kMultigetBatch = 50;

struct RemoteEntry {
  std::string href;  // canonical path
  std::string etag;
};

struct RemoteChanges {
  // True: `changed` lists every card of the address book (a PROPFIND, or a
  // sync-collection from the start); false: only those changed since the
  // token, and `removed` those deleted since.
  bool complete = true;
  std::vector<RemoteEntry> changed;
  std::vector<std::string> removed;  // canonical paths
  std::string token;                 // the new sync token; "" without sync-collection
};

struct FetchedCard {
  std::string href;
  std::string etag;
  std::string body;
  bool gone = false;  // deleted meanwhile
};

enum class WriteResult : std::uint8_t {
  kDone,
  kPreconditionFailed,  // 412: the card changed (or came) on the server meanwhile
  kGone,                // a DELETE of a card already gone
};

class CardDavClient {
 public:
  CardDavClient(HttpClient& http, std::string url);

  // The address book: the url itself when it is one, else the only address
  // book of the user's home, found from the url or the server's well-known
  // path. Throws SyncError when there is none, or more than one.
  std::string Discover();
  // Uses `collection` (from Discover) from now on.
  void UseCollection(const std::string& collection);
  const std::string& collection() const { return collection_; }

  // The cards changed since `token` by sync-collection where the address
  // book offers it ("" or a token the server no longer knows: every card),
  // else every card's ETag by PROPFIND.
  RemoteChanges Changes(const std::string& token);
  // The vCards at `hrefs`, by addressbook-multiget in batches (or GET where
  // the server offers no multiget).
  std::vector<FetchedCard> Fetch(const std::vector<std::string>& hrefs);
  // PUT with If-Match: `etag`, or If-None-Match: * when `etag` is empty;
  // `new_etag` receives the server's ETag ("" when it sent none).
  WriteResult Put(const std::string& href, const std::string& body, const std::string& etag,
                  std::string& new_etag);
  // DELETE with If-Match: `etag` (none when it is empty).
  WriteResult Delete(const std::string& href, const std::string& etag);

  // The canonical path of a new card's resource in the address book.
  std::string NewCardHref(const std::string& uid) const;
  // The canonical path of `href` as found in an answer to `base`; "" when
  // it lies on another server.
  std::string CanonicalPath(const std::string& base, const std::string& href) const;

 private:
  HttpResponse Propfind(const std::string& url, int depth, const std::string& body);
  std::string UrlOf(const std::string& path) const;
  std::vector<FetchedCard> FetchOneByOne(const std::vector<std::string>& hrefs);

  HttpClient& http_;
  std::string url_;
  std::string collection_;       // url of the address book
  std::string collection_path_;  // its canonical path, with a trailing "/"
  bool sync_collection_ = false;
  bool multiget_ = true;
};

// The canonical form of a percent-encoded path.
std::string CanonicalPathText(const std::string& path);

// "404 Not Found": the status and the server's reason (or the usual one).
std::string StatusText(const HttpResponse& response);
// The message of an unexpected answer to `what` ("uploading SMITH, JOHN").
std::string StatusMessage(const HttpResponse& response, const std::string& what);

}  // namespace carddav
