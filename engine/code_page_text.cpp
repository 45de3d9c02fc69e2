// code_page_text: a converter per page, made on first use and kept for the process.
#include "engine/code_page_text.h"

#include <errno.h>
#include <iconv.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

#include "engine/codepage.h"

namespace sorvel {
namespace {

// Converts text between a code page and UTF-8 with one PageCodec per iconv name, which CodecOf
// finds or makes for the two public functions. Each codec settles its method when constructed:
// single-byte pages use a table per direction, UTF-8 is checked character by character, and other
// pages go through iconv in Run. The codecs and the note of the last one used are shared by all
// calls without a lock, so calls must not overlap between threads.
constexpr char32_t kReplacement = 0xFFFD;
// iconv_open reports failure with this value; the cast cannot be part of a constant expression, so
// it is const and not constexpr.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Owns its two iconv descriptors and closes them when destroyed, so it cannot be copied.
class PageCodec {
 public:
  explicit PageCodec(const CodePage& page) : utf8_(page.iconv_name == "UTF-8") {
    decode_ = iconv_open("UTF-8", page.iconv_name.c_str());
    encode_ = iconv_open(page.iconv_name.c_str(), "UTF-8");
    single_byte_ = !utf8_ && decode_ != kNoConverter && FillTables(page);
    // This must follow FillTables, which clears ascii_ when an ASCII byte decodes to something
    // else. A page that is neither UTF-8 nor single-byte ends up false here.
    ascii_ = utf8_ || (single_byte_ && ascii_);
  }
  ~PageCodec() {
    if (decode_ != kNoConverter) iconv_close(decode_);
    if (encode_ != kNoConverter) iconv_close(encode_);
  }
  PageCodec(const PageCodec&) = delete;
  PageCodec& operator=(const PageCodec&) = delete;

  // A map given must keep the ASCII codes as they are.
  std::string Decode(std::string_view bytes, const ByteMap* before) {
    std::string out;
    out.reserve(bytes.size());
    if (single_byte_) {
      for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        // This shortcut passes over the map, which is why a map has to leave the ASCII codes
        // alone.
        if (byte < 0x80 && ascii_) {
          out.push_back(c);
        } else {
          AppendUtf8(out, decoded_[before ? (*before)[byte] : byte]);
        }
      }
      return out;
    }
    const std::string mapped = before ? Mapped(bytes, *before) : std::string();
    // `bytes` now views `mapped`, which therefore has to live until the conversion is done.
    if (before) bytes = mapped;
    if (utf8_) {
      for (size_t at = 0; at < bytes.size();) {
        if (static_cast<uint8_t>(bytes[at]) < 0x80) {
          out.push_back(bytes[at++]);
          continue;
        }
        char32_t code = 0;
        const size_t from = at;
        if (NextCodePoint(bytes, at, code)) {
          out.append(bytes.substr(from, at - from));
        } else {
          AppendUtf8(out, kReplacement);
          // Going on just one byte after the start of a bad sequence keeps what follows it: C3 41
          // gives U+FFFD and then "A".
          at = from + 1;
        }
      }
    } else {
      Run(decode_, bytes, out, true);
    }
    return out;
  }

  bool Encode(std::string_view utf8, std::string& bytes, std::string& lacking,
              const ByteMap* after) {
    // The map works on page bytes, so it is applied after the whole conversion. On failure `bytes`
    // holds the part converted so far, unmapped.
    if (!EncodeInto(utf8, bytes, lacking)) return false;
    if (after) {
      for (char& c : bytes) c = static_cast<char>((*after)[static_cast<uint8_t>(c)]);
    }
    return true;
  }

 private:
  static std::string Mapped(std::string_view bytes, const ByteMap& map) {
    std::string out(bytes);
    for (char& c : out) c = static_cast<char>(map[static_cast<uint8_t>(c)]);
    return out;
  }

  bool EncodeInto(std::string_view utf8, std::string& bytes, std::string& lacking) {
    bytes.clear();
    bytes.reserve(utf8.size());
    if (single_byte_ || utf8_) {
      for (size_t at = 0; at < utf8.size();) {
        if (static_cast<uint8_t>(utf8[at]) < 0x80 && ascii_) {
          bytes.push_back(utf8[at++]);
          continue;
        }
        char32_t code = 0;
        const size_t from = at;
        if (!NextCodePoint(utf8, at, code)) return NotUtf8(lacking);
        // The bytes are copied as they are, but only after NextCodePoint has accepted them, so
        // malformed text still fails.
        if (utf8_) {
          bytes.append(utf8.substr(from, at - from));
          continue;
        }
        const auto found = encoded_.find(code);
        if (found == encoded_.end()) return Lacks(code, lacking);
        bytes.push_back(static_cast<char>(found->second));
      }
      return true;
    }
    const size_t stopped = Run(encode_, utf8, bytes, false);
    if (stopped == utf8.size()) return true;
    // Run stopped at a character it could not convert; decoding it here tells malformed input from
    // a character the page lacks.
    size_t at = stopped;
    char32_t code = 0;
    if (!NextCodePoint(utf8, at, code)) return NotUtf8(lacking);
    return Lacks(code, lacking);
  }

