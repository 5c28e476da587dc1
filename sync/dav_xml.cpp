#include "sync/dav_xml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

#include "sync/sync_error.h"

namespace carddav {
namespace {

constexpr const char* kDav = "DAV:";
constexpr const char* kCardDav = "urn:ietf:params:xml:ns:carddav";

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

struct ParseGuard {
  bool dtd = false;
};

// Called at "<!DOCTYPE": the answer is refused before anything in it is
// declared.
void RefuseDtd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxt*>(context);
  static_cast<ParseGuard*>(ctxt->_private)->dtd = true;
  xmlStopParser(ctxt);
}

// The document of `xml`, or null; `dtd` tells a refused declaration.
Doc ParseDocument(std::string_view xml, bool& dtd, int& line) {
  dtd = false;
  line = 0;
  if (xml.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  xmlParserCtxt* ctxt = xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size()));
  if (ctxt == nullptr) return nullptr;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
  ParseGuard guard;
  ctxt->_private = &guard;
  ctxt->sax->internalSubset = RefuseDtd;
  xmlParseDocument(ctxt);
  Doc doc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  const bool ok = ctxt->wellFormed != 0 && !guard.dtd && doc != nullptr;
  if (const xmlError* error = xmlCtxtGetLastError(ctxt); error != nullptr) line = error->line;
  xmlFreeParserCtxt(ctxt);
  dtd = guard.dtd;
  if (!ok) return nullptr;
  return doc;
}

bool Is(const xmlNode* node, const char* ns, const char* name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
         node->ns->href != nullptr && std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string Text(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (content == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

template <typename F>
void ForChildren(const xmlNode* node, F&& f) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) f(child);
  }
}

// "HTTP/1.1 404 Not Found" -> 404.
int StatusCode(const std::string& line) {
  std::size_t space = line.find(' ');
  if (space == std::string::npos) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

std::vector<std::string> Hrefs(const xmlNode* node) {
  std::vector<std::string> hrefs;
  ForChildren(node, [&](const xmlNode* child) {
    if (Is(child, kDav, "href")) hrefs.push_back(Trimmed(Text(child)));
  });
  return hrefs;
}

void ReadProp(const xmlNode* prop, DavResponse& response) {
  ForChildren(prop, [&](const xmlNode* p) {
    if (Is(p, kDav, "getetag")) {
      response.has_etag = true;
      response.etag = Trimmed(Text(p));
    } else if (Is(p, kDav, "resourcetype")) {
      ForChildren(p, [&](const xmlNode* type) {
        if (Is(type, kDav, "collection")) response.collection = true;
        if (Is(type, kCardDav, "addressbook")) response.addressbook = true;
      });
    } else if (Is(p, kCardDav, "address-data")) {
      response.has_address_data = true;
      response.address_data = Text(p);
    } else if (Is(p, kDav, "sync-token")) {
      response.sync_token = Trimmed(Text(p));
    } else if (Is(p, kDav, "displayname")) {
      response.displayname = Trimmed(Text(p));
    } else if (Is(p, kDav, "current-user-principal")) {
      response.current_user_principal = Hrefs(p);
    } else if (Is(p, kCardDav, "addressbook-home-set")) {
      response.addressbook_home_set = Hrefs(p);
    } else if (Is(p, kDav, "supported-report-set")) {
      // supported-report / report / (the report's element)
      ForChildren(p, [&](const xmlNode* supported) {
        ForChildren(supported, [&](const xmlNode* report) {
          ForChildren(report, [&](const xmlNode* name) {
            response.supported_reports.emplace_back(reinterpret_cast<const char*>(name->name));
          });
        });
      });
    }
  });
}

DavResponse ReadResponse(const xmlNode* node) {
  DavResponse response;
  ForChildren(node, [&](const xmlNode* child) {
    if (Is(child, kDav, "href") && response.href.empty()) {
      response.href = Trimmed(Text(child));
    } else if (Is(child, kDav, "status")) {
      response.status = StatusCode(Trimmed(Text(child)));
    } else if (Is(child, kDav, "propstat")) {
      int status = 0;
      const xmlNode* prop = nullptr;
      ForChildren(child, [&](const xmlNode* part) {
        if (Is(part, kDav, "status")) status = StatusCode(Trimmed(Text(part)));
        if (Is(part, kDav, "prop")) prop = part;
      });
      if (prop != nullptr && status >= 200 && status < 300) ReadProp(prop, response);
    }
  });
  return response;
}

}  // namespace

Multistatus ParseMultistatus(std::string_view xml, std::size_t limit) {
  if (xml.size() > limit) {
    throw SyncError("the server's answer is larger than " + std::to_string(limit >> 20) + " MB: refused");
  }
  bool dtd = false;
  int line = 0;
  Doc doc = ParseDocument(xml, dtd, line);
  if (dtd) throw SyncError("the server's answer declares a document type: refused");
  if (doc == nullptr) {
    throw SyncError("the server's answer is no well-formed XML" +
                    (line > 0 ? " (line " + std::to_string(line) + ")" : std::string()));
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!Is(root, kDav, "multistatus")) throw SyncError("the server's answer is no WebDAV multistatus");
  Multistatus result;
  ForChildren(root, [&](const xmlNode* child) {
    if (Is(child, kDav, "response")) result.responses.push_back(ReadResponse(child));
    if (Is(child, kDav, "sync-token")) result.sync_token = Trimmed(Text(child));
  });
  return result;
}

std::vector<std::string> DavErrorConditions(std::string_view xml) {
  std::vector<std::string> conditions;
  if (xml.size() > kXmlLimit) return conditions;
  bool dtd = false;
  int line = 0;
  Doc doc = ParseDocument(xml, dtd, line);
  if (doc == nullptr) return conditions;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!Is(root, kDav, "error")) return conditions;
  ForChildren(root, [&](const xmlNode* child) {
    conditions.emplace_back(reinterpret_cast<const char*>(child->name));
  });
  return conditions;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

}  // namespace

std::string CollectionPropfind() {
  return std::string(kXmlHead) +
         "<d:propfind xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
         "<d:prop><d:resourcetype/><d:displayname/><d:sync-token/><d:supported-report-set/>"
         "<d:current-user-principal/><card:addressbook-home-set/></d:prop></d:propfind>";
}

std::string HomePropfind() {
  return std::string(kXmlHead) +
         "<d:propfind xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
         "<d:prop><card:addressbook-home-set/></d:prop></d:propfind>";
}

std::string CollectionsPropfind() {
  return std::string(kXmlHead) +
         "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>";
}

std::string EtagPropfind() {
  return std::string(kXmlHead) +
         "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/></d:prop></d:propfind>";
}

std::string SyncCollectionReport(std::string_view token) {
  return std::string(kXmlHead) + "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" + XmlEscape(token) +
         "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>";
}

std::string MultigetReport(const std::vector<std::string>& hrefs) {
  std::string body =
      std::string(kXmlHead) +
      "<card:addressbook-multiget xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
      "<d:prop><d:getetag/><card:address-data/></d:prop>";
  for (const std::string& href : hrefs) body += "<d:href>" + XmlEscape(href) + "</d:href>";
  body += "</card:addressbook-multiget>";
  return body;
}

}  // namespace carddav
