/*
 * Checks a JSON text in one forward pass and copies the wanted integer members of its top object
 * into the caller's slots. run() drives the pass: it asks value() or key() for the next piece, and
 * a stack of open brackets tells it what may follow. key() points current_ at the slot for the
 * name just read, and value() then fills or empties that slot. The readers share the cursor p_ and
 * move it past what they accept; the first failure ends the pass.
 */
#include "host/models/personality_scan.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "common/utf8.hpp"

namespace qv::host::personality {
namespace {

// Keeps pointers into the caller's text and slots, so both must outlive it. An instance is good
// for one run(), because the cursor is not put back to the start.
class Scanner {
 public:
  Scanner(std::string_view text, std::span<const std::string_view> keys,
          std::span<std::optional<int64_t>> slots)
      : p_(text.data()), end_(text.data() + text.size()), keys_(keys), slots_(slots) {}

  bool run() {
    // Cleared first, so a wanted member that does not appear ends up empty. After a false return
    // the slots may still hold members read before the fault, so test the result before using
    // them.
    for (auto& slot : slots_) slot.reset();
    // A byte-order mark may open the text.
    if (end_ - p_ >= 1 && static_cast<unsigned char>(*p_) == 0xEF) {
      if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB ||
          static_cast<unsigned char>(p_[2]) != 0xBF)
        return false;
      p_ += 3;
    }
    skip_space();
    // Noted before value() moves the cursor, since slot() depends on it.
    top_is_object_ = p_ < end_ && *p_ == '{';
    // One step at a time, with the open containers on a stack of our own, so
    // deep nesting costs memory, not call depth.
    enum class Next { value, member, after };
    Next next = Next::value;
    for (;;) {
      switch (next) {
        case Next::value:
          switch (value()) {
            case Step::failed:
              return false;
            case Step::opened_object:
              next = Next::member;
              break;
            case Step::opened_array:
              next = Next::value;
              break;
            case Step::done:
              next = Next::after;
              break;
          }
          break;
        case Next::member:
          if (!key()) return false;
          next = Next::value;
          break;
        case Next::after: {
          skip_space();
          // An empty stack means the top value is complete, so the only thing left to judge is
          // what trails it.
          if (stack_.empty()) {
            // The JSON library reads a NUL byte after the value as the end
            // of the text; so does this scanner, to give the same verdict.
            if (p_ != end_ && *p_ != '\0') return false;
            if (!top_is_object_)
              for (auto& slot : slots_) slot.reset();
            return true;
          }
          if (p_ == end_) return false;
          const char open = stack_.back();
          if (*p_ == ',') {
            ++p_;
            // A comma promises another item: in "[1,]" value() then meets the bracket and fails,
            // and after a comma in an object key() insists on a quote. Empty containers are
            // accepted only in value(), right after the opening bracket.
            next = open == '{' ? Next::member : Next::value;
          } else if ((*p_ == '}' && open == '{') || (*p_ == ']' && open == '[')) {
            ++p_;
            stack_.pop_back();
          } else {
            return false;
          }
          break;
        }
      }
    }
  }

 private:
  enum class Step { failed, done, opened_object, opened_array };

  void skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // The slot a value at this point belongs to: a member of the top object.
  std::optional<int64_t>* slot() const {
    // Inside a nested container the stack is deeper than one, so a member there cannot reach a
    // slot even when its name matches, although current_ still points at the outer member's slot.
    return stack_.size() == 1 && top_is_object_ ? current_ : nullptr;
  }

  // One value, or the opening of a container (closed at once when empty).
  Step value() {
    skip_space();
    if (p_ == end_) return Step::failed;
    // Taken before a bracket is pushed, while the stack still shows the depth at which this value
    // stands.
    std::optional<int64_t>* into = slot();
    const char c = *p_;
    if (c == '{' || c == '[') {
      // An earlier member of the same name may have filled the slot; the last one counts, even
      // when it is no integer.
      if (into) into->reset();
      ++p_;
      stack_.push_back(c);
      skip_space();
      if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
        ++p_;
        stack_.pop_back();
        return Step::done;
      }
      return c == '{' ? Step::opened_object : Step::opened_array;
    }
    bool ok;
    if (c == '"') {
      if (into) into->reset();
      bool escaped = false;
      ok = string(escaped);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::optional<int64_t> number;
      ok = this->number(number);
      // The number is empty for a fraction, an exponent or an integer out of range, so this also
      // clears what an earlier duplicate left.
      if (ok && into) *into = number;
    } else {
      if (into) into->reset();
      ok = word("true") || word("false") || word("null");
    }
    return ok ? Step::done : Step::failed;
  }

  // A member's key and its colon.
  bool key() {
    skip_space();
    if (p_ == end_ || *p_ != '"') return false;
    const char* start = p_ + 1;
    bool escaped = false;
    if (!string(escaped)) return false;
    if (stack_.size() == 1) {
      // The cursor stands past the closing quote, so the key's text ends one byte before it.
      const std::string_view raw(start, static_cast<size_t>(p_ - 1 - start));
      // Drops the previous member's slot; otherwise the value of a key nobody asked for would land
      // in it.
      current_ = nullptr;
      if (escaped) {
        std::string decoded;
        decode(raw, decoded);
        match(decoded);
      } else {
        match(raw);
      }
    }
    skip_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }

