// Makes a table of films, indexes it by title and looks one up.
#include <iostream>
#include <sorvel/table.h>

// Creates films.dbf, adds two films, indexes them by title in capitals, lists them in that order
// and looks one up. The try block is the whole body of main, so a sorvel::Error from any step ends
// in the handler and exit status 1.
int main() try {
  sorvel::Table films = sorvel::Table::create(
      "films.dbf", {{"TITLE", 'C', 20, 0}, {"YEAR", 'N', 4, 0}, {"PRICE", 'N', 6, 2},
                    {"COLOR", 'L', 1, 0}, {"PREMIERE", 'D', 8, 0}}, {.exclusive = true});
  films.append({{"TITLE", "Amadeus"}, {"YEAR", 1984}, {"PRICE", sorvel::Decimal::parse("12.50")},
                {"COLOR", true}, {"PREMIERE", std::chrono::year{1984} / 9 / 19}});
  // PRICE is left out here, so the loop reads that field as optional and falls back to 0.
  films.append({{"TITLE", "Müller's Büro"}, {"YEAR", 1986}, {"COLOR", true}});
  films.build_index({{.name = "TITLE", .key = "UPPER(TITLE)"}});
  for (const sorvel::Record& film : films.order("TITLE")) {
    std::cout << film.recno() << " " << film.get<std::string>("TITLE") << " "
              << film.get<int64_t>("YEAR") << " "
              << film.get<std::optional<sorvel::Decimal>>("PRICE").value_or(0).str() << "\n";
  }
  // The key is UPPER(TITLE), hence the capitals in the text sought.
  if (auto found = films.order("TITLE").find("MÜLLER")) std::cout << "found " << found->recno() << "\n";
  return 0;
} catch (const sorvel::Error& error) {
  std::cerr << "error " << error.code() << ": " << error.what() << "\n";
  return 1;
}
