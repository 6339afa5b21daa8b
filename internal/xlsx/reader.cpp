#include "internal/xlsx/reader.hpp"

#include <zip.h>

#include <pugixml.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "internal/base/text.hpp"

#include "internal/xlsx/number_format.hpp"
#include "internal/xlsx/xml_scan.hpp"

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

  // The steps of Open, in order.
  base::Status OpenArchive();
  std::string WorkbookPartName() const;
  struct WorkbookRels;
  WorkbookRels ReadWorkbookRels(const std::string& workbook_part, const std::string& base_dir) const;
  base::Status ReadSheetList(const std::string& workbook_xml, const std::string& base_dir, const WorkbookRels& rels);
  base::Status ReadSharedStrings(const std::string& part_name);
  base::Status ReadStyles(const std::string& part_name);

  class SheetReader;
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

base::Status Workbook::State::OpenArchive() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return base::Fail("zip: " + text);
  }
  archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return base::Fail("zip: " + text);
  }
  zip_error_fini(&error);
  return base::Ok();
}

// The workbook part: named by the package relationships, else the usual path.
std::string Workbook::State::WorkbookPartName() const {
  std::string workbook_part = "xl/workbook.xml";
  if (auto rels = Read("_rels/.rels")) {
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
  return workbook_part;
}

// What the workbook's relationships name: the part of each sheet by
// relationship id, the shared strings and the styles.
struct Workbook::State::WorkbookRels {
  std::unordered_map<std::string, std::string> targets;
  std::string shared_part, styles_part;
};

Workbook::State::WorkbookRels Workbook::State::ReadWorkbookRels(const std::string& workbook_part,
                                                                const std::string& base_dir) const {
  WorkbookRels out;
  const std::string rels_part = base_dir + "_rels/" + workbook_part.substr(base_dir.size()) + ".rels";
  if (auto rels = Read(rels_part)) {
    pugi::xml_document doc;
    if (doc.load_buffer(rels->data(), rels->size())) {
      for (pugi::xml_node r = Child(doc, "Relationships").first_child(); r; r = r.next_sibling()) {
        std::string target = ResolvePart(base_dir, Attr(r, "Target").as_string());
        std::string_view type = Attr(r, "Type").as_string();
        out.targets[Attr(r, "Id").as_string()] = target;
        if (type.ends_with("/sharedStrings")) out.shared_part = target;
        if (type.ends_with("/styles")) out.styles_part = target;
      }
    }
  }
  if (out.shared_part.empty() && Has(base_dir + "sharedStrings.xml")) out.shared_part = base_dir + "sharedStrings.xml";
  if (out.styles_part.empty() && Has(base_dir + "styles.xml")) out.styles_part = base_dir + "styles.xml";
  return out;
}

// The date system and the sheets, in workbook order, with their parts.
base::Status Workbook::State::ReadSheetList(const std::string& workbook_xml, const std::string& base_dir,
                                            const WorkbookRels& rels) {
  pugi::xml_document wb;
  if (!wb.load_buffer(workbook_xml.data(), workbook_xml.size())) return base::Fail("not a workbook: the workbook part is not XML");
  pugi::xml_node root = Child(wb, "workbook");
  if (pugi::xml_node pr = Child(root, "workbookPr")) {
    std::string_view v = Attr(pr, "date1904").as_string();
    date1904 = v == "1" || v == "true";
  }
  int position = 0;
  for (pugi::xml_node s = Child(Child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element || Local(s.name()) != "sheet") continue;
    ++position;
    std::string id = Attr(s, "id").as_string();
    auto it = rels.targets.find(id);
    std::string part = it != rels.targets.end() ? it->second : base_dir + "worksheets/sheet" + std::to_string(position) + ".xml";
    sheet_names.emplace_back(Attr(s, "name").as_string());
    sheet_parts.push_back(part);
    const std::string_view visibility = Attr(s, "state").as_string();
    sheet_hidden.push_back(visibility == "hidden" || visibility == "veryHidden");
  }
  return base::Ok();
}

// The shared-string items, scanned: the part grows with the sheet.
base::Status Workbook::State::ReadSharedStrings(const std::string& part_name) {
  auto part = Open(part_name);
  if (!part) return base::Fail(part.error());
  XmlScan scan((*part)->Source(), limits.max_text_bytes);
  ElementPath path;
  std::string text;
  std::size_t text_bytes = 0;
  for (XmlScan::Kind kind; (kind = scan.Next()) != XmlScan::kDone;) {
    if (kind == XmlScan::kTooLong) return base::Fail(TextLimitError(limits.max_text_bytes));
    if (kind == XmlScan::kBad) {
      if ((*part)->Damaged()) return base::Fail("workbook part " + part_name + " is damaged");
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
        if (text_bytes > limits.max_text_bytes) return base::Fail(TextLimitError(limits.max_text_bytes));
      }
    } else if (kind == XmlScan::kEnd) {
      if (path.Is({"sst", "si"})) {
        if (shared_strings.size() >= limits.max_cells) {
          return base::Fail(CellLimitError("shared strings", kSharedStringLimitField, limits.max_cells));
        }
        shared_strings.push_back(std::move(text));
        text.clear();
      }
      if (!path.Pop()) return base::Fail("shared strings are not XML: an end tag without its start");
    }
  }
  if (path.Depth() != 0) return base::Fail("shared strings are not XML: the part ends inside an element");
  return base::Ok();
}