  void match(std::string_view name) {
    for (size_t i = 0; i < keys_.size(); ++i)
      if (name == keys_[i]) current_ = &slots_[i];
  }

  // Matches only the letters of the word. What follows is judged by the next step, so "nullx"
  // passes here and fails at the x.
  bool word(std::string_view w) {
    if (static_cast<size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w)
      return false;
    p_ += w.size();
    return true;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u"; -1 when they are not.
  static int code_unit(const char* at, const char* end) {
    if (end - at < 4) return -1;
    int out = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(at[i]);
      if (h < 0) return -1;
      out = out * 16 + h;
    }
    return out;
  }

  // A string from its opening quote to past its closing one.
  bool string(bool& escaped) {
    ++p_;
    while (p_ < end_) {
      // Unsigned, because where char is signed a byte such as 0xC3 would be negative and fail the
      // control character test below.
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        if (++p_ == end_) return false;
        switch (*p_) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
            ++p_;
            break;
          case 'u': {
            const int unit = code_unit(p_ + 1, end_);
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
            // Steps over the u and its four digits. A high surrogate must be followed at once by a
            // second escape, six bytes long, holding a low one.
            p_ += 5;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
              if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
              const int low = code_unit(p_ + 2, end_);
              // A malformed escape gives -1, which this range test refuses as well.
              if (low < 0xDC00 || low > 0xDFFF) return false;
              p_ += 6;
            }
            break;
          }
          default:
            return false;
        }
        continue;
      }
      if (c < 0x80) {
        ++p_;
        continue;
      }
      if (!utf8_sequence()) return false;
    }
    return false;
  }

  // One multi-byte UTF-8 sequence, which must be well-formed.
  bool utf8_sequence() {
    const qv::utf8::Step step =
        qv::utf8::next(std::string_view(p_, static_cast<size_t>(end_ - p_)), 0);
    if (!step.ok) return false;
    p_ += step.size;
    return true;
  }

  // A key's escapes decoded (the string is already known to be valid).
  static void decode(std::string_view raw, std::string& out) {
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        out.push_back(raw[i]);
        continue;
      }
      const char e = raw[++i];
      switch (e) {
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          char32_t cp =
              static_cast<char32_t>(code_unit(raw.data() + i + 1, raw.data() + raw.size()));
          // Leaves i on the last hex digit, since the loop adds one itself. The digits of a low
          // surrogate therefore start three bytes on, after the backslash and the u.
          i += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            const auto low =
                static_cast<char32_t>(code_unit(raw.data() + i + 3, raw.data() + raw.size()));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
          qv::utf8::append(out, cp);
          break;
        }
        default:  // '"', '\\', '/'
          out.push_back(e);
      }
    }
  }

  // A number by the JSON grammar; `out` is its value when it is an integer
  // (no fraction, no exponent) within the signed 64-bit range.
  bool number(std::optional<int64_t>& out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return false;
    uint64_t magnitude = 0;
    bool overflow = false;
    auto digit = [&] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    // A leading zero stands alone: in "01" the 1 is left over, and run() refuses it as neither a
    // separator nor the end.
    if (*p_ == '0') {
      ++p_;
    } else if (digit()) {
      while (digit()) {
        const auto d = static_cast<uint64_t>(*p_ - '0');
        // Tested before multiplying, while the sum can still be compared. The flag stays set,
        // because a wrapped magnitude may look small again after more digits.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) overflow = true;
        magnitude = magnitude * 10 + d;
        ++p_;
      }
    } else {
      return false;
    }
    bool integral = true;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
      integral = false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
      integral = false;
    }
    // An empty value with a true return means a valid number that is not a usable integer. The
    // text is copied for strtod because a view has no terminating NUL; 1e400 becomes infinite and
    // is refused, while 1e-400 stays finite and passes.
    out.reset();
    // The JSON library refuses a number that overflows a double.
    if (!integral || overflow)
      return std::isfinite(std::strtod(std::string(start, p_).c_str(), nullptr));
    // The negative range reaches one further: 9223372036854775808 is the minimum with a minus sign
    // and leaves the value empty without one. The minimum is given directly because its magnitude
    // does not fit int64_t and could not be negated.
    constexpr auto max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (!negative && magnitude <= max) out = static_cast<int64_t>(magnitude);
    if (negative && magnitude <= max + 1)
      out = magnitude == max + 1 ? std::numeric_limits<int64_t>::min()
                                 : -static_cast<int64_t>(magnitude);
    return true;
  }

  const char* p_;
  const char* end_;
  std::span<const std::string_view> keys_;
  std::span<std::optional<int64_t>> slots_;
  // The opening brackets around the cursor, innermost last; the size is the nesting depth.
  std::vector<char> stack_;
  // The slot of the latest top-level key, or null when that key is not wanted.
  std::optional<int64_t>* current_ = nullptr;
  bool top_is_object_ = false;
};

}  // namespace

// Slots are indexed by a name's position in keys, so a shorter slots span would be written past
// its end.
bool scan_integer_members(std::string_view text, std::span<const std::string_view> keys,
                          std::span<std::optional<int64_t>> slots) {
  return Scanner(text, keys, slots).run();
}

}  // namespace qv::host::personality
