// The WebDAV XML: elements known by namespace whatever the prefixes, only
// successful propstats, and hostile documents refused.

#include "sync/dav_xml.h"

#include <gtest/gtest.h>

#include "sync/sync_error.h"

namespace {

TEST(DavXml, ReadsResponsesByNamespaceNotPrefix) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\" xmlns:X=\"http://x/\">"
      " <response><href>/jane/book/</href>"
      "  <propstat><prop><resourcetype><collection/><C:addressbook/></resourcetype>"
      "   <sync-token>http://radicale.org/ns/sync/abc</sync-token>"
      "   <supported-report-set><supported-report><report><sync-collection/></report></supported-report>"
      "   "
      "<supported-report><report><C:addressbook-multiget/></report></supported-report></supported-report-set>"
      "  </prop><status>HTTP/1.1 200 OK</status></propstat>"
      "  <propstat><prop><displayname>should not count</displayname><getetag/></prop>"
      "   <status>HTTP/1.1 404 Not Found</status></propstat></response>"
      " <response><href>/jane/book/a%20b.vcf</href><propstat><prop><getetag>\"e1\"</getetag>"
      "  <C:address-data><![CDATA[BEGIN:VCARD\r\nEND:VCARD\r\n]]></C:address-data>"
      "  <X:getetag>not DAV</X:getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
      " <response><href>/jane/book/gone.vcf</href><status>HTTP/1.1 404 Not Found</status></response>"
      " <sync-token>tok-2</sync-token>"
      "</multistatus>";
  carddav::Multistatus m = carddav::ParseMultistatus(xml);
  ASSERT_EQ(m.responses.size(), 3u);
  EXPECT_TRUE(m.responses[0].collection && m.responses[0].addressbook);
  EXPECT_EQ(m.responses[0].sync_token, "http://radicale.org/ns/sync/abc");
  EXPECT_EQ(m.responses[0].supported_reports,
            (std::vector<std::string>{"sync-collection", "addressbook-multiget"}));
  EXPECT_EQ(m.responses[0].displayname, "");
  EXPECT_FALSE(m.responses[0].has_etag);
  EXPECT_EQ(m.responses[1].href, "/jane/book/a%20b.vcf");
  EXPECT_EQ(m.responses[1].etag, "\"e1\"");
  EXPECT_EQ(m.responses[1].address_data, "BEGIN:VCARD\nEND:VCARD\n");  // XML ends its lines so
  EXPECT_EQ(m.responses[2].status, 404);
  EXPECT_EQ(m.sync_token, "tok-2");

  // The same with other prefixes, and principal and home hrefs.
  carddav::Multistatus other = carddav::ParseMultistatus(
      "<d:multistatus xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\"><d:response>"
      "<d:href>/</d:href><d:propstat><d:prop><d:current-user-principal><d:href>/jane/</d:href>"
      "</d:current-user-principal><card:addressbook-home-set><d:href>/jane/</d:href>"
      "</card:addressbook-home-set></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
      "</d:response></d:multistatus>");
  ASSERT_EQ(other.responses.size(), 1u);
  EXPECT_EQ(other.responses[0].current_user_principal, std::vector<std::string>{"/jane/"});
  EXPECT_EQ(other.responses[0].addressbook_home_set, std::vector<std::string>{"/jane/"});
}

TEST(DavXml, RefusesWhatIsNoMultistatusOrDeclaresEntities) {
  struct Case {
    const char* name;
    std::string xml;
    const char* message;
  };
  const Case cases[] = {
      {"cut short", "<d:multistatus xmlns:d=\"DAV:\"><d:response>", "no well-formed XML"},
      {"not XML", "Internal error", "no well-formed XML"},
      {"an undeclared entity", "<d:multistatus xmlns:d=\"DAV:\">&nbsp;</d:multistatus>",
       "no well-formed XML"},
      {"another root", "<d:error xmlns:d=\"DAV:\"/>", "no WebDAV multistatus"},
      {"no namespace", "<multistatus/>", "no WebDAV multistatus"},
      {"internal entities",
       "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
       "<m:multistatus xmlns:m=\"DAV:\">&b;</m:multistatus>",
       "declares a document type"},
      {"an external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<m:multistatus xmlns:m=\"DAV:\"><m:response><m:href>&x;</m:href></m:response></m:multistatus>",
       "declares a document type"},
      {"an external DTD",
       "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"http://127.0.0.1:9/x.dtd\"><m:multistatus "
       "xmlns:m=\"DAV:\"/>",
       "declares a document type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      carddav::ParseMultistatus(c.xml);
      ADD_FAILURE() << "accepted";
    } catch (const carddav::SyncError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  const std::string big = "<d:multistatus xmlns:d=\"DAV:\">" + std::string(2000, ' ') + "</d:multistatus>";
  EXPECT_NO_THROW(carddav::ParseMultistatus(big, 4000));
  EXPECT_THROW(carddav::ParseMultistatus(big, 1000), carddav::SyncError);
}

TEST(DavXml, ErrorConditionsAndEscapedRequests) {
  EXPECT_EQ(carddav::DavErrorConditions("<error xmlns=\"DAV:\"><valid-sync-token/></error>"),
            std::vector<std::string>{"valid-sync-token"});
  EXPECT_TRUE(carddav::DavErrorConditions("<html/>").empty());
  const std::string report = carddav::SyncCollectionReport("a<b&\"c\"");
  EXPECT_NE(report.find("<d:sync-token>a&lt;b&amp;&quot;c&quot;</d:sync-token>"), std::string::npos);
  // Our own requests are XML we read back.
  const std::string multiget = carddav::MultigetReport({"/a&b.vcf", "/c.vcf"});
  EXPECT_NE(multiget.find("<d:href>/a&amp;b.vcf</d:href><d:href>/c.vcf</d:href>"), std::string::npos);
}

}  // namespace
