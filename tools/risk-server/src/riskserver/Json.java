package riskserver;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * JSON for the server's records and the documents devices send: a compact and an indented
 * writer (strings, numbers, booleans, maps, lists) and a strict parser with a depth limit.
 */
final class Json {
  static final int MAX_DEPTH = 64;

  private Json() {}

  static String write(Object value) {
    StringBuilder out = new StringBuilder();
    append(out, value, -1, 0);
    return out.toString();
  }

  /** Two spaces per level, one member or element a line. */
  static String writeIndented(Object value) {
    StringBuilder out = new StringBuilder();
    append(out, value, 2, 0);
    return out.toString();
  }

  /** The value of a JSON text: Map, List, String, Long, Double, Boolean or null. */
  static Object parse(String text) {
    Parser parser = new Parser(text);
    parser.skipSpace();
    Object value = parser.value(0);
    parser.skipSpace();
    if (parser.at < text.length()) throw parser.error("text after the value");
    return value;
  }

  /** The object of a JSON text; throws IllegalArgumentException for anything else. */
  @SuppressWarnings("unchecked")
  static Map<String, Object> parseObject(String text) {
    Object value = parse(text);
    if (!(value instanceof Map)) throw new IllegalArgumentException("not a JSON object");
    return (Map<String, Object>) value;
  }

  private static void newline(StringBuilder out, int indent, int level) {
    if (indent < 0) return;
    out.append('\n');
    for (int i = 0; i < indent * level; i++) out.append(' ');
  }

  private static void append(StringBuilder out, Object value, int indent, int level) {
    if (value == null) {
      out.append("null");
    } else if (value instanceof Number || value instanceof Boolean) {
      out.append(value);
    } else if (value instanceof Map) {
      Map<?, ?> map = (Map<?, ?>) value;
      out.append('{');
      boolean first = true;
      for (Map.Entry<?, ?> entry : map.entrySet()) {
        if (!first) out.append(',');
        first = false;
        newline(out, indent, level + 1);
        quote(out, String.valueOf(entry.getKey()));
        out.append(indent < 0 ? ":" : ": ");
        append(out, entry.getValue(), indent, level + 1);
      }
      if (!map.isEmpty()) newline(out, indent, level);
      out.append('}');
    } else if (value instanceof List) {
      List<?> list = (List<?>) value;
      out.append('[');
      boolean first = true;
      for (Object item : list) {
        if (!first) out.append(',');
        first = false;
        newline(out, indent, level + 1);
        append(out, item, indent, level + 1);
      }
      if (!list.isEmpty()) newline(out, indent, level);
      out.append(']');
    } else {
      quote(out, value.toString());
    }
  }

  private static void quote(StringBuilder out, String text) {
    out.append('"');
    for (int i = 0; i < text.length(); i++) {
      char c = text.charAt(i);
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
          if (c < 0x20 || c == 0x2028 || c == 0x2029) out.append(String.format("\\u%04x", (int) c));
          else out.append(c);
      }
    }
    out.append('"');
  }

  /** Standard JSON (no comments, no trailing commas); nesting deeper than MAX_DEPTH is refused. */
  private static final class Parser {
    final String text;
    int at;

    Parser(String text) {
      this.text = text;
    }

    IllegalArgumentException error(String what) {
      return new IllegalArgumentException(what + " at offset " + at);
    }

    void skipSpace() {
      while (at < text.length() && " \t\r\n".indexOf(text.charAt(at)) >= 0) at++;
    }

    char peek() {
      if (at >= text.length()) throw error("unexpected end");
      return text.charAt(at);
    }

    void expect(char c) {
      if (peek() != c) throw error("expected '" + c + "'");
      at++;
    }

    Object value(int depth) {
      if (depth > MAX_DEPTH) throw error("nested deeper than " + MAX_DEPTH);
      char c = peek();
      switch (c) {
        case '{': return object(depth);
        case '[': return array(depth);
        case '"': return string();
        case 't': return literal("true", Boolean.TRUE);
        case 'f': return literal("false", Boolean.FALSE);
        case 'n': return literal("null", null);
        default:
          if (c == '-' || (c >= '0' && c <= '9')) return number();
          throw error("unexpected character");
      }
    }

    Object literal(String word, Object value) {
      if (!text.startsWith(word, at)) throw error("unexpected word");
      at += word.length();
      return value;
    }

    Map<String, Object> object(int depth) {
      Map<String, Object> map = new LinkedHashMap<>();
      expect('{');
      skipSpace();
      if (peek() == '}') {
        at++;
        return map;
      }
      while (true) {
        skipSpace();
        String key = string();
        skipSpace();
        expect(':');
        skipSpace();
        map.put(key, value(depth + 1));
        skipSpace();
        if (peek() == ',') {
          at++;
          continue;
        }
        expect('}');
        return map;
      }
    }

    List<Object> array(int depth) {
      List<Object> list = new ArrayList<>();
      expect('[');
      skipSpace();
      if (peek() == ']') {
        at++;
        return list;
      }
      while (true) {
        skipSpace();
        list.add(value(depth + 1));
        skipSpace();
        if (peek() == ',') {
          at++;
          continue;
        }
        expect(']');
        return list;
      }
    }

    String string() {
      expect('"');
      StringBuilder out = new StringBuilder();
      while (true) {
        char c = peek();
        at++;
        if (c == '"') return out.toString();
        if (c < 0x20) throw error("control character in a string");
        if (c != '\\') {
          out.append(c);
          continue;
        }
        char escaped = peek();
        at++;
        switch (escaped) {
          case '"': case '\\': case '/': out.append(escaped); break;
          case 'b': out.append('\b'); break;
          case 'f': out.append('\f'); break;
          case 'n': out.append('\n'); break;
          case 'r': out.append('\r'); break;
          case 't': out.append('\t'); break;
          case 'u':
            if (at + 4 > text.length()) throw error("short \\u escape");
            try {
              out.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
            } catch (NumberFormatException e) {
              throw error("bad \\u escape");
            }
            at += 4;
            break;
          default:
            throw error("bad escape");
        }
      }
    }

    Object number() {
      int start = at;
      if (peek() == '-') at++;
      while (at < text.length() && "0123456789+-.eE".indexOf(text.charAt(at)) >= 0) at++;
      String digits = text.substring(start, at);
      if (!digits.matches("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?")) throw error("bad number");
      if (digits.matches("-?[0-9]+")) {
        try {
          return Long.parseLong(digits);
        } catch (NumberFormatException e) {
          // Beyond 64 bits: kept as a double.
        }
      }
      return Double.parseDouble(digits);
    }
  }
}
