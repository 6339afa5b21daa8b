#include "internal/xlsx/reader.hpp"

#include <zip.h>

#include <pugixml.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <unordered_map>

#include "internal/base/text.hpp"

#include "internal/xlsx/number_format.hpp"

namespace tolvia::xlsx {

namespace {

// The local name of an element or attribute ("x:row" -> "row"): workbooks
// written with namespace prefixes read like those without.
std::string_view Local(const char* name) {
  std::string_view n(name);
  std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && Local(c.name()) == name) return c;
  }
  return {};
}

pugi::xml_attribute Attr(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (Local(a.name()) == name) return a;
  }
  return {};
}

// Resolves "worksheets/sheet1.xml" against "xl/" and "/xl/worksheets/..." to the root.
std::string ResolvePart(std::string_view base_dir, std::string_view target) {
  if (!target.empty() && target[0] == '/') return std::string(target.substr(1));
  std::vector<std::string> parts;
  std::string full = std::string(base_dir) + std::string(target);
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t slash = full.find('/', start);
    std::string piece = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out.push_back('/');
    out += parts[k];
  }
  return out;
}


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

  Kind Next() {
    if (!started_) {
      started_ = true;
      if (Have(2) && std::string_view(buf_).starts_with("\xEF\xBB\xBF")) pos_ = 3;
    }
    // Processing instructions, comments and declarations are passed over.
    for (;;) {
      if (!Have(0)) return failed_ ? Failed() : kDone;
      if (buf_[pos_] != '<') {
        std::size_t lt = Find("<", 0);
        if (lt == std::string_view::npos) {
          if (failed_) return Failed();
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
      if (StartsWith("<!")) {
        std::size_t end = DeclarationEnd();
        if (end == std::string_view::npos) return failed_ ? Failed() : Bad("unterminated declaration");
        pos_ += end + 1;
        continue;
      }
      if (StartsWith("</")) {
        std::size_t name_end = NameEnd(2);
        std::size_t gt = Find(">", name_end);
        if (gt == std::string_view::npos) return failed_ ? Failed() : Bad("unterminated end tag");
        name_ = Local(View(2, name_end - 2));
        pos_ += gt + 1;
        return kEnd;
      }
      std::size_t name_end = NameEnd(1);
      if (name_end == 1) return failed_ ? Failed() : Bad("a tag without a name");
      std::size_t j = name_end;
      while (Have(j) && buf_[pos_ + j] != '>') {
        const char c = buf_[pos_ + j];
        if (c == '"' || c == '\'') {
          std::size_t close = Find(std::string_view(&c, 1), j + 1);
          if (close == std::string_view::npos) return failed_ ? Failed() : Bad("unterminated attribute value");
          j = close;
        }
        ++j;
      }
      if (!Have(j)) return failed_ ? Failed() : Bad("unterminated start tag");
      self_closing_ = buf_[pos_ + j - 1] == '/' && j - 1 >= name_end;
      name_ = Local(View(1, name_end - 1));
      attrs_ = View(name_end, j - name_end - (self_closing_ ? 1 : 0));
      pos_ += j + 1;
      return kStart;
    }
  }

  std::string_view Name() const { return name_; }
  bool SelfClosing() const { return self_closing_; }
  const std::string& Problem() const { return problem_; }

  // The decoded value of the start tag's attribute with this local name.
  std::optional<std::string> Attr(std::string_view local) const {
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

  // Appends the text token, its entities and line ends decoded.
  void AppendText(std::string& out) const { DecodeXmlText(text_, out); }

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

  // The offset of `needle` at or after `from`, or npos when the part ends
  // (or the token grows too long) first.
  std::size_t Find(std::string_view needle, std::size_t from) {
    for (;;) {
      if (pos_ + from < buf_.size()) {
        std::size_t at = buf_.find(needle, pos_ + from);
        if (at != std::string::npos) return at - pos_;
        // A needle cut at the end of the buffer is found once more is read.
        const std::size_t held = buf_.size() - pos_;
        from = std::max(from, held >= needle.size() ? held - needle.size() + 1 : 0);
      }
      if (!Fill()) return std::string_view::npos;
    }
  }

  // Reads the next chunk behind what the buffer holds; false at the part's end,
  // when it cannot be read, or when the token would pass `max_token_`.
  bool Fill() {
    if (done_) return false;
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
    buf_.resize(held + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    if (got <= 0) {
      done_ = true;
      failed_ = got < 0;
      return false;
    }
    return true;
  }

  Kind Failed() {
    if (too_long_) return kTooLong;
    return Bad("the part cannot be read");
  }

  std::size_t NameEnd(std::size_t i) {
    while (Have(i) && !IsSpace(buf_[pos_ + i]) && buf_[pos_ + i] != '/' && buf_[pos_ + i] != '>') ++i;
    return i;
  }

  // The offset of the ">" that closes "<!DOCTYPE ...>", past an internal subset
  // in brackets and quoted texts kept whole; npos when there is none.
  std::size_t DeclarationEnd() {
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

  Kind Bad(const char* what) {
    problem_ = what;
    done_ = true;
    pos_ = buf_.size();
    return kBad;
  }

  // The five named entities and numeric character references; anything else
  // is kept as written. Line ends become "\n".
  static void DecodeXmlText(std::string_view raw, std::string& out) {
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
    if (path.size() != depth_ || depth_ > kNamed) return false;
    std::size_t k = 0;
    for (std::string_view n : path) {
      if (names_[k++] != n) return false;
    }
    return true;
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

// A whole decimal number of ASCII digits and nothing else.
std::optional<std::size_t> WholeDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// A leading decimal integer, as attributes of row and style numbers are read;
// `fallback` when there is none or it does not fit.
long long LeadingInt(const std::optional<std::string>& text, long long fallback) {
  if (!text) return fallback;
  std::string_view t = *text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  long long value = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), value);
  return res.ec == std::errc() && res.ptr != t.data() ? value : fallback;
}

base::Error CellLimitError(std::string_view what, const char* field, std::size_t limit) {
  return base::Error::New(base::Invalid(field),
                          "workbook " + std::string(what) + " exceed " + std::to_string(limit) + " limit");
}
base::Error TextLimitError(std::size_t limit) {
  return base::Error::New(base::Invalid(kTextLimitField),
                          "workbook text exceeds " + std::to_string(limit >> 20) + "MB limit");
}

// A part larger than 64 MiB is not a payment list.
constexpr zip_uint64_t kMaxPartBytes = 64ull << 20;

// How many formatted numbers one read keeps for reuse.
constexpr std::size_t kFormattedKept = 4096;

// How often a long scan looks at its context.
constexpr std::size_t kContextCheckEvery = 4096;

}  // namespace

const Cell* Row::Find(int column) const {
  auto it = std::lower_bound(cells_.begin(), cells_.end(), column,
                             [](const Cell& c, int col) { return c.column < col; });
  return it != cells_.end() && it->column == column ? &*it : nullptr;
}

const std::string& Row::At(int column) const {
  static const std::string kEmpty;
  auto it = std::lower_bound(cells_.begin(), cells_.end(), column,
                             [](const Cell& c, int col) { return c.column < col; });
  return it != cells_.end() && it->column == column ? it->text : kEmpty;
}

struct Workbook::State {
  std::string bytes;
  zip_t* archive = nullptr;
  std::vector<std::string> sheet_names;
  std::vector<std::string> sheet_parts;
  std::vector<bool> sheet_hidden;  // by sheet position: hidden or very hidden
  std::vector<std::string> shared_strings;
  std::vector<std::string> xf_formats;  // number format code by cell style index
  bool date1904 = false;
  Limits limits;

  ~State() {
    if (archive) zip_discard(archive);
  }

  // The bytes of a part, or an error naming it.
  base::Result<std::string> Read(const std::string& name) const {
    auto part = Open(name);
    if (!part) return base::Fail(part.error());
    auto source = (*part)->Source();
    std::string out(static_cast<std::size_t>((*part)->declared_), '\0');
    std::size_t held = 0;
    while (held < out.size()) {
      std::int64_t got = source(out.data() + held, out.size() - held);
      if (got <= 0) break;
      held += static_cast<std::size_t>(got);
    }
    // Reading on at the end finds it there, or finds the part damaged.
    char past = 0;
    if (held != out.size() || source(&past, 1) != 0) return base::Fail("workbook part " + name + " is damaged");
    return out;
  }

  // A part read as the scan needs it: refused when missing or larger than
  // kMaxPartBytes; past its end, a part shorter or longer than it says is
  // damaged.
  class Stream {
   public:
    ~Stream() {
      if (file_) zip_fclose(file_);
    }
    XmlScan::Source Source() {
      return [this](char* into, std::size_t size) -> std::int64_t {
        if (!file_) return -1;
        zip_int64_t got = zip_fread(file_, into, size);
        if (got < 0) return Damage();
        got_ += static_cast<zip_uint64_t>(got);
        if (got_ > declared_ || (got == 0 && got_ != declared_)) return Damage();
        return got;
      };
    }
    bool Damaged() const { return damaged_; }

   private:
    friend struct State;
    std::int64_t Damage() {
      damaged_ = true;
      return -1;
    }
    zip_file_t* file_ = nullptr;
    zip_uint64_t declared_ = 0, got_ = 0;
    bool damaged_ = false;
  };

  base::Result<std::unique_ptr<Stream>> Open(const std::string& name) const {
    if (!archive) return base::Fail("workbook is closed");
    zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return base::Fail("workbook part " + name + " is missing");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      return base::Fail("workbook part " + name + " cannot be read");
    }
    if (st.size > kMaxPartBytes) return base::Fail("workbook part " + name + " is too large");
    auto stream = std::make_unique<Stream>();
    stream->file_ = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!stream->file_) return base::Fail("workbook part " + name + " cannot be opened");
    stream->declared_ = st.size;
    return stream;
  }

  bool Has(const std::string& name) const {
    return archive && zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE) >= 0;
  }
};

