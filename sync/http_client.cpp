#include "sync/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "rizo3/version.h"
#include "sync/sync_error.h"

namespace carddav {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

void GlobalInit() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!done) throw SyncError("the HTTP library cannot start");
}

// A parsed url that goes when it goes out of scope.
class UrlHandle {
 public:
  UrlHandle() : url_(curl_url()) {
    if (url_ == nullptr) throw std::bad_alloc();
  }
  ~UrlHandle() { curl_url_cleanup(url_); }
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;

  // Sets or resolves the url, leaving out any user name and password in it.
  bool Set(const std::string& url) {
    if (curl_url_set(url_, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    curl_url_set(url_, CURLUPART_USER, nullptr, 0);
    curl_url_set(url_, CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url_, CURLUPART_OPTIONS, nullptr, 0);
    return true;
  }
  std::string Get(CURLUPart part) const {
    char* text = nullptr;
    if (curl_url_get(url_, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
    std::string value(text);
    curl_free(text);
    return value;
  }

 private:
  CURLU* url_;
};

std::string HostOf(const UrlHandle& url) {
  std::string host = Lower(url.Get(CURLUPART_HOST));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

struct Transfer {
  HttpResponse* response = nullptr;
  std::size_t limit = 0;
  bool over_limit = false;
  // The silence watch: the bytes moved so far and when they last moved.
  std::chrono::steady_clock::duration silence_limit{};
  std::chrono::steady_clock::time_point last_move = std::chrono::steady_clock::now();
  curl_off_t moved = 0;
  bool silent = false;
  const std::function<bool()>* stop = nullptr;  // HttpOptions::stop, when set
  bool stopped = false;
  std::string location;  // the Location header
};

// Ends a transfer that the caller stops, or in which no byte has moved
// either way for the limit.
// (libcurl's own low-speed limit averages over several seconds, so a
// request whose body left at once would wait seconds longer.)
int WatchSilence(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->stop && (*transfer->stop)()) {
    transfer->stopped = true;
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  if (down + up != transfer->moved) {
    transfer->moved = down + up;
    transfer->last_move = now;
    return 0;
  }
  if (now - transfer->last_move >= transfer->silence_limit) {
    transfer->silent = true;
    return 1;
  }
  return 0;
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer->response->body.size() + bytes > transfer->limit) {
    transfer->over_limit = true;
    return 0;  // ends the transfer
  }
  transfer->response->body.append(data, bytes);
  return bytes;
}

std::string TrimmedValue(std::string_view line, std::size_t from) {
  std::string_view value = line.substr(from);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
    value.remove_suffix(1);
  }
  return std::string(value);
}

std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  HttpResponse& response = *transfer->response;
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue, or a redirect's) starts over.
    response.reason.clear();
    response.etag.clear();
    response.content_type.clear();
    transfer->location.clear();
    std::size_t first = line.find(' ');
    std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second != std::string_view::npos) response.reason = TrimmedValue(line, second + 1);
    return line.size();
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  const std::string name = Lower(std::string(line.substr(0, colon)));
  if (name == "etag") response.etag = TrimmedValue(line, colon + 1);
  if (name == "content-type") response.content_type = Lower(TrimmedValue(line, colon + 1));
  if (name == "location") transfer->location = TrimmedValue(line, colon + 1);
  return line.size();
}

}  // namespace

struct HttpClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

HttpOptions OptionsOf(const SyncSettings& settings, const Secret& password) {
  HttpOptions options;
  options.user = settings.user;
  options.password = password.value();
  options.timeout_seconds = settings.timeout_seconds;
  options.home_host = ParseUrl(settings.url).host;
  options.redirect_hosts = settings.redirect_hosts;
  options.ca_file = settings.ca_file;
  options.plain_http = settings.plain_http;
  return options;
}

HttpClient::HttpClient(HttpOptions options)
    : options_(std::move(options)), handle_(std::make_unique<Handle>()) {
  GlobalInit();
  handle_->curl = curl_easy_init();
  if (handle_->curl == nullptr) throw SyncError("the HTTP library cannot start");
}

HttpClient::~HttpClient() {
  if (!options_.password.empty()) {
    std::fill(options_.password.begin(), options_.password.end(), '\0');
  }
}

void HttpClient::CheckTarget(const std::string& url) const {
  UrlParts parts = ParseUrl(url);
  const bool allowed = parts.host == options_.home_host ||
                       std::find(options_.redirect_hosts.begin(), options_.redirect_hosts.end(),
                                 parts.host) != options_.redirect_hosts.end();
  if (!allowed) {
    throw SyncError("the server sends us on to another host, " + PrintableText(parts.host) +
                    ": refused (redirect_hosts in the settings can allow it)");
  }
  if (parts.scheme == "http" && !options_.plain_http && !IsLoopbackHost(parts.host)) {
    throw SyncError("refusing to send the password and the cards to " + PrintableText(parts.host) +
                    " without TLS: use an https:// url (or plain_http = allow in the settings)");
  }
}