// The number format code of each cell style.
base::Status Workbook::State::ReadStyles(const std::string& part_name) {
  auto xml = Read(part_name);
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
    xf_formats.push_back(it != custom.end() ? it->second : BuiltinFormatCode(id));
  }
  return base::Ok();
}

base::Result<Workbook> Workbook::Open(std::string_view bytes, const Limits& limits) {
  auto state = std::make_unique<State>();
  state->limits = limits;
  state->bytes.assign(bytes);
  TOLVIA_TRY(state->OpenArchive());
  const std::string workbook_part = state->WorkbookPartName();
  auto workbook_xml = state->Read(workbook_part);
  if (!workbook_xml) return base::Fail("not a workbook: " + workbook_xml.error().Text());
  const std::string base_dir = workbook_part.substr(0, workbook_part.rfind('/') + 1);
  const State::WorkbookRels rels = state->ReadWorkbookRels(workbook_part, base_dir);
  TOLVIA_TRY(state->ReadSheetList(*workbook_xml, base_dir, rels));
  if (!rels.shared_part.empty()) TOLVIA_TRY(state->ReadSharedStrings(rels.shared_part));
  if (!rels.styles_part.empty()) TOLVIA_TRY(state->ReadStyles(rels.styles_part));
  return Workbook(std::move(state));
}

namespace {

// A cell whose <v> is a number: no type, or "n".
bool IsNumberType(std::string_view type) { return type.empty() || type == "n"; }

// A sheet part that cannot be read whole is the file's fault: a validation
// error of kDamagedField.
std::unexpected<base::Error> Damaged(const std::string& text) { return base::Fail(base::Invalid(kDamagedField), text); }

}  // namespace

// Reads one sheet part into rows. Tokens open and close rows and cells by
// where they stand (worksheet / sheetData / row / c / v); a closed cell that
// shows something joins its row, and a closed row takes its place by number.
class Workbook::State::SheetReader {
 public:
  SheetReader(const State& st, const std::string& part_name) : st_(st), part_name_(part_name) {}

  base::Result<std::vector<Row>> Read(const base::Context& ctx) {
    auto part = st_.Open(part_name_);
    if (!part) return Damaged(part.error().Text());
    XmlScan scan((*part)->Source(), st_.limits.max_text_bytes);
    std::size_t tokens = 0;
    for (XmlScan::Kind kind; (kind = scan.Next()) != XmlScan::kDone;) {
      if (++tokens % kContextCheckEvery == 0 && ctx.Done()) return base::Fail(ctx.Err());
      if (kind == XmlScan::kTooLong) return base::Fail(TextLimitError(st_.limits.max_text_bytes));
      if (kind == XmlScan::kBad) {
        if ((*part)->Damaged()) return Damaged("workbook part " + part_name_ + " is damaged");
        return Damaged("sheet is not XML: " + scan.Problem());
      }
      if (kind == XmlScan::kStart) {
        StartElement(scan);
        if (scan.SelfClosing()) kind = XmlScan::kEnd;
      }
      if (kind == XmlScan::kText) {
        TOLVIA_TRY(TakeText(scan));
      } else if (kind == XmlScan::kEnd) {
        TOLVIA_TRY(EndElement());
      }
    }
    if (path_.Depth() != 0) return Damaged("sheet is not XML: the part ends inside an element");
    // Trailing rows without any text are not part of the sheet's content.
    while (!rows_.empty() && rows_.back().empty()) rows_.pop_back();
    return std::move(rows_);
  }

