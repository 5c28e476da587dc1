// The vCard 4.0 form of a card, for the export.
//
//   BEGIN:VCARD
//   VERSION:4.0
//   PRODID:-//Cardello//Cardello 3.0//EN
//   UID:the card's UID                              (cardfile/card_uids.h)
//   FN:first and last name (the company when both are empty)
//   N:LastName;FirstName;;prefix;suffix              (from "Prefix:" and
//        "Suffix:" back lines)
//   ORG:Company
//   CATEGORIES:Note1,Note2,Note3                     (up to the last one
//        that is not empty)
//   NOTE:the back lines joined by line breaks        (up to the labelled
//        lines that end the back, see below)
//   the labelled back lines that end the back (contact.h), in their order:
//     E-mail: x          EMAIL:x
//     Mobile: x          TEL;TYPE=cell:x
//     Phone (home): x    TEL;TYPE=home,voice:x     (work likewise)
//     Phone: x           TEL;TYPE=voice:x
//     Fax: x, Pager: x   TEL;TYPE=fax:x, TEL;TYPE=pager:x
//     Web: x             URL:x
//     Birthday: x        BDAY:19700131 for 1970-01-31, --0131 for --01-31,
//                        BDAY;VALUE=text:x otherwise
//     Address (home): x  ADR;TYPE=home:;;x;;;;      (work likewise; plain
//                        "Address:" without TYPE)
//     Title: x           TITLE:x
//   ADR;PREF=1:;;Address1 LF Address2;City;State;Zip;Country   (Zip after
//        FormatZip when it is all digits and the dash fits: "12345-6789";
//        the country from a "Country:" back line)
//   TEL;TYPE=voice,work;PREF=1:(555) 123-4567        (work on a card with a
//        company, home otherwise; ten digits so, other phone text as stored)
//        (the front's address and phone after the back's: a reader that
//        keeps one of each kind, abook, keeps the last)
//   X-CARDELLO-CODE:Code
//   X-CARDELLO-TAG:1                                 (a tagged card)
//   END:VCARD
// A property whose fields are all empty is left out; FN and N are always
// there. Text is escaped and converted to UTF-8 (vcard_syntax.h,
// vcard_text.h), every line folded at 75 octets and ended by CR LF. The
// phones' TYPE values are those abook, khard and vobject read. Read back by
// the vCard import (which knows the PRODID), such a card gives back every
// field.
#pragma once

#include <string>
#include <string_view>

#include "cardfile/card.h"

namespace transfer {

std::string VCardOf(const cardfile::Card& card, std::string_view uid = {});

}  // namespace transfer
