// option_keywords: switches such as " EXCLUSIVE" or " NOCASE" written into option strings.
#include "engine/SvUtils.h"

namespace sorvel {
namespace {

// A keyword followed by one of these is the start of a longer word ("EXCLUSIVE2") and stays.
bool ContinuesWord(char c) {
  return (c >= '0' && c <= '9') || c == '\\' || c == '_' || IsAnsiLetter(c);
}

}  // namespace

bool RemoveKeyword(const std::string& keyword, std::string& command) {
  command = UpperText(std::move(command));
  const std::string word = UpperText(keyword);
  bool removed = false;
  if (!word.empty()) {
    size_t at = command.find(word);
    while (at != std::string::npos) {
      size_t after = at + word.size();
      if (after < command.size() && ContinuesWord(command[after])) {
        at = command.find(word, at + 1);
        continue;
      }
      command.erase(at, word.size());
      removed = true;
      // Look again from where an occurrence brought together by the deletion could start.
      at = command.find(word, at >= word.size() ? at - word.size() + 1 : 0);
    }
  }
  command = TrimBlanksAndControls(command);
  return removed;
}

}  // namespace sorvel
