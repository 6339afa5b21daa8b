/*
 * Cuts XML text into start tags, end tags and text runs, pulling bytes from source_ only as a
 * token needs them. Next looks at the bytes at pos_, picks the token kind and moves pos_ past it;
 * Have and Find call Fill whenever the buffer runs short. Fill drops what lies before pos_ and may
 * move the rest, so offsets count from pos_ and views are taken once the token's end is known.
 * Name, Attr and AppendText therefore have to be used before the next call to Next.
 */
#include "internal/xlsx/xml_scan.hpp"

#include <algorithm>
#include <charconv>

#include "internal/base/text.hpp"

namespace tolvia::xlsx {

XmlScan::Kind XmlScan::Next() {
  if (!started_) {
    started_ = true;
    // A UTF-8 byte order mark is stepped over, or it would come out as a text token ahead of the
    // root.
    if (Have(2) && std::string_view(buf_).starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }
  for (;;) {
    if (!Have(0)) return failed_ ? Failed() : kDone;
    if (buf_[pos_] != '<') {
      std::size_t lt = Find("<", 0);
      if (lt == std::string_view::npos) {
        if (failed_) return Failed();
        // Text that runs to the end of the part is still a token; the next call then finds no byte
        // and returns kDone.
        lt = buf_.size() - pos_;
      }
      text_ = View(0, lt);
      pos_ += lt;
      return kText;
    }
    if (!Have(1)) return failed_ ? Failed() : Bad("a tag without a name");
    if (StartsWith("<?")) {
      std::size_t end = Find("?>", 2);
      if (end == std::string_view::npos) return failed_ ? Failed() : Bad("unterminated processing instruction");
      pos_ += end + 2;
      continue;
    }
    if (StartsWith("<!--")) {
      // Searching from 4 keeps the opening dashes from counting as the close, as they would in
      // "<!-->".
      std::size_t end = Find("-->", 4);
      if (end == std::string_view::npos) return failed_ ? Failed() : Bad("unterminated comment");
      pos_ += end + 3;
      continue;
    }
    if (StartsWith("<![CDATA[")) {
      std::size_t end = Find("]]>", 9);
      if (end == std::string_view::npos) return failed_ ? Failed() : Bad("unterminated CDATA section");
      text_ = View(9, end - 9);
      pos_ += end + 3;
      return kText;
    }
    // Comments and CDATA also begin with "<!", so this test has to come after theirs.
    if (StartsWith("<!")) {
      std::size_t end = DeclarationEnd();
      if (end == std::string_view::npos) return failed_ ? Failed() : Bad("unterminated declaration");
      pos_ += end + 1;
      continue;
    }
    if (StartsWith("</")) return EndTag();
    return StartTag();
  }
}

XmlScan::Kind XmlScan::EndTag() {
  std::size_t name_end = NameEnd(2);
  std::size_t gt = Find(">", name_end);
  if (gt == std::string_view::npos) return failed_ ? Failed() : Bad("unterminated end tag");
  name_ = Local(View(2, name_end - 2));
  pos_ += gt + 1;
  return kEnd;
}

XmlScan::Kind XmlScan::StartTag() {
  std::size_t name_end = NameEnd(1);
  if (name_end == 1) return failed_ ? Failed() : Bad("a tag without a name");
  std::size_t j = name_end;
  while (Have(j) && buf_[pos_ + j] != '>') {
    const char c = buf_[pos_ + j];
    // Quoted values are jumped over whole, so a ">" inside one does not end the tag. The quote is
    // copied to c because Find may move the buffer.
    if (c == '"' || c == '\'') {
      std::size_t close = Find(std::string_view(&c, 1), j + 1);
      if (close == std::string_view::npos) return failed_ ? Failed() : Bad("unterminated attribute value");
      j = close;
    }
    ++j;
  }
  if (!Have(j)) return failed_ ? Failed() : Bad("unterminated start tag");
  // For <c r="A1"/> the name ends at 2 and ">" is at 10, so the slash at 9 marks it self-closing
  // and attrs_ gets the 7 bytes from offset 2, without the slash.
  self_closing_ = buf_[pos_ + j - 1] == '/' && j - 1 >= name_end;
  name_ = Local(View(1, name_end - 1));
  attrs_ = View(name_end, j - name_end - (self_closing_ ? 1 : 0));
  pos_ += j + 1;
  return kStart;
}

// Walks the attributes from the first on each call and returns the first match. Malformed text
// ends the walk with nullopt, even if the wanted attribute stands behind it.
std::optional<std::string> XmlScan::Attr(std::string_view local) const {
  std::size_t i = 0;
  const std::string_view a = attrs_;
  while (i < a.size()) {
    while (i < a.size() && IsSpace(a[i])) ++i;
    std::size_t name_start = i;
    while (i < a.size() && a[i] != '=' && !IsSpace(a[i])) ++i;
    std::string_view name = a.substr(name_start, i - name_start);
    while (i < a.size() && IsSpace(a[i])) ++i;
    if (name.empty() || i >= a.size() || a[i] != '=') return std::nullopt;
    ++i;
    while (i < a.size() && IsSpace(a[i])) ++i;
    if (i >= a.size() || (a[i] != '"' && a[i] != '\'')) return std::nullopt;
    std::size_t close = a.find(a[i], i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (Local(name) == local) {
      std::string out;
      DecodeXmlText(a.substr(i + 1, close - i - 1), out);
      return out;
    }
    i = close + 1;
  }
  return std::nullopt;
}

// The offset of `needle` at or after `from`, or npos when the part ends (or
// the token grows too long) first.
std::size_t XmlScan::Find(std::string_view needle, std::size_t from) {
  for (;;) {
    if (pos_ + from < buf_.size()) {
      std::size_t at = buf_.find(needle, pos_ + from);
      if (at != std::string::npos) return at - pos_;
      // A needle cut at the end of the buffer is found once more is read.
      const std::size_t held = buf_.size() - pos_;
      // Bytes already searched are not searched again, except for a possible cut needle: with 10
      // bytes held and "-->" wanted, the search resumes at 8.
      from = std::max(from, held >= needle.size() ? held - needle.size() + 1 : 0);
    }
    if (!Fill()) return std::string_view::npos;
  }
}

// Reads the next chunk behind what the buffer holds; false at the part's end,
// when it cannot be read, or when the token would pass `max_token_`.
bool XmlScan::Fill() {
  if (done_) return false;
  // Checked before the buffer grows, so it holds at most max_token_ bytes plus one chunk
  // afterwards.
  if (buf_.size() - pos_ > max_token_) {
    too_long_ = failed_ = done_ = true;
    return false;
  }
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t held = buf_.size();
  buf_.resize(held + kChunk);
  const std::int64_t got = source_(buf_.data() + held, kChunk);
  // Cuts the buffer back to the bytes really read; a negative result counts as none.
  buf_.resize(held + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  if (got <= 0) {
    done_ = true;
    failed_ = got < 0;
    return false;
  }
  return true;
}

// failed_ is set for an overlong token as well as for a read error, so too_long_ is tested first.
XmlScan::Kind XmlScan::Failed() {
  if (too_long_) return kTooLong;
  return Bad("the part cannot be read");
}

std::size_t XmlScan::NameEnd(std::size_t i) {
  while (Have(i) && !IsSpace(buf_[pos_ + i]) && buf_[pos_ + i] != '/' && buf_[pos_ + i] != '>') ++i;
  return i;
}

// The offset of the ">" that closes "<!DOCTYPE ...>", past an internal subset
// in brackets and quoted texts kept whole; npos when there is none.
std::size_t XmlScan::DeclarationEnd() {
  // Only a ">" outside brackets counts: in <!DOCTYPE a [<!ENTITY b "c">]> the first one is passed
  // over and the last one ends the declaration.
  int brackets = 0;
  for (std::size_t i = 2; Have(i); ++i) {
    const char c = buf_[pos_ + i];
    if (c == '"' || c == '\'') {
      std::size_t close = Find(std::string_view(&c, 1), i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      if (brackets > 0) --brackets;
    } else if (c == '>' && brackets == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Drops the rest of the buffer and stops reading. After a syntax error a further Next returns
// kDone, so the caller has to act on kBad when it comes.
XmlScan::Kind XmlScan::Bad(const char* what) {
  problem_ = what;
  done_ = true;
  pos_ = buf_.size();
  return kBad;
}

// The five named entities and numeric character references; anything else is
// kept as written. Line ends become "\n".
void XmlScan::DecodeXmlText(std::string_view raw, std::string& out) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      continue;
    }
    if (c != '&') {
      out.push_back(c);
      continue;
    }
    std::size_t semi = raw.find(';', i + 1);
    // A reference must end within 12 bytes of its "&"; "&#x10FFFF;" needs 9. Otherwise the "&" is
    // kept and the scan goes on behind it.
    if (semi == std::string_view::npos || semi - i > 12) {
      out.push_back(c);
      continue;
    }
    std::string_view ent = raw.substr(i + 1, semi - i - 1);
    const char* named = ent == "lt" ? "<" : ent == "gt" ? ">" : ent == "amp" ? "&" : ent == "quot" ? "\"" : ent == "apos" ? "'" : nullptr;
    if (named) {
      out += named;
      i = semi;
      continue;
    }
    if (ent.size() >= 2 && ent[0] == '#') {
      const bool hex = ent[1] == 'x' || ent[1] == 'X';
      std::string_view digits = ent.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      auto res = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // The digits must parse to their end: "&#x41;" gives 65, "A". Zero, surrogates and values
      // past 0x10FFFF fail, and the reference stays as written.
      if (!digits.empty() && res.ec == std::errc() && res.ptr == digits.data() + digits.size() && cp > 0 &&
          cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
        base::AppendUTF8(out, static_cast<char32_t>(cp));
        i = semi;
        continue;
      }
    }
    out.push_back(c);
  }
}

}  // namespace tolvia::xlsx
