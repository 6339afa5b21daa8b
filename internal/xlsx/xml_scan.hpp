#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tolvia::xlsx {

// A pull scanner over XML text, for the two parts that grow with the sheet (the
// worksheet and the shared strings): it keeps no tree, and it reads its part in
// chunks as it goes, so what a read holds is the cells it keeps and the token
// being scanned, and a read that stops at a limit decompresses no further.
// Declarations (a DOCTYPE with its internal subset) are skipped and their
// entities never expanded; comments and processing instructions are skipped;
// CDATA sections are text. One token (a tag, a text run, a comment) longer
// than `max_token` bytes ends the scan with kTooLong.
class XmlScan {
 public:
  enum Kind { kStart, kEnd, kText, kDone, kBad, kTooLong };

  // Fills `into` with up to `size` bytes of the part; 0 at its end, below 0
  // when it cannot be read.
  using Source = std::function<std::int64_t(char* into, std::size_t size)>;

  XmlScan(Source source, std::size_t max_token) : source_(std::move(source)), max_token_(max_token) {}

  // The next token. Processing instructions, comments and declarations are
  // passed over.
  Kind Next();

  // The local name of the start or end tag just read.
  std::string_view Name() const { return name_; }
  bool SelfClosing() const { return self_closing_; }
  // What was wrong once Next returned kBad.
  const std::string& Problem() const { return problem_; }

  // The decoded value of the start tag's attribute with this local name.
  std::optional<std::string> Attr(std::string_view local) const;

  // Appends the text token, its entities and line ends decoded.
  void AppendText(std::string& out) const { DecodeXmlText(text_, out); }

  // The local name of an element or attribute ("x:row" -> "row").
  static std::string_view Local(std::string_view n) {
    std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
  }

 private:
  // What is read from the part at a time.
  static constexpr std::size_t kChunk = 256u << 10;

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Offsets below are from the token's start (pos_): reading more may move
  // the token to the front of the buffer, never change its bytes.
  std::string_view View(std::size_t from, std::size_t size) const {
    return std::string_view(buf_).substr(pos_ + from, size);
  }

  bool StartsWith(std::string_view prefix) {
    return Have(prefix.size() - 1) && std::string_view(buf_).substr(pos_).starts_with(prefix);
  }

  // True when the byte at this offset is in the buffer, reading on as needed.
  bool Have(std::size_t offset) {
    while (pos_ + offset >= buf_.size()) {
      if (!Fill()) return false;
    }
    return true;
  }

  Kind StartTag();
  Kind EndTag();
  std::size_t Find(std::string_view needle, std::size_t from);
  bool Fill();
  Kind Failed();
  std::size_t NameEnd(std::size_t i);
  std::size_t DeclarationEnd();
  Kind Bad(const char* what);
  static void DecodeXmlText(std::string_view raw, std::string& out);

  Source source_;
  std::size_t max_token_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool started_ = false, done_ = false, failed_ = false, too_long_ = false;
  std::string_view name_, attrs_, text_;
  bool self_closing_ = false;
  std::string problem_;
};

// The elements a scan is inside, by local name, from the root down. Only the
// first levels are named; deeper ones are counted.
class ElementPath {
 public:
  static constexpr std::size_t kNamed = 8;
  void Push(std::string_view name) {
    if (depth_ < kNamed) names_[depth_].assign(name);
    ++depth_;
  }
  bool Pop() {
    if (depth_ == 0) return false;
    --depth_;
    return true;
  }
  std::size_t Depth() const { return depth_; }
  // True when the open elements are exactly these.
  bool Is(std::initializer_list<std::string_view> path) const {
    return path.size() == depth_ && Under(path);
  }
  // True when the open elements begin with these.
  bool Under(std::initializer_list<std::string_view> path) const {
    if (path.size() > depth_ || path.size() > kNamed) return false;
    std::size_t k = 0;
    for (std::string_view n : path) {
      if (names_[k++] != n) return false;
    }
    return true;
  }

 private:
  // Copies: the scan's names live in its buffer only until it reads on.
  std::array<std::string, kNamed> names_{};
  std::size_t depth_ = 0;
};

}  // namespace tolvia::xlsx
