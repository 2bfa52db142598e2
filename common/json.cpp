/*
 * Writes a JSON value as text on one line, with a space after each comma and colon. dump starts
 * with an empty string and appendValue picks a writer by type; the array and object writers call
 * appendValue again for their elements, so nesting is handled by recursion. All of them append to
 * the same string, so no partial texts are built and joined.
 */
#include "common/json.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace risk::json {
namespace {

void appendNumber(const Value& value, std::string& out) {
  char buffer[40];
  // is_number_integer is also true for unsigned values. Without the second test, a value above the
  // int64_t maximum would be printed as negative.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value.get<int64_t>());
  } else if (value.is_number_unsigned()) {
    std::snprintf(buffer, sizeof buffer, "%" PRIu64, value.get<uint64_t>());
  } else {
    const double number = value.get<double>();
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(number)) {
      out += "null";
      return;
    }
    // 17 significant digits are enough to read the same double back. The price is longer text: 0.1
    // becomes 0.10000000000000001, while 3.0 is written as 3.
    std::snprintf(buffer, sizeof buffer, "%.17g", number);
  }
  out += buffer;
}

// Declared early because the array and object writers and appendValue call each other.
void appendValue(const Value& value, std::string& out);

void appendArray(const Value& value, std::string& out) {
  out += '[';
  bool first = true;
  for (const auto& element : value) {
    // The separator goes before every element but the first, so an empty array gives "[]".
    if (!first) out += ", ";
    first = false;
    appendValue(element, out);
  }
  out += ']';
}

void appendObject(const Value& value, std::string& out) {
  out += '{';
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!first) out += ", ";
    first = false;
    appendQuoted(it.key(), out);
    out += ": ";
    appendValue(it.value(), out);
  }
  out += '}';
}

void appendValue(const Value& value, std::string& out) {
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      out += "null";
      break;
    case Value::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      appendNumber(value, out);
      break;
    case Value::value_t::string:
      appendQuoted(value.get_ref<const std::string&>(), out);
      break;
    case Value::value_t::array:
      appendArray(value, out);
      break;
    case Value::value_t::object:
      appendObject(value, out);
      break;
    // Binary data has no JSON form, so it is written as null.
    case Value::value_t::binary:
      out += "null";
      break;
  }
}

}  // namespace

void appendQuoted(const std::string& text, std::string& out) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the control character
    // test below.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c <= 0x1f) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else if (c == 0xe2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          // U+2028 and U+2029 break JavaScript string literals; write them escaped.
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          // Together with the loop's own step this passes all three bytes of the sequence.
          i += 2;
        } else {
          // Other UTF-8 bytes are copied unchanged and unchecked, including a sequence cut off at
          // the end of the text.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

std::string dump(const Value& value) {
  std::string out;
  appendValue(value, out);
  return out;
}

}  // namespace risk::json
