// The JSON parser of the library: standard JSON, except that the bytes of a string are taken as
// they stand. Texts from Java arrive in modified UTF-8 (surrogates as 3-byte sequences, U+0000 as
// C0 80), which a strict UTF-8 parser refuses, and one such value would lose a whole document.
#include "common/json.h"

#include <cstdint>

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

  // The number's characters are handed to the JSON library, which reads them exactly and
  // independently of the C locale.
  bool parseNumber(Value& out) {
    const size_t start = at_;
    while (at_ < text_.size() && isNumberCharacter(text_[at_])) ++at_;
    if (at_ == start) return false;
    out = Value::parse(text_.begin() + static_cast<std::ptrdiff_t>(start),
                       text_.begin() + static_cast<std::ptrdiff_t>(at_), nullptr, false);
    return !out.is_discarded() && out.is_number();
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