 private:
  // Sheets repeat a few formats over many equal values (fees, dates): each
  // (style, value) is formatted once per read, up to a bound, so that a sheet
  // of distinct numbers does not keep a second copy of its cells.
  struct Shown {
    long long style;
    double value;
    bool operator==(const Shown&) const = default;
  };
  struct ShownHash {
    std::size_t operator()(const Shown& k) const {
      return std::hash<double>()(k.value) * 31 + std::hash<long long>()(k.style);
    }
  };

  // The cell being read.
  struct OpenCell {
    int column = 0;
    std::string type;
    long long style = 0;
    std::string value;  // the text of its <v>
    bool has_value = false;
    bool has_formula = false;
    std::string inline_text;
  };

  void StartElement(const XmlScan& scan) {
    path_.Push(scan.Name());
    if (path_.Is({"worksheet", "sheetData"}) && !seen_sheet_data_) {
      seen_sheet_data_ = in_sheet_data_ = true;
    } else if (in_sheet_data_ && path_.Is({"worksheet", "sheetData", "row"})) {
      BeginRow(scan);
    } else if (in_sheet_data_ && path_.Is({"worksheet", "sheetData", "row", "c"})) {
      BeginCell(scan);
    } else if (in_sheet_data_ && path_.Is({"worksheet", "sheetData", "row", "c", "v"})) {
      cell_.has_value = true;
    } else if (in_sheet_data_ && path_.Is({"worksheet", "sheetData", "row", "c", "f"})) {
      cell_.has_formula = true;
    }
  }

  base::Status TakeText(const XmlScan& scan) {
    if (!in_sheet_data_) return base::Ok();
    if (path_.Is({"worksheet", "sheetData", "row", "c", "v"})) {
      scan.AppendText(cell_.value);
    } else if (path_.Is({"worksheet", "sheetData", "row", "c", "is", "t"}) ||
               path_.Is({"worksheet", "sheetData", "row", "c", "is", "r", "t"})) {
      scan.AppendText(cell_.inline_text);
    }
    if (cell_.value.size() + cell_.inline_text.size() > st_.limits.max_text_bytes) {
      return base::Fail(TextLimitError(st_.limits.max_text_bytes));
    }
    return base::Ok();
  }

  base::Status EndElement() {
    if (in_sheet_data_ && path_.Is({"worksheet", "sheetData", "row", "c"})) {
      TOLVIA_TRY(EndCell());
    } else if (in_sheet_data_ && path_.Is({"worksheet", "sheetData", "row"})) {
      EndRow();
    } else if (path_.Is({"worksheet", "sheetData"})) {
      in_sheet_data_ = false;
    }
    if (!path_.Pop()) return Damaged("sheet is not XML: an end tag without its start");
    return base::Ok();
  }

  void BeginRow(const XmlScan& scan) {
    long long n = LeadingInt(scan.Attr("r"), next_row_);
    row_number_ = n < next_row_ || n > 1048576 ? next_row_ : static_cast<int>(n);
    next_row_ = row_number_ + 1;
    next_col_ = 1;
    cells_.clear();
  }

  void EndRow() {
    // Cells written out of column order are put in order; of two cells in one
    // column the later one holds.
    std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
    std::vector<Cell> kept;
    kept.reserve(cells_.size());
    for (auto& c : cells_) {
      if (!kept.empty() && kept.back().column == c.column) {
        kept.back() = std::move(c);
      } else {
        kept.push_back(std::move(c));
      }
    }
    cells_.clear();
    // A row without text only takes room once a later row holds some, so a
    // sheet that ends in empty rows keeps none of them.
    if (kept.empty()) return;
    if (rows_.size() < static_cast<std::size_t>(row_number_)) rows_.resize(row_number_);
    rows_[row_number_ - 1] = Row(std::move(kept));
  }