Workbook::Workbook(std::unique_ptr<State> state) : state_(std::move(state)) {}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

void Workbook::Close() {
  if (state_ && state_->archive) {
    zip_discard(state_->archive);
    state_->archive = nullptr;
  }
}

const std::vector<std::string>& Workbook::SheetNames() const { return state_->sheet_names; }

bool Workbook::SheetHidden(std::string_view sheet) const {
  const State& st = *state_;
  for (std::size_t k = 0; k < st.sheet_names.size(); ++k) {
    if (st.sheet_names[k] == sheet) return st.sheet_hidden[k];
  }
  return false;
}

base::Result<Workbook> Workbook::Open(std::string_view bytes, const Limits& limits) {
  auto state = std::make_unique<State>();
  state->limits = limits;
  state->bytes.assign(bytes);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(state->bytes.data(), state->bytes.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return base::Fail("zip: " + text);
  }
  state->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!state->archive) {
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return base::Fail("zip: " + text);
  }
  zip_error_fini(&error);

  // The workbook part: named by the package relationships, else the usual path.
  std::string workbook_part = "xl/workbook.xml";
  if (auto rels = state->Read("_rels/.rels")) {
    pugi::xml_document doc;
    if (doc.load_buffer(rels->data(), rels->size())) {
      for (pugi::xml_node r = Child(doc, "Relationships").first_child(); r; r = r.next_sibling()) {
        std::string_view type = Attr(r, "Type").as_string();
        if (type.size() >= 14 && type.substr(type.size() - 14) == "officeDocument") {
          workbook_part = ResolvePart("", Attr(r, "Target").as_string());
        }
      }
    }
  }
  auto workbook_xml = state->Read(workbook_part);
  if (!workbook_xml) return base::Fail("not a workbook: " + workbook_xml.error().Text());
  const std::string base_dir = workbook_part.substr(0, workbook_part.rfind('/') + 1);

  // Relationship id -> part of each sheet.
  std::unordered_map<std::string, std::string> targets;
  std::string shared_part, styles_part;
  const std::string rels_part = base_dir + "_rels/" + workbook_part.substr(base_dir.size()) + ".rels";
  if (auto rels = state->Read(rels_part)) {
    pugi::xml_document doc;
    if (doc.load_buffer(rels->data(), rels->size())) {
      for (pugi::xml_node r = Child(doc, "Relationships").first_child(); r; r = r.next_sibling()) {
        std::string target = ResolvePart(base_dir, Attr(r, "Target").as_string());
        std::string_view type = Attr(r, "Type").as_string();
        targets[Attr(r, "Id").as_string()] = target;
        if (type.ends_with("/sharedStrings")) shared_part = target;
        if (type.ends_with("/styles")) styles_part = target;
      }
    }
  }
  if (shared_part.empty() && state->Has(base_dir + "sharedStrings.xml")) shared_part = base_dir + "sharedStrings.xml";
  if (styles_part.empty() && state->Has(base_dir + "styles.xml")) styles_part = base_dir + "styles.xml";

  pugi::xml_document wb;
  if (!wb.load_buffer(workbook_xml->data(), workbook_xml->size())) return base::Fail("not a workbook: the workbook part is not XML");
  pugi::xml_node root = Child(wb, "workbook");
  if (pugi::xml_node pr = Child(root, "workbookPr")) {
    std::string_view v = Attr(pr, "date1904").as_string();
    state->date1904 = v == "1" || v == "true";
  }
  int position = 0;
  for (pugi::xml_node s = Child(Child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element || Local(s.name()) != "sheet") continue;
    ++position;
    std::string id = Attr(s, "id").as_string();
    auto it = targets.find(id);
    std::string part = it != targets.end() ? it->second : base_dir + "worksheets/sheet" + std::to_string(position) + ".xml";
    state->sheet_names.emplace_back(Attr(s, "name").as_string());
    state->sheet_parts.push_back(part);
    const std::string_view visibility = Attr(s, "state").as_string();
    state->sheet_hidden.push_back(visibility == "hidden" || visibility == "veryHidden");
  }

  if (!shared_part.empty()) {
    auto part = state->Open(shared_part);
    if (!part) return base::Fail(part.error());
    XmlScan scan((*part)->Source(), state->limits.max_text_bytes);
    ElementPath path;
    std::string text;
    std::size_t text_bytes = 0;
    for (XmlScan::Kind kind; (kind = scan.Next()) != XmlScan::kDone;) {
      if (kind == XmlScan::kTooLong) return base::Fail(TextLimitError(state->limits.max_text_bytes));
      if (kind == XmlScan::kBad) {
        if ((*part)->Damaged()) return base::Fail("workbook part " + shared_part + " is damaged");
        return base::Fail("shared strings are not XML: " + scan.Problem());
      }
      if (kind == XmlScan::kStart) {
        path.Push(scan.Name());
        if (scan.SelfClosing()) kind = XmlScan::kEnd;
      }
      if (kind == XmlScan::kText) {
        // The text of a string item: its <t>, or the <t> of every rich-text
        // run; phonetic runs (<rPh>) are not shown.
        if (path.Is({"sst", "si", "t"}) || path.Is({"sst", "si", "r", "t"})) {
          std::size_t before = text.size();
          scan.AppendText(text);
          text_bytes += text.size() - before;
          if (text_bytes > state->limits.max_text_bytes) return base::Fail(TextLimitError(state->limits.max_text_bytes));
        }
      } else if (kind == XmlScan::kEnd) {
        if (path.Is({"sst", "si"})) {
          if (state->shared_strings.size() >= state->limits.max_cells) {
            return base::Fail(CellLimitError("shared strings", kSharedStringLimitField, state->limits.max_cells));
          }
          state->shared_strings.push_back(std::move(text));
          text.clear();
        }
        if (!path.Pop()) return base::Fail("shared strings are not XML: an end tag without its start");
      }
    }
    if (path.Depth() != 0) return base::Fail("shared strings are not XML: the part ends inside an element");
  }

  if (!styles_part.empty()) {
    auto xml = state->Read(styles_part);
    if (!xml) return base::Fail(xml.error());
    pugi::xml_document doc;
    if (!doc.load_buffer(xml->data(), xml->size())) return base::Fail("styles are not XML");
    pugi::xml_node ss = Child(doc, "styleSheet");
    std::map<int, std::string> custom;
    for (pugi::xml_node f = Child(Child(ss, "numFmts"), "numFmt"); f; f = f.next_sibling()) {
      if (f.type() != pugi::node_element) continue;
      custom[Attr(f, "numFmtId").as_int()] = Attr(f, "formatCode").as_string();
    }
    for (pugi::xml_node xf = Child(Child(ss, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
      if (xf.type() != pugi::node_element) continue;
      int id = Attr(xf, "numFmtId").as_int();
      auto it = custom.find(id);
      state->xf_formats.push_back(it != custom.end() ? it->second : BuiltinFormatCode(id));
    }
  }
  return Workbook(std::move(state));
}

namespace {
// A cell whose <v> is a number: no type, or "n".
bool IsNumberType(std::string_view type) { return type.empty() || type == "n"; }
}  // namespace

bool Workbook::Date1904() const { return state_->date1904; }

base::Result<std::vector<Row>> Workbook::Rows(std::string_view sheet, const base::Context& ctx) const {
  const State& st = *state_;
  std::size_t k = 0;
  while (k < st.sheet_names.size() && st.sheet_names[k] != sheet) ++k;
  if (k == st.sheet_names.size()) return base::Fail("sheet " + std::string(sheet) + " does not exist");
  // A sheet part that cannot be read whole is the file's fault: a validation
  // error of kDamagedField.
  auto damaged = [](const std::string& text) { return base::Fail(base::Invalid(kDamagedField), text); };
  auto part = st.Open(st.sheet_parts[k]);
  if (!part) return damaged(part.error().Text());

  std::vector<Row> rows;
  // Sheets repeat a few formats over many equal values (fees, dates): each
  // (style, value) is formatted once per read, up to a bound, so that a sheet
  // of distinct numbers does not keep a second copy of its cells.
  struct Key {
    long long style;
    double value;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<double>()(k.value) * 31 + std::hash<long long>()(k.style); }
  };
  std::unordered_map<Key, std::string, KeyHash> shown;

  // The cell being read.
  struct OpenCell {
    int column = 0;
    std::string type;
    long long style = 0;
    std::string value;   // the text of its <v>
    bool has_value = false;
    bool has_formula = false;
    std::string inline_text;
  };
  OpenCell cell;
  std::vector<Cell> cells;  // of the row being read
  int row_number = 0;
  int next_row = 1;
  int next_col = 1;
  bool seen_sheet_data = false;
  bool in_sheet_data = false;
  std::size_t cell_count = 0, text_bytes = 0, tokens = 0;

  auto begin_row = [&](const XmlScan& scan) {
    long long n = LeadingInt(scan.Attr("r"), next_row);
    row_number = n < next_row || n > 1048576 ? next_row : static_cast<int>(n);
    next_row = row_number + 1;
    next_col = 1;
    cells.clear();
  };
  auto end_row = [&] {
    // Cells written out of column order are put in order; of two cells in one
    // column the later one holds.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
    std::vector<Cell> kept;
    kept.reserve(cells.size());
    for (auto& c : cells) {
      if (!kept.empty() && kept.back().column == c.column) {
        kept.back() = std::move(c);
      } else {
        kept.push_back(std::move(c));
      }
    }
    cells.clear();
    // A row without text only takes room once a later row holds some, so a
    // sheet that ends in empty rows keeps none of them.
    if (kept.empty()) return;
    if (rows.size() < static_cast<std::size_t>(row_number)) rows.resize(row_number);
    rows[row_number - 1] = Row(std::move(kept));
  };
  auto begin_cell = [&](const XmlScan& scan) {
    cell = OpenCell{};
    cell.column = next_col;
    if (auto ref = scan.Attr("r")) {
      int n = ColumnNumber(*ref);
      if (n >= 1 && n <= 16384) cell.column = n;
    }
    next_col = cell.column + 1;
    cell.type = scan.Attr("t").value_or("");
    cell.style = LeadingInt(scan.Attr("s"), 0);
  };
  // The number format code of a cell style ("" for General).
  auto FormatOf = [&st](long long style) -> std::string_view {
    return style >= 0 && static_cast<std::size_t>(style) < st.xf_formats.size() ? std::string_view(st.xf_formats[style])
                                                                                : std::string_view();
  };
  // The displayed text of the cell just closed.
  auto cell_text = [&]() -> std::string {
    const std::string_view type = cell.type;
    if (type == "s") {
      auto index = WholeDecimal(base::TrimSpace(cell.value));
      return index && *index < st.shared_strings.size() ? st.shared_strings[*index] : "";
    }
    if (type == "inlineStr") return std::move(cell.inline_text);
    if (type == "str" || type == "e" || type == "d") return std::move(cell.value);  // a "d" cell keeps its ISO text
    if (type == "b") return cell.value == "1" ? "TRUE" : (cell.has_value ? "FALSE" : "");
    if (!cell.has_value) return "";
    const char* raw = cell.value.c_str();
    char* end = nullptr;
    double value = std::strtod(raw, &end);
    if (end == raw) return cell.value;
    const Key key{cell.style, value};
    if (auto it = shown.find(key); it != shown.end()) return it->second;
    std::string_view code = FormatOf(cell.style);
    std::string text = FormatNumber(value, code, st.date1904);
    if (shown.size() < kFormattedKept) shown.emplace(key, text);
    return text;
  };

  XmlScan scan((*part)->Source(), st.limits.max_text_bytes);
  ElementPath path;
  for (XmlScan::Kind kind; (kind = scan.Next()) != XmlScan::kDone;) {
    if (++tokens % kContextCheckEvery == 0 && ctx.Done()) return base::Fail(ctx.Err());
    if (kind == XmlScan::kTooLong) return base::Fail(TextLimitError(st.limits.max_text_bytes));
    if (kind == XmlScan::kBad) {
      if ((*part)->Damaged()) return damaged("workbook part " + st.sheet_parts[k] + " is damaged");
      return damaged("sheet is not XML: " + scan.Problem());
    }
    if (kind == XmlScan::kStart) {
      path.Push(scan.Name());
      if (path.Is({"worksheet", "sheetData"}) && !seen_sheet_data) {
        seen_sheet_data = in_sheet_data = true;
      } else if (in_sheet_data && path.Is({"worksheet", "sheetData", "row"})) {
        begin_row(scan);
      } else if (in_sheet_data && path.Is({"worksheet", "sheetData", "row", "c"})) {
        begin_cell(scan);
      } else if (in_sheet_data && path.Is({"worksheet", "sheetData", "row", "c", "v"})) {
        cell.has_value = true;
      } else if (in_sheet_data && path.Is({"worksheet", "sheetData", "row", "c", "f"})) {
        cell.has_formula = true;
      }
      if (scan.SelfClosing()) kind = XmlScan::kEnd;
    }
    if (kind == XmlScan::kText) {
      if (!in_sheet_data) continue;
      if (path.Is({"worksheet", "sheetData", "row", "c", "v"})) {
        scan.AppendText(cell.value);
      } else if (path.Is({"worksheet", "sheetData", "row", "c", "is", "t"}) ||
                 path.Is({"worksheet", "sheetData", "row", "c", "is", "r", "t"})) {
        scan.AppendText(cell.inline_text);
      }
      if (cell.value.size() + cell.inline_text.size() > st.limits.max_text_bytes) {
        return base::Fail(TextLimitError(st.limits.max_text_bytes));
      }
    } else if (kind == XmlScan::kEnd) {
      if (in_sheet_data && path.Is({"worksheet", "sheetData", "row", "c"})) {
        const bool numeric = cell.has_value && IsNumberType(cell.type) && !base::TrimSpace(cell.value).empty();
        const bool number = numeric && !cell.has_formula;
        // A formula stored without its value: no <v>, or an empty one where
        // the result is no text (openpyxl writes "<v></v>").
        const bool uncalculated =
            cell.has_formula && (!cell.has_value || (cell.type != "str" && base::TrimSpace(cell.value).empty()));
        const double value = numeric ? std::strtod(cell.value.c_str(), nullptr) : 0;
        const bool date = numeric && IsDateFormat(FormatOf(cell.style));
        std::string text = cell_text();
        if (!text.empty() || uncalculated) {
          if (++cell_count > st.limits.max_cells) return base::Fail(CellLimitError("cells", kCellLimitField, st.limits.max_cells));
          text_bytes += text.size();
          if (text_bytes > st.limits.max_text_bytes) return base::Fail(TextLimitError(st.limits.max_text_bytes));
          cells.push_back({cell.column, std::move(text), number, value, uncalculated, numeric, date});
        }
      } else if (in_sheet_data && path.Is({"worksheet", "sheetData", "row"})) {
        end_row();
      } else if (path.Is({"worksheet", "sheetData"})) {
        in_sheet_data = false;
      }
      if (!path.Pop()) return damaged("sheet is not XML: an end tag without its start");
    }
  }
  if (path.Depth() != 0) return damaged("sheet is not XML: the part ends inside an element");
  // Trailing rows without any text are not part of the sheet's content.
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

int ColumnNumber(std::string_view reference) {
  int n = 0;
  for (char c : reference) {
    if (c >= 'A' && c <= 'Z') {
      n = n * 26 + (c - 'A' + 1);
    } else if (c >= 'a' && c <= 'z') {
      n = n * 26 + (c - 'a' + 1);
    } else {
      break;
    }
    if (n > 16384) return 0;
  }
  return n;
}

std::string ColumnName(int column) {
  std::string out;
  while (column > 0) {
    int rem = (column - 1) % 26;
    out.insert(out.begin(), static_cast<char>('A' + rem));
    column = (column - 1) / 26;
  }
  return out;
}

std::string CellName(int column, int row) { return ColumnName(column) + std::to_string(row); }

}  // namespace tolvia::xlsx