  // Each byte on its own through iconv. False when a byte begins a longer sequence: the page is
  // not single-byte.
  bool FillTables(const CodePage& page) {
    iconv_t to_utf32 = iconv_open("UTF-32LE", page.iconv_name.c_str());
    if (to_utf32 == kNoConverter) return false;
    bool single = true;
    for (int byte = 0; byte < 256 && single; ++byte) {
      // Returns the converter to its initial state, so that no byte is affected by the one before
      // it.
      iconv(to_utf32, nullptr, nullptr, nullptr, nullptr);
      char in_byte = static_cast<char>(byte);
      uint8_t out[16] = {};
      char* in = &in_byte;
      char* out_at = reinterpret_cast<char*>(out);
      size_t in_left = 1, out_left = sizeof out;
      const size_t result = iconv(to_utf32, &in, &in_left, &out_at, &out_left);
      // EINVAL means an incomplete sequence: the byte is the start of a longer one.
      if (result == static_cast<size_t>(-1) && errno == EINVAL) single = false;
      // Pages that compose characters hold the last one back until told the text has ended.
      if (result != static_cast<size_t>(-1)) iconv(to_utf32, nullptr, nullptr, &out_at, &out_left);
      char32_t code = byte >= 0x80 && byte < 0xA0 ? static_cast<char32_t>(byte) : kReplacement;
      // Exactly four bytes are one UTF-32 character: 0x80 in CP1252 gives AC 20 00 00, read as
      // 0x20AC.
      if (result != static_cast<size_t>(-1) && sizeof out - out_left == 4) {
        code = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
      }
      decoded_[byte] = code;
      // emplace keeps an existing entry, so when two bytes decode to the same character the lower
      // byte is used for encoding.
      encoded_.emplace(code, static_cast<uint8_t>(byte));
    }
    iconv_close(to_utf32);
    // Undefined bytes were entered under U+FFFD; without this, a U+FFFD in the text would be
    // written as one of them instead of being reported as lacking.
    encoded_.erase(kReplacement);
    for (char32_t byte = 0; byte < 0x80; ++byte) ascii_ = ascii_ && decoded_[byte] == byte;
    return single;
  }

  // Converts `in` into `out` until the end or a character the target lacks; returns how much of
  // `in` was taken. Decoding replaces what cannot be read and goes on.
  static size_t Run(iconv_t converter, std::string_view input, std::string& out, bool decoding) {
    if (converter == kNoConverter) return 0;
    // The descriptor is kept between calls, so any state left by an earlier text is cleared first.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a pointer to non-const input, although it only reads the text.
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    char buffer[256];
    while (in_left > 0) {
      char* out_at = buffer;
      size_t out_left = sizeof buffer;
      const size_t result = iconv(converter, &in, &in_left, &out_at, &out_left);
      const int failure = result == static_cast<size_t>(-1) ? errno : 0;
      out.append(buffer, static_cast<size_t>(out_at - buffer));
      // E2BIG only says that the buffer is full; iconv has moved `in` and `in_left` on, so the
      // next round continues from there.
      if (failure == 0 || failure == E2BIG) continue;
      if (!decoding) break;
      AppendUtf8(out, kReplacement);
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      // EINVAL means the input ends inside a character, so the whole rest becomes one U+FFFD.
      // Otherwise one byte is skipped and decoding tries again at the next.
      const size_t skipped = failure == EINVAL ? in_left : 1;
      in += skipped;
      in_left -= skipped;
    }
    char* out_at = buffer;
    size_t out_left = sizeof buffer;
    // A call without input brings out characters held back and, for encodings with shift states,
    // the return to the initial one.
    iconv(converter, nullptr, nullptr, &out_at, &out_left);
    out.append(buffer, static_cast<size_t>(out_at - buffer));
    return input.size() - in_left;
  }

  static bool NotUtf8(std::string& lacking) {
    lacking = kNotUtf8;
    return false;
  }

  // "\"€\" (U+20AC)"; a control character by its number alone. Built by appending: g++ 12
  // warns falsely about a chain of + here.
  static bool Lacks(char32_t code, std::string& lacking) {
    char number[16];
    std::snprintf(number, sizeof number, "(U+%04X)", static_cast<unsigned>(code));
    lacking.clear();
    // Control characters, those from 0x7F to 0x9F included, would not show between quotes.
    if (code >= 0x20 && (code < 0x7F || code >= 0xA0)) {
      lacking.push_back('"');
      AppendUtf8(lacking, code);
      lacking.append("\" ");
    }
    lacking.append(number);
    return false;
  }

  bool utf8_;
  bool ascii_ = true;  // the 128 ASCII codes stand for themselves, byte for byte
  bool single_byte_ = false;
  iconv_t decode_ = kNoConverter;
  iconv_t encode_ = kNoConverter;
  std::array<char32_t, 256> decoded_{};
  std::unordered_map<char32_t, uint8_t> encoded_;
};

// The converters made so far, by iconv name; the last one used is found without a search.
struct PageCodecs {
  std::map<std::string, std::unique_ptr<PageCodec>> by_name;
  // Points at the key inside by_name; a std::map does not move its entries when others are added,
  // so it stays valid.
  const std::string* last_name = nullptr;
  PageCodec* last = nullptr;
};
PageCodecs page_codecs;

PageCodec& CodecOf(const CodePage& page) {
  if (page_codecs.last && *page_codecs.last_name == page.iconv_name) return *page_codecs.last;
  auto [entry, made] = page_codecs.by_name.try_emplace(page.iconv_name);
  if (made) entry->second = std::make_unique<PageCodec>(page);
  page_codecs.last_name = &entry->first;
  page_codecs.last = entry->second.get();
  return *entry->second;
}

}  // namespace

std::string PageToUtf8(const CodePage& page, std::string_view bytes, const ByteMap* before) {
  return CodecOf(page).Decode(bytes, before);
}

// `bytes` is cleared first, so `utf8` must not be a view of it. `lacking` is written only on
// failure and keeps its old text after a success.
bool Utf8ToPage(const CodePage& page, std::string_view utf8, std::string& bytes,
                std::string& lacking, const ByteMap* after) {
  return CodecOf(page).Encode(utf8, bytes, lacking, after);
}

}  // namespace sorvel
