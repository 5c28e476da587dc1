// What goes where on a card made of a contact: phones that fit the field or
// go whole onto the back, the back's labelled lines in their order and as
// far as the eleven lines reach, names with their prefix and suffix, and
// birthdays in one form.
#include "transfer/contact.h"

#include <gtest/gtest.h>

#include "support/card_file_fixture.h"
#include "transfer/phone_text.h"

namespace transfer {
namespace {

using cardfile::CardField;
using cardfiletest::Fields;
using cardfiletest::FieldsOf;

TEST(PhoneForCard, NeverCutNorReordered) {
  const struct {
    std::string number;
    std::optional<std::string> stored;
  } cases[] = {
      {"", ""},
      {"(217) 555-0100", "2175550100"},
      {"+1 (302) 555-0188", "3025550188"},
      {"1 302 555 0188", "3025550188"},
      {"tel:+1-302-555-0188", "3025550188"},
      {"555 0123", "5550123"},
      {"+49 171 1234567", "+491711234567"},
      {"0049 171 1234567", "+491711234567"},
      {"+86 138 0013 8000", "+8613800138000"},  // fourteen characters, the field's all
      {"+86 138 0013 80001", std::nullopt},
      {"030 12345678", std::nullopt},     // eleven digits, no country code
      {"(555)123-45678", "55512345678"},  // ... unless our export punctuated them
      {"+49 171 123 ext 4", std::nullopt},
      {"tel:+48-42-123-45-67;ext=200", std::nullopt},
      {"1-800-FLOWERS", std::nullopt},
      {"+", std::nullopt},
      {"12+34", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PhoneForCard(c.number), c.stored) << c.number;
}

TEST(BirthdayText, OneFormForTheDatesOfOtherAddressBooks) {
  const std::pair<std::string, std::string> cases[] = {
      {"1970-01-31", "1970-01-31"},
      {"19700131", "1970-01-31"},
      {"1970-01-31T00:00:00Z", "1970-01-31"},
      {"1/31/1970", "1970-01-31"},
      {"12/3/1970", "1970-12-03"},
      {"--0131", "--01-31"},
      {"--01-31", "--01-31"},
      {"0/0/00", ""},
      {" 31 Jan ", "31 Jan"},
      {"13/31/1970", "13/31/1970"},
  };
  for (const auto& [given, text] : cases) EXPECT_EQ(BirthdayText(given), text) << given;
}

TEST(ReadLabelledLine, OnlyTheLabelsOfTheBack) {
  EXPECT_EQ(ReadLabelledLine("Mobile: +49 171")->label, BackLabel::kMobile);
  EXPECT_EQ(ReadLabelledLine("Phone (work): 5")->text, "5");
  EXPECT_EQ(ReadLabelledLine("Address (home): a, b")->label, BackLabel::kAddressHome);
  for (const char* line : {"Mobile:", "Mobile:x", "mobile: x", "Note: x", "E-mail : x", ""}) {
    EXPECT_FALSE(ReadLabelledLine(line).has_value()) << line;
  }
}

TEST(CardOfContact, TheBackHoldsTheNotesThenOneLabelledLineEachInItsOrder) {
  Contact contact;
  contact.family = "Smith";
  contact.given = "Ann";
  contact.prefix = "Dr.";
  contact.suffix = "Jr.";
  contact.title = "Chief Baker";
  contact.emails = {"ann@example.com"};
  contact.web_pages = {"https://example.com"};
  contact.birthday = "19700131";
  contact.phones = {{"+44 20 7946 0018 ext 5", PhoneKind::kWork, kNoPreference},
                    {"fax 1", PhoneKind::kFax, kNoPreference},
                    {"(217) 555-0100", PhoneKind::kHome, 2},
                    {"+1 217 555 0199", PhoneKind::kMobile, 1}};
  ContactAddress home, work;
  home.street = {"12 Oak St"};
  home.city = "Springfield";
  home.region = "Illinois";
  home.postal_code = "62704";
  home.kind = AddressKind::kHome;
  work.street = {"3 Rue de la Paix"};
  work.city = "Paris";
  work.country = "France";
  work.kind = AddressKind::kWork;
  contact.addresses = {work, home};
  contact.addresses[1].preference = 1;
  contact.notes = "First line.\n\n";
  contact.has_notes = true;
  CardNotes notes;
  const cardfile::Card card = CardOfContact(contact, CardRules{}, notes);
  EXPECT_EQ(FieldsOf(card), (Fields{{CardField::FirstName, "DR. ANN"},
                                    {CardField::LastName, "SMITH JR."},
                                    {CardField::Address1, "12 OAK ST"},
                                    {CardField::City, "SPRINGFIELD"},
                                    {CardField::State, "IL"},
                                    {CardField::Zip, "62704"},
                                    {CardField::Phone, "2175550199"},  // the mobile, preferred
                                    {CardField::Tag, "0"},
                                    {CardField::BackLine1, "First line."},
                                    {CardField::BackLine2, "E-mail: ann@example.com"},
                                    {CardField::BackLine3, "Phone (home): (217) 555-0100"},
                                    {CardField::BackLine4, "Phone (work): +44 20 7946 0018 ext 5"},
                                    {CardField::BackLine5, "Fax: fax 1"},
                                    {CardField::BackLine6, "Web: https://example.com"},
                                    {CardField::BackLine7, "Birthday: 1970-01-31"},
                                    {CardField::BackLine8, "Address (work): 3 Rue de la Paix, Paris, France"},
                                    {CardField::BackLine9, "Title: Chief Baker"}}));
  EXPECT_TRUE(notes.not_kept.empty());
  EXPECT_TRUE(notes.cut.empty());
}

TEST(CardOfContact, WhatTheElevenLinesCannotHoldIsReportedByItsLabel) {
  Contact contact;
  contact.family = "Many";
  contact.notes = "1\n2\n3\n4\n5\n6\n7\n8";
  contact.has_notes = true;
  contact.emails = {"a@example.com", "b@example.com", std::string(60, 'c') + "@example.com", "d@example.com",
                    "e@example.com"};
  contact.web_pages = {"https://example.com"};
  CardNotes notes;
  const cardfile::Card card = CardOfContact(contact, CardRules{}, notes);
  EXPECT_EQ(card.Get(cardfile::BackLines(9)), "E-mail: a@example.com");
  EXPECT_EQ(card.Get(cardfile::BackLines(11)), "E-mail: d@example.com");
  EXPECT_EQ(notes.not_kept, (std::map<std::string, int>{{"E-mail", 2}, {"Web", 1}}));  // the long one too
}

}  // namespace
}  // namespace transfer