HttpResponse HttpClient::Send(std::string_view method, const std::string& url,
                              const std::vector<std::string>& headers, std::string_view body) {
  std::string target = url;
  std::string verb(method);
  std::string_view payload = body;
  for (int redirects = 0;; ++redirects) {
    CheckTarget(target);
    std::string redirect;
    HttpResponse response = SendOnce(verb, target, headers, payload, redirect);
    const bool moved = response.status == 301 || response.status == 302 || response.status == 303 ||
                       response.status == 307 || response.status == 308;
    if (!moved || redirect.empty()) return response;
    if (redirects == kMaxRedirects) {
      throw SyncError("the server redirects more than " + std::to_string(kMaxRedirects) + " times (last to " +
                      PrintableText(redirect) + ")");
    }
    if (ParseUrl(target).scheme == "https" && ParseUrl(redirect).scheme != "https") {
      throw SyncError("the server redirects from https to plain http (" + PrintableText(redirect) +
                      "): refused");
    }
    if (response.status == 303) {
      verb = "GET";
      payload = {};
    }
    target = redirect;
  }
}

HttpResponse HttpClient::SendOnce(std::string_view method, const std::string& url,
                                  const std::vector<std::string>& headers, std::string_view body,
                                  std::string& redirect) {
  CURL* curl = handle_->curl;
  curl_easy_reset(curl);  // keeps the open connection
  HttpResponse response;
  Transfer transfer;
  transfer.response = &response;
  transfer.limit = options_.answer_limit;
  if (options_.stop) transfer.stop = &options_.stop;
  char error[CURL_ERROR_SIZE] = {};
  const std::string verb(method);
  const std::string agent = "Cardello/" + std::string(rizo3::kVersion);

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!options_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const long timeout = options_.timeout_seconds;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
  // Silence for `timeout` seconds ends a request; so does a request that
  // trickles on far beyond any sensible time.
  transfer.silence_limit = std::chrono::seconds(timeout);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, WatchSilence);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout * 20);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.answer_limit));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  if (!options_.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, options_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, options_.password.c_str());
  }
  if (verb == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (body.empty() && verb != "PUT") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

  ++requests_;
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(list);

  if (code != CURLE_OK) {
    const std::string host = PrintableText(ParseUrl(url).host);
    const std::string detail = error[0] != '\0' ? PrintableText(error) : curl_easy_strerror(code);
    switch (code) {
      case CURLE_WRITE_ERROR:
      case CURLE_FILESIZE_EXCEEDED:
        if (transfer.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
          throw SyncError("the server's answer is larger than " +
                          std::to_string(options_.answer_limit >> 20) + " MB: refused");
        }
        break;
      case CURLE_ABORTED_BY_CALLBACK:
        if (transfer.stopped) throw SyncError(std::string(kStoppedText));
        [[fallthrough]];
      case CURLE_OPERATION_TIMEDOUT:
        throw SyncError("the server " + host + " did not answer within " + std::to_string(timeout) +
                        (timeout == 1 ? " second" : " seconds"));
      case CURLE_COULDNT_RESOLVE_HOST:
        throw SyncError("the server name " + host + " is not known (" + detail + ")");
      case CURLE_COULDNT_CONNECT:
        throw SyncError("cannot connect to " + host + " (" + detail + ")");
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CONNECT_ERROR:
        throw SyncError("no trusted TLS connection to " + host + " (" + detail + ")");
      case CURLE_GOT_NOTHING:
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
      case CURLE_PARTIAL_FILE:
        throw SyncError("the connection to " + host + " was lost (" + detail + ")");
      default:
        break;
    }
    throw SyncError("the request to " + host + " failed (" + detail + ")");
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  // The redirect is resolved here, not by libcurl, whose url of it would
  // carry the user name and password.
  if (!transfer.location.empty()) redirect = ResolveUrl(url, transfer.location);
  response.url = url;
  return response;
}

UrlParts ParseUrl(const std::string& url) {
  UrlHandle handle;
  if (!handle.Set(url)) throw SyncError("not a url: " + PrintableText(url));
  UrlParts parts;
  parts.scheme = Lower(handle.Get(CURLUPART_SCHEME));
  if (parts.scheme != "http" && parts.scheme != "https") {
    throw SyncError("not an http or https url: " + PrintableText(url));
  }
  parts.host = HostOf(handle);
  parts.port = handle.Get(CURLUPART_PORT);
  parts.path = handle.Get(CURLUPART_PATH);
  if (parts.path.empty()) parts.path = "/";
  return parts;
}

std::string ResolveUrl(const std::string& base, const std::string& reference) {
  UrlHandle handle;
  if (!handle.Set(base) || !handle.Set(reference)) {
    throw SyncError("the server named a place that is no url: " + PrintableText(reference));
  }
  return handle.Get(CURLUPART_URL);
}

std::string OriginOf(const std::string& url) {
  UrlParts parts = ParseUrl(url);
  std::string host = parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
  return parts.scheme + "://" + host + (parts.port.empty() ? "" : ":" + parts.port);
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4;
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace carddav