  void BeginCell(const XmlScan& scan) {
    cell_ = OpenCell{};
    cell_.column = next_col_;
    if (auto ref = scan.Attr("r")) {
      int n = ColumnNumber(*ref);
      if (n >= 1 && n <= 16384) cell_.column = n;
    }
    next_col_ = cell_.column + 1;
    cell_.type = scan.Attr("t").value_or("");
    cell_.style = LeadingInt(scan.Attr("s"), 0);
  }

  base::Status EndCell() {
    const bool numeric = cell_.has_value && IsNumberType(cell_.type) && !base::TrimSpace(cell_.value).empty();
    const bool number = numeric && !cell_.has_formula;
    // A formula stored without its value: no <v>, or an empty one where the
    // result is no text (openpyxl writes "<v></v>").
    const bool uncalculated =
        cell_.has_formula && (!cell_.has_value || (cell_.type != "str" && base::TrimSpace(cell_.value).empty()));
    const double value = numeric ? std::strtod(cell_.value.c_str(), nullptr) : 0;
    const bool date = numeric && IsDateFormat(FormatOf(cell_.style));
    std::string text = CellText();
    if (text.empty() && !uncalculated) return base::Ok();
    if (++cell_count_ > st_.limits.max_cells) return base::Fail(CellLimitError("cells", kCellLimitField, st_.limits.max_cells));
    text_bytes_ += text.size();
    if (text_bytes_ > st_.limits.max_text_bytes) return base::Fail(TextLimitError(st_.limits.max_text_bytes));
    cells_.push_back({cell_.column, std::move(text), number, value, uncalculated, numeric, date});
    return base::Ok();
  }

  // The number format code of a cell style ("" for General).
  std::string_view FormatOf(long long style) const {
    return style >= 0 && static_cast<std::size_t>(style) < st_.xf_formats.size() ? std::string_view(st_.xf_formats[style])
                                                                                  : std::string_view();
  }

  // The displayed text of the cell just closed.
  std::string CellText() {
    const std::string_view type = cell_.type;
    if (type == "s") {
      auto index = WholeDecimal(base::TrimSpace(cell_.value));
      return index && *index < st_.shared_strings.size() ? st_.shared_strings[*index] : "";
    }
    if (type == "inlineStr") return std::move(cell_.inline_text);
    if (type == "str" || type == "e" || type == "d") return std::move(cell_.value);  // a "d" cell keeps its ISO text
    if (type == "b") return cell_.value == "1" ? "TRUE" : (cell_.has_value ? "FALSE" : "");
    if (!cell_.has_value) return "";
    const char* raw = cell_.value.c_str();
    char* end = nullptr;
    double value = std::strtod(raw, &end);
    if (end == raw) return cell_.value;
    const Shown key{cell_.style, value};
    if (auto it = shown_.find(key); it != shown_.end()) return it->second;
    std::string text = FormatNumber(value, FormatOf(cell_.style), st_.date1904);
    if (shown_.size() < kFormattedKept) shown_.emplace(key, text);
    return text;
  }

  const State& st_;
  const std::string& part_name_;
  std::vector<Row> rows_;
  std::unordered_map<Shown, std::string, ShownHash> shown_;
  OpenCell cell_;
  std::vector<Cell> cells_;  // of the row being read
  int row_number_ = 0;
  int next_row_ = 1;
  int next_col_ = 1;
  bool seen_sheet_data_ = false;
  bool in_sheet_data_ = false;
  std::size_t cell_count_ = 0, text_bytes_ = 0;
  ElementPath path_;
};

bool Workbook::Date1904() const { return state_->date1904; }

base::Result<std::vector<Row>> Workbook::Rows(std::string_view sheet, const base::Context& ctx) const {
  const State& st = *state_;
  std::size_t k = 0;
  while (k < st.sheet_names.size() && st.sheet_names[k] != sheet) ++k;
  if (k == st.sheet_names.size()) return base::Fail("sheet " + std::string(sheet) + " does not exist");
  return State::SheetReader(st, st.sheet_parts[k]).Read(ctx);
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
