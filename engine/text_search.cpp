// text_search: occurrences of a text in another, left to right, never overlapping.
#include "engine/SvUtils.h"

namespace sorvel {
namespace {

// Where the n-th occurrence starts (n from 1), or npos.
size_t NthOccurrence(int n, const std::string& needle, const std::string& text) {
  if (needle.empty() || n < 1) return std::string::npos;
  size_t at = text.find(needle);
  for (int seen = 1; at != std::string::npos && seen < n; ++seen) {
    at = text.find(needle, at + needle.size());
  }
  return at;
}

}  // namespace

int CountOccurrences(const std::string& needle, const std::string& text) {
  if (needle.empty()) return 0;
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

int NthPosition(int n, const std::string& needle, const std::string& text) {
  size_t at = NthOccurrence(n, needle, text);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace sorvel
