#include "print/form_pictures.h"

#include "cardfile/card_format.h"
#include "cardfile/card_store.h"
#include "console/screen_write.h"
#include "console/text_output.h"
#include "console/window_stack.h"
#include "print/form_text.h"
#include "screen/colours.h"

namespace print {
namespace {

constexpr std::string_view kStampMark = "~~~~~";

}  // namespace

void EnvelopePreview(const ReturnLines& return_address, bool include_company, bool return_wanted) {
  const std::uint8_t notice = screen::Colours().notice;
  console::DrawBox(63, 8, 69, 11, console::Border::kSingle, notice, true);
  console::WriteText(64, 9, kStampMark, notice);
  console::WriteText(64, 10, kStampMark, notice);
  if (return_wanted) {
    for (int i = 0; i < kReturnLines; ++i) console::WriteText(13, 8 + i, return_address[i], notice);
  }
  cardfile::Card& card = cardfile::Store().card;
  cardfile::FormatZip(card);
  console::SetOutputColour(notice);
  console::SetOutputWindow(28, 14, 68, 19);
  console::OutputText(RecipientText(card, include_company));
}

void CardFrontPreview() { console::OutputText(CardFrontPreviewText(cardfile::Store().card)); }

void CardBackPreview() {
  console::SetOutputColour(screen::Colours().notice);
  console::SetOutputWindow(10, 8, 70, 20);
  console::OutputText(CardBackPreviewText(cardfile::Store().card));
}

}  // namespace print
