#include "internal/xlsx/reader.hpp"

#include <zip.h>

#include <pugixml.hpp>
#include <charconv>
#include <cstdlib>
#include <map>
#include <unordered_map>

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

// The text of a string item: its <t>, or the <t> of every rich-text run.
// Phonetic runs (<rPh>) are not shown.
void AppendStringItem(pugi::xml_node si, std::string& out) {
  for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view n = Local(c.name());
    if (n == "t") {
      out += c.child_value();
    } else if (n == "r") {
      if (pugi::xml_node t = Child(c, "t")) out += t.child_value();
    }
  }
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

}  // namespace

struct Workbook::State {
  std::string bytes;
  zip_t* archive = nullptr;
  std::vector<std::string> sheet_names;
  std::vector<std::string> sheet_parts;
  std::vector<std::string> shared_strings;
  std::vector<std::string> xf_formats;  // number format code by cell style index
  bool date1904 = false;

  ~State() {
    if (archive) zip_discard(archive);
  }

  // The bytes of a part, or an error naming it.
  base::Result<std::string> Read(const std::string& name) const {
    if (!archive) return base::Fail("workbook is closed");
    zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return base::Fail("workbook part " + name + " is missing");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      return base::Fail("workbook part " + name + " cannot be read");
    }
    // A part larger than 64 MiB is not a payment list.
    if (st.size > (64ull << 20)) return base::Fail("workbook part " + name + " is too large");
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!file) return base::Fail("workbook part " + name + " cannot be opened");
    std::string out(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t got = out.empty() ? 0 : zip_fread(file, out.data(), out.size());
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return base::Fail("workbook part " + name + " is damaged");
    return out;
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

base::Result<Workbook> Workbook::Open(std::string_view bytes) {
  auto state = std::make_unique<State>();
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
  }

  if (!shared_part.empty()) {
    auto xml = state->Read(shared_part);
    if (!xml) return base::Fail(xml.error());
    pugi::xml_document doc;
    if (!doc.load_buffer(xml->data(), xml->size())) return base::Fail("shared strings are not XML");
    for (pugi::xml_node si = Child(doc, "sst").first_child(); si; si = si.next_sibling()) {
      if (si.type() != pugi::node_element || Local(si.name()) != "si") continue;
      std::string text;
      AppendStringItem(si, text);
      state->shared_strings.push_back(std::move(text));
    }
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

base::Result<std::vector<Row>> Workbook::Rows(std::string_view sheet) const {
  const State& st = *state_;
  std::size_t k = 0;
  while (k < st.sheet_names.size() && st.sheet_names[k] != sheet) ++k;
  if (k == st.sheet_names.size()) return base::Fail("sheet " + std::string(sheet) + " does not exist");
  auto xml = st.Read(st.sheet_parts[k]);
  if (!xml) return base::Fail(xml.error());
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer_inplace(xml->data(), xml->size());
  if (!parsed) return base::Fail(std::string("sheet is not XML: ") + parsed.description());

  std::vector<Row> rows;
  // Sheets repeat a few formats over many equal values (fees, dates): each
  // (style, value) is formatted once per read.
  struct Key {
    int style;
    double value;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<double>()(k.value) * 31 + k.style; }
  };
  std::unordered_map<Key, std::string, KeyHash> shown;
  pugi::xml_node data = Child(Child(doc, "worksheet"), "sheetData");
  int next_row = 1;
  for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
    if (r.type() != pugi::node_element || Local(r.name()) != "row") continue;
    int row_number = Attr(r, "r").as_int(next_row);
    if (row_number < next_row || row_number > 1048576) row_number = next_row;
    next_row = row_number + 1;
    Row cells;
    int next_col = 1;
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || Local(c.name()) != "c") continue;
      int col = next_col;
      if (pugi::xml_attribute ref = Attr(c, "r")) {
        int n = ColumnNumber(ref.as_string());
        if (n >= 1 && n <= 16384) col = n;
      }
      next_col = col + 1;
      std::string_view type = Attr(c, "t").as_string();
      std::string text;
      pugi::xml_node v = Child(c, "v");
      if (type == "s") {
        const char* raw = v.child_value();
        std::size_t index = 0;
        auto res = std::from_chars(raw, raw + std::char_traits<char>::length(raw), index);
        if (res.ec == std::errc() && index < st.shared_strings.size()) text = st.shared_strings[index];
      } else if (type == "inlineStr") {
        if (pugi::xml_node is = Child(c, "is")) AppendStringItem(is, text);
      } else if (type == "str" || type == "e") {
        text = v.child_value();
      } else if (type == "b") {
        text = std::string_view(v.child_value()) == "1" ? "TRUE" : (v ? "FALSE" : "");
      } else if (type == "d") {
        text = v.child_value();  // an ISO date text kept as written
      } else if (v) {
        const char* raw = v.child_value();
        char* end = nullptr;
        double value = std::strtod(raw, &end);
        if (end == raw) {
          text = raw;
        } else {
          int style = Attr(c, "s").as_int(0);
          auto [it, fresh] = shown.try_emplace(Key{style, value});
          if (fresh) {
            std::string_view code = style >= 0 && static_cast<std::size_t>(style) < st.xf_formats.size()
                                        ? std::string_view(st.xf_formats[style])
                                        : "";
            it->second = FormatNumber(value, code, st.date1904);
          }
          text = it->second;
        }
      }
      if (text.empty()) continue;
      if (cells.size() < static_cast<std::size_t>(col)) cells.resize(col);
      cells[col - 1] = std::move(text);
    }
    if (rows.size() < static_cast<std::size_t>(row_number)) rows.resize(row_number);
    rows[row_number - 1] = std::move(cells);
  }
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
