// HTTP for the sync, on libcurl: one connection kept open between requests.
//
// What every request gets:
//   - TLS with the server's certificate and name verified (TLS 1.2 at
//     least), against the system's authorities or the settings' ca_file;
//   - plain http only to this machine (localhost, 127.0.0.0/8, ::1) unless
//     the settings allow it;
//   - requests, the password with them, only to the url's host and the
//     settings' redirect_hosts; redirects are followed (at most
//     kMaxRedirects) only to those hosts and never from https to http;
//   - a connect timeout and a timeout for a server that stays silent (the
//     settings' seconds), and a limit for the whole request;
//   - an answer of at most answer_limit bytes.
// A request that cannot be made or answered throws SyncError; any HTTP status
// comes back to the caller.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sync/sync_settings.h"

namespace carddav {

inline constexpr int kMaxRedirects = 5;
inline constexpr std::size_t kDefaultAnswerLimit = std::size_t{64} << 20;

struct HttpOptions {
  std::string user;
  std::string password;
  int timeout_seconds = kDefaultTimeoutSeconds;
  std::string home_host;                    // the settings url's host, in lower case
  std::vector<std::string> redirect_hosts;  // in lower case
  std::string ca_file;
  bool plain_http = false;
  std::size_t answer_limit = kDefaultAnswerLimit;
  // Asked about once a second while a request waits, and as its bytes
  // move: true ends it (SyncError, kStoppedText).
  std::function<bool()> stop;
};

inline constexpr std::string_view kStoppedText = "the sync was stopped: the program is asked to end";

// The options of the settings, with the password read for them.
HttpOptions OptionsOf(const SyncSettings& settings, const Secret& password);

struct HttpResponse {
  long status = 0;
  std::string reason;  // of the status line, as the server wrote it ("" in HTTP/2)
  std::string body;
  std::string etag;          // the ETag header, as sent
  std::string content_type;  // in lower case
  std::string url;           // the url that answered (after redirects)
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends `method` to `url` with the extra header lines ("Name: value") and
  // the body ("" for none).
  HttpResponse Send(std::string_view method, const std::string& url, const std::vector<std::string>& headers,
                    std::string_view body);

  // Requests sent so far, redirects included.
  int requests() const { return requests_; }

 private:
  struct Handle;
  HttpResponse SendOnce(std::string_view method, const std::string& url,
                        const std::vector<std::string>& headers, std::string_view body,
                        std::string& redirect);
  void CheckTarget(const std::string& url) const;

  HttpOptions options_;
  std::unique_ptr<Handle> handle_;
  int requests_ = 0;
};

// ---- URLs -------------------------------------------------------------------

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, an IPv6 address without its brackets
  std::string port;    // "" for the scheme's own
  std::string path;    // as written, "/" at least
};

// The parts of an absolute http or https url; throws SyncError otherwise.
UrlParts ParseUrl(const std::string& url);
// `reference` (an absolute url, an absolute path or a relative one) as an
// absolute url against `base`.
std::string ResolveUrl(const std::string& base, const std::string& reference);
// scheme://host[:port] of an absolute url.
std::string OriginOf(const std::string& url);
// True for localhost and the loopback addresses.
bool IsLoopbackHost(const std::string& host);

}  // namespace carddav
