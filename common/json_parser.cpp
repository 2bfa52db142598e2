// The JSON parser of the library: standard JSON, except that the bytes of a string are taken as
// they stand. Texts from Java arrive in modified UTF-8 (surrogates as 3-byte sequences, U+0000 as
// C0 80), which a strict UTF-8 parser refuses, and one such value would lose a whole document.
#include "common/json.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace risk::json {
namespace {

class DocumentParser {
 public:
  explicit DocumentParser(const std::string& text) : text_(text) {}

  bool parseWhole(Value& out) {
    if (!parseValue(out, 0)) return false;
    skipSpace();
    return at_ == text_.size();
  }

 private:
  bool parseValue(Value& out, int depth) {
    skipSpace();
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return depth < kMaxDepth && parseObject(out, depth + 1);
      case '[': return depth < kMaxDepth && parseArray(out, depth + 1);
      case '"': {
        std::string text;
        if (!parseString(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't': return parseWord("true", true, out);
      case 'f': return parseWord("false", false, out);
      case 'n': return parseWord("null", nullptr, out);
      default: return parseNumber(out);
    }
  }

  bool parseObject(Value& out, int depth) {
    ++at_;
    out = Value::object();
    if (consume('}')) return true;
    do {
      skipSpace();
      std::string key;
      if (!parseString(key) || !consume(':')) return false;
      Value member;
      if (!parseValue(member, depth)) return false;
      out[key] = std::move(member);
    } while (consume(','));
    return consume('}');
  }

  bool parseArray(Value& out, int depth) {
    ++at_;
    out = Value::array();
    if (consume(']')) return true;
    do {
      Value element;
      if (!parseValue(element, depth)) return false;
      out.push_back(std::move(element));
    } while (consume(','));
    return consume(']');
  }

  bool parseString(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
      } else if (!parseEscape(out)) {
        return false;
      }
    }
    return false;
  }

  bool parseEscape(std::string& out) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"': case '\\': case '/': out += c; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    uint32_t unit = 0;
    if (!parseHex4(unit)) return false;
    // A high surrogate escape followed by a low one is one code point; any other surrogate is
    // kept on its own in the 3-byte form.
    if (unit >= 0xD800 && unit <= 0xDBFF && text_.compare(at_, 2, "\\u") == 0) {
      const size_t mark = at_;
      at_ += 2;
      uint32_t low = 0;
      if (parseHex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        return true;
      }
      at_ = mark;
    }
    appendUtf8(unit, out);
    return true;
  }

  bool parseHex4(uint32_t& value) {
    if (text_.size() - at_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      value = value * 16 + digit;
    }
    return true;
  }

  static void appendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Positive integers become unsigned, negative ones signed; those out of 64-bit range and
  // numbers with a fraction or an exponent become doubles, and a double out of range is refused.
  bool parseNumber(Value& out) {
    const size_t start = at_;
    while (at_ < text_.size() && isNumberCharacter(text_[at_])) ++at_;
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    bool integral = true;
    if (!isNumberGrammar(first, last, integral)) return false;
    const bool negative = *first == '-';
    if (integral && negative && readInteger<int64_t>(first, last, out)) return true;
    if (integral && !negative && readInteger<uint64_t>(first, last, out)) return true;
    return readDouble(first, last, out);
  }

  template <typename Integer>
  static bool readInteger(const char* first, const char* last, Value& out) {
    Integer value = 0;
    if (std::from_chars(first, last, value).ec != std::errc()) return false;
    out = value;
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  static bool isNumberGrammar(const char* p, const char* end, bool& integral) {
    auto digits = [&p, end] {
      const char* from = p;
      while (p < end && *p >= '0' && *p <= '9') ++p;
      return p - from;
    };
    if (p < end && *p == '-') ++p;
    if (p < end && *p == '0') {
      ++p;
    } else if (digits() == 0) {
      return false;
    }
    if (p < end && *p == '.') {
      ++p;
      integral = false;
      if (digits() == 0) return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      integral = false;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (digits() == 0) return false;
    }
    return p == end;
  }

  // strtod expects the current locale's decimal point, so the text is given that one.
  static bool readDouble(const char* first, const char* last, Value& out) {
    std::string digits(first, last);
    const char point = *std::localeconv()->decimal_point;
    for (char& c : digits) {
      if (c == '.') c = point;
    }
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
  }

  static bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }

  template <typename Word>
  bool parseWord(const char* word, Word value, Value& out) {
    const std::string expected(word);
    if (text_.compare(at_, expected.size(), expected) != 0) return false;
    at_ += expected.size();
    out = value;
    return true;
  }

  bool consume(char c) {
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

bool parse(const std::string& text, Value& out) {
  Value parsed;
  out = nullptr;
  if (!DocumentParser(text).parseWhole(parsed)) return false;
  out = std::move(parsed);
  return true;
}

}  // namespace risk::json
