#include "fuzz/sample_card_file.h"

#include <initializer_list>
#include <utility>

#include "cardfile/card_store.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"

namespace fuzzing {

void MakeSampleCardFile(const std::string& dir) {
  using cardfile::CardField;
  storage::ResetStorageEngine();
  storage::SeedRandom(1);
  cardfile::ResetCardStore();
  cardfile::ProgramFiles().SetProgramDir(dir);
  cardfile::OpenCardFile();
  cardfile::SetUpCardStore();
  cardfile::CardStore& store = cardfile::Store();
  const std::initializer_list<std::initializer_list<std::pair<CardField, const char*>>> cards = {
      {{CardField::LastName, "SMITH"},
       {CardField::FirstName, "JOHN"},
       {CardField::City, "SALEM"},
       {CardField::Zip, "019701234"},
       {CardField::Phone, "9785551234"},
       {CardField::Code, "A"}},
      {{CardField::LastName, "ADAMS"}, {CardField::Company, "ACME"}, {CardField::Note1, "GOLF"}},
      {{CardField::LastName, "GONE"}},
      {{CardField::LastName, "SMITH"}, {CardField::State, "MA"}, {CardField::Address1, "1 MAIN ST"}},
  };
  for (const auto& fields : cards) {
    store.card.Clear();
    for (const auto& [field, text] : fields) store.card.Set(field, text);
    cardfile::AddCard();
  }
  cardfile::ReadCard(1);
  cardfile::SetCardTag(1, "1");
  cardfile::ReadCard(3);
  cardfile::DeleteCard(3);
  cardfile::CloseCardFile();
  storage::CloseAllFiles();
  cardfile::ProgramFiles().SetProgramDir("");
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
}

}  // namespace fuzzing
