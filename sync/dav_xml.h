// The WebDAV XML of CardDAV answers, read with libxml2, and the bodies of
// our requests.
//
// A server's XML is read with no network access, no document type
// declaration (an answer that has one is refused, so no entity is ever
// defined or expanded) and at most kXmlLimit bytes. Elements are known by
// their namespace and local name, whatever prefixes the server chose:
//   DAV:                              multistatus, response, href, status,
//                                     propstat, prop and the properties
//   urn:ietf:params:xml:ns:carddav    addressbook, address-data,
//                                     addressbook-home-set
// Only the properties of a propstat whose status is 2xx count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace carddav {

inline constexpr std::size_t kXmlLimit = std::size_t{64} << 20;

struct DavResponse {
  std::string href;  // as the server wrote it, still percent-encoded
  int status = 0;    // the response's own status (404: gone), 0 when it has none
  bool has_etag = false;
  std::string etag;
  bool collection = false;   // resourcetype holds collection
  bool addressbook = false;  // resourcetype holds addressbook
  bool has_address_data = false;
  std::string address_data;
  std::string sync_token;  // the sync-token property
  std::string displayname;
  std::vector<std::string> current_user_principal;  // hrefs
  std::vector<std::string> addressbook_home_set;    // hrefs
  std::vector<std::string> supported_reports;       // local names: "sync-collection", ...
};

struct Multistatus {
  std::vector<DavResponse> responses;
  std::string sync_token;  // of a sync-collection answer
};

// The multistatus of an answer's body. Throws SyncError when the body is
// no XML, has a document type declaration, is larger than `limit`, or is
// no multistatus.
Multistatus ParseMultistatus(std::string_view xml, std::size_t limit = kXmlLimit);

// The local names of the conditions of a DAV:error body ("valid-sync-token",
// "no-uid-conflict", ...); empty when the body is none.
std::vector<std::string> DavErrorConditions(std::string_view xml);

// Text for an XML element's content or attribute.
std::string XmlEscape(std::string_view text);

// ---- Request bodies -----------------------------------------------------------

// PROPFIND depth 0 on a place we were given: is it an address book, does it
// offer sync-collection, who is the user.
std::string CollectionPropfind();
// PROPFIND depth 0 on a principal: its address-book home.
std::string HomePropfind();
// PROPFIND depth 1 on a home: its collections and what they are.
std::string CollectionsPropfind();
// PROPFIND depth 1 on an address book: each card's ETag.
std::string EtagPropfind();
// REPORT sync-collection since `token` ("" for everything).
std::string SyncCollectionReport(std::string_view token);
// REPORT addressbook-multiget of the cards at `hrefs` (absolute paths).
std::string MultigetReport(const std::vector<std::string>& hrefs);

}  // namespace carddav
