// The vCard 4.0 form of a card, for the export.
//
//   BEGIN:VCARD
//   VERSION:4.0
//   PRODID:-//Cardello//Cardello 3.0//EN
//   FN:first and last name (the company when both are empty)
//   N:LastName;FirstName;;;
//   ORG:Company
//   ADR:;;Address1 LF Address2;City;State;Zip;      (Zip after FormatZip
//        when it is all digits and the dash fits: "12345-6789")
//   TEL;TYPE=voice:(555) 123-4567                    (ten digits; other
//        phone text as stored)
//   CATEGORIES:Note1,Note2,Note3                     (up to the last one
//        that is not empty)
//   NOTE:the back lines joined by line breaks        (up to the last one
//        that is not empty)
//   X-CARDELLO-CODE:Code
//   X-CARDELLO-TAG:1                                 (a tagged card)
//   END:VCARD
// A property whose fields are all empty is left out; FN and N are always
// there. Text is escaped and converted to UTF-8 (vcard_syntax.h,
// vcard_text.h), every line folded at 75 octets and ended by CR LF. Read
// back by the vCard import, such a card gives back every field.
#pragma once

#include <string>

#include "cardfile/card.h"

namespace transfer {

std::string VCardOf(const cardfile::Card& card);

}  // namespace transfer
