// movie_records: the benchmarks' movies made through a workarea, slot by slot of the typed record
// (the way a program appends), and the empty table they go into.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/svdbflow.h"

namespace sorvel::bench {

// TITLE C(20), YEAR N(4), COLOR L, RUNTIME N(3), STARS C(50), DIRECTOR C(20), RATING N(5,2),
// PREMIERE D, without records.
inline void CreateEmptyMovieTable(const std::string& name) {
  std::vector<FieldDescriptor> fields = {
      {"title", 'C', 20, 0, 0},  {"year", 'N', 4, 0, 0},   {"color", 'L', 1, 0, 0},
      {"runtime", 'N', 3, 0, 0}, {"stars", 'C', 50, 0, 0}, {"director", 'C', 20, 0, 0},
      {"rating", 'N', 5, 2, 0},  {"premiere", 'D', 8, 0, 0}};
  DbfFile dbf;
  CreateDbf(dbf, name, fields);
}

// A C slot of the selected workarea, blank-padded.
inline void SetText(int field, const char* text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text, std::min<size_t>(std::strlen(text), slot[0]));
}

inline void SetInt(int field, int32_t value) { std::memcpy(FieldAddress(field), &value, sizeof value); }

// The typed record of a movie numbered n.
inline void FillMovie(uint32_t n) {
  SetText(1, n % 3 ? "AMADEUS" : "CASABLANCA");
  SetInt(2, static_cast<int32_t>(1900 + n % 120));
  *FieldAddress(3) = n % 2;
  SetInt(4, static_cast<int32_t>(60 + n % 140));
  SetText(5, "F. Murray Abraham, Tom Hulce");
  SetText(6, "Milos Forman");
}

}  // namespace sorvel::bench
