#include "internal/xlsx/number_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tolvia::xlsx {

namespace {

// One element of a format section: a literal text or a format token.
struct Token {
  enum Kind { kLiteral, kDate, kNumber, kText, kAmPm } kind = kLiteral;
  std::string text;  // the literal, the date token ("yyyy", "mm", ...) or the number pattern
};

// Splits at ';' outside quotes, escapes and brackets.
std::vector<std::string> SplitSections(std::string_view code) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') {
      std::size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) end = code.size() - 1;
      out.back().append(code.substr(i, end - i + 1));
      i = end;
    } else if (c == '\\' && i + 1 < code.size()) {
      out.back().append(code.substr(i, 2));
      ++i;
    } else if (c == '[') {
      std::size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) end = code.size() - 1;
      out.back().append(code.substr(i, end - i + 1));
      i = end;
    } else if (c == ';') {
      out.emplace_back();
    } else {
      out.back().push_back(c);
    }
  }
  return out;
}

bool IsDateLetter(char c) {
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's';
}

bool StartsWithFold(std::string_view s, std::size_t pos, std::string_view word) {
  if (pos + word.size() > s.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(s[pos + k])) != std::tolower(static_cast<unsigned char>(word[k]))) {
      return false;
    }
  }
  return true;
}

// Tokenises one section. `date` chooses how letters are read.
std::vector<Token> Tokenize(std::string_view s, bool date) {
  std::vector<Token> out;
  auto literal = [&](std::string_view text) {
    if (!out.empty() && out.back().kind == Token::kLiteral) {
      out.back().text.append(text);
    } else {
      out.push_back({Token::kLiteral, std::string(text)});
    }
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      std::size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) end = s.size();
      literal(s.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '\\') {
      if (i + 1 < s.size()) literal(s.substr(i + 1, 1));
      ++i;
    } else if (c == '_') {
      literal(" ");
      ++i;  // the character whose width is kept
    } else if (c == '*') {
      ++i;  // fill character: nothing to show in a text
    } else if (c == '[') {
      std::size_t end = s.find(']', i + 1);
      if (end == std::string_view::npos) end = s.size();
      std::string_view inner = s.substr(i + 1, end - i - 1);
      if (!inner.empty() && inner[0] == '$') {
        std::string_view symbol = inner.substr(1);
        std::size_t dash = symbol.find('-');
        literal(symbol.substr(0, dash));
      } else if (date && !inner.empty() && IsDateLetter(inner[0])) {
        out.push_back({Token::kDate, std::string(inner)});  // elapsed [h], [mm], [ss]
      }
      i = end;  // colours, conditions and locales show nothing
    } else if (c == '@') {
      out.push_back({Token::kText, "@"});
    } else if (date && (StartsWithFold(s, i, "AM/PM") || StartsWithFold(s, i, "A/P"))) {
      std::size_t len = StartsWithFold(s, i, "AM/PM") ? 5 : 3;
      out.push_back({Token::kAmPm, std::string(s.substr(i, len))});
      i += len - 1;
    } else if (date && IsDateLetter(c)) {
      std::size_t j = i;
      char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      while (j < s.size() && std::tolower(static_cast<unsigned char>(s[j])) == lower) ++j;
      std::string tok(j - i, lower);
      // Fractions of a second: "ss.00".
      if (lower == 's' && j < s.size() && s[j] == '.' && j + 1 < s.size() && s[j + 1] == '0') {
        std::size_t k = j + 1;
        while (k < s.size() && s[k] == '0') ++k;
        tok.append(s.substr(j, k - j));
        j = k;
      }
      out.push_back({Token::kDate, tok});
      i = j - 1;
    } else if (!date && (c == '0' || c == '#' || c == '?' || c == '.' || c == ',' ||
                         ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')))) {
      // The number pattern: placeholders with the separators between them.
      std::size_t j = i;
      while (j < s.size()) {
        char d = s[j];
        if (d == '0' || d == '#' || d == '?' || d == '.' || d == ',') {
          ++j;
        } else if ((d == 'E' || d == 'e') && j + 1 < s.size() && (s[j + 1] == '+' || s[j + 1] == '-')) {
          j += 2;
        } else {
          break;
        }
      }
      std::string_view pattern = s.substr(i, j - i);
      if (pattern.find_first_of("0#?") == std::string_view::npos) {
        literal(pattern);  // a lone "." or "," is text
      } else if (!out.empty() && out.back().kind == Token::kNumber) {
        out.back().text.append(pattern);
      } else {
        out.push_back({Token::kNumber, std::string(pattern)});
      }
      i = j - 1;
    } else {
      literal(s.substr(i, 1));
    }
  }
  return out;
}

// Groups an unsigned digit string by thousands.
std::string GroupThousands(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int k = 0; k < n; ++k) {
    if (k > 0 && (n - k) % 3 == 0) out.push_back(',');
    out.push_back(digits[k]);
  }
  return out;
}

// Formats a non-negative value under a number pattern ("#,##0.00", "0%", "0.00E+00").
std::string FormatPattern(double v, const std::string& pattern) {
  std::size_t e = pattern.find_first_of("Ee");
  if (e != std::string::npos) {
    std::string mant = pattern.substr(0, e);
    std::string exp = pattern.substr(e + 2);
    std::size_t dot = mant.find('.');
    int decimals = dot == std::string::npos ? 0 : static_cast<int>(mant.size() - dot - 1);
    int exp_digits = std::max<int>(1, static_cast<int>(exp.size()));
    // The shortest correctly rounded mantissa and its exponent ("1.23e+05"),
    // also for the smallest and largest magnitudes a double holds.
    std::string sci = fmt::format("{:.{}e}", v, decimals);
    std::size_t at = sci.find('e');
    std::string ms = sci.substr(0, at);
    int exponent = 0;
    std::from_chars(sci.data() + at + (sci[at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    std::string sign = exponent < 0 ? "-" : (pattern[e + 1] == '+' ? "+" : "");
    return ms + "E" + sign + fmt::format("{:0{}d}", exponent < 0 ? -exponent : exponent, exp_digits);
  }

  std::size_t dot = pattern.find('.');
  std::string int_part = pattern.substr(0, dot);
  std::string frac_part = dot == std::string::npos ? "" : pattern.substr(dot + 1);
  // Trailing commas of the integer part scale by thousands.
  while (!int_part.empty() && int_part.back() == ',') {
    v /= 1000.0;
    int_part.pop_back();
  }
  bool grouped = int_part.find(',') != std::string::npos;
  int min_int = 0;
  for (char c : int_part) min_int += (c == '0' || c == '?') ? 1 : 0;
  int decimals = 0;
  int min_dec = 0;
  for (char c : frac_part) {
    if (c == '0' || c == '#' || c == '?') ++decimals;
    if (c == '0' || c == '?') min_dec = decimals;
  }
  std::string fixed = fmt::format("{:.{}f}", v, decimals);
  std::string ip = fixed.substr(0, fixed.find('.'));
  std::string fp = decimals > 0 ? fixed.substr(fixed.find('.') + 1) : "";
  while (static_cast<int>(fp.size()) > min_dec && !fp.empty() && fp.back() == '0') fp.pop_back();
  if (ip == "0" && min_int == 0) ip.clear();
  while (static_cast<int>(ip.size()) < min_int) ip.insert(ip.begin(), '0');
  if (grouped) ip = GroupThousands(ip);
  std::string out = ip;
  if (dot != std::string::npos) {
    out.push_back('.');
    out.append(fp);
  }
  return out;
}

// Days since 1970-01-01 to a civil date.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Fractions of a second a date format shows at most (as spreadsheets do).
constexpr int kMaxSecondDecimals = 3;
// The last serial day a date format can show (9999-12-31); later, earlier than
// the first serial, or not a number, the value has no date to show.
constexpr double kLastDateSerial = 2958465;
// Spreadsheets keep number format codes to 255 characters.
constexpr std::size_t kMaxFormatCode = 255;

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The fraction digits the format shows of a second (at most kMaxSecondDecimals).
int SecondDecimals(const std::vector<Token>& tokens) {
  int frac_digits = 0;
  for (const auto& t : tokens) {
    if (t.kind == Token::kDate && t.text[0] == 's' && t.text.find('.') != std::string::npos) {
      frac_digits = static_cast<int>(t.text.size() - t.text.find('.') - 1);
    }
  }
  return std::min(frac_digits, kMaxSecondDecimals);
}

// A serial day number as a civil date and time of day, to the nearest second
// or to the shown fraction of a second.
struct DateParts {
  long long day = 0;  // the serial day
  int year = 1900, month = 1, mday = 0;
  int weekday = 0;  // 0: Sunday
  int hour = 0, minute = 0, second = 0;
  long long frac = 0;  // the shown fraction of the second, in units of 10^-frac_digits
  int frac_digits = 0;
};

DateParts DatePartsOf(double value, int frac_digits, bool date1904) {
  DateParts p;
  p.frac_digits = frac_digits;
  const double scale = std::pow(10.0, frac_digits);
  long long units = std::llround(value * 86400.0 * scale);
  long long per_day = static_cast<long long>(86400 * scale);
  p.day = units >= 0 ? units / per_day : -((-units + per_day - 1) / per_day);
  long long in_day = units - p.day * per_day;
  long long seconds_of_day = static_cast<long long>(in_day / scale);
  p.frac = in_day - static_cast<long long>(seconds_of_day * scale);

  if (!date1904 && p.day == 60) {
    p.year = 1900, p.month = 2, p.mday = 29;  // the 1900 leap day the serial numbers keep
    p.weekday = 3;
  } else {
    // 1900 system: serial 1 is 1900-01-01; serials after 60 count one day less.
    long long days_from_1970 = date1904 ? p.day - 24107 : (p.day < 60 ? p.day - 25568 : p.day - 25569);
    CivilFromDays(days_from_1970, p.year, p.month, p.mday);
    p.weekday = static_cast<int>(((days_from_1970 % 7) + 11) % 7);
  }
  if (!date1904 && p.day == 0) p.year = 1900, p.month = 1, p.mday = 0;
  p.hour = static_cast<int>(seconds_of_day / 3600);
  p.minute = static_cast<int>((seconds_of_day / 60) % 60);
  p.second = static_cast<int>(seconds_of_day % 60);
  return p;
}

// The date tokens whose "m" means minutes: right after an hour or right before
// seconds.
std::vector<bool> MinutePositions(const std::vector<Token>& tokens) {
  std::vector<bool> minute_at(tokens.size(), false);
  int last_date = -1;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind != Token::kDate) continue;
    char c = tokens[k].text[0];
    if (c == 'm') {
      if (last_date >= 0 && tokens[last_date].text[0] == 'h') minute_at[k] = true;
      for (std::size_t j = k + 1; j < tokens.size(); ++j) {
        if (tokens[j].kind != Token::kDate) continue;
        if (tokens[j].text[0] == 's') minute_at[k] = true;
        break;
      }
    }
    last_date = static_cast<int>(k);
  }
  return minute_at;
}

// "AM"/"PM", or one letter in the case the token has.
std::string AmPmText(const std::string& token, int hour) {
  bool pm = hour >= 12;
  if (token.size() == 5) return pm ? "PM" : "AM";
  const bool upper = std::isupper(static_cast<unsigned char>(token[0]));
  return pm ? (upper ? "P" : "p") : (upper ? "A" : "a");
}

// "m", "mm": the month's number; "mmm", "mmmm", "mmmmm": its name, short, whole
// or its initial.
std::string MonthText(std::size_t n, int month) {
  if (n == 1) return fmt::format("{}", month);
  if (n == 2) return fmt::format("{:02d}", month);
  if (n == 3) return std::string(kMonthNames[month - 1]).substr(0, 3);
  if (n == 4) return kMonthNames[month - 1];
  return std::string(1, kMonthNames[month - 1][0]);
}

// "d", "dd": the day of the month; "ddd", "dddd": the weekday's name, short or whole.
std::string DayText(std::size_t n, int mday, int weekday) {
  if (n == 1) return fmt::format("{}", mday);
  if (n == 2) return fmt::format("{:02d}", mday);
  if (n == 3) return std::string(kDayNames[weekday]).substr(0, 3);
  return kDayNames[weekday];
}

// One date token (`minute`: an "m" that means minutes; `twelve`: hours on a
// twelve-hour clock).
std::string DateTokenText(const std::string& s, bool minute, bool twelve, const DateParts& p) {
  std::size_t n = s.size();
  switch (s[0]) {
    case 'y':
      return n <= 2 ? fmt::format("{:02d}", p.year % 100) : fmt::format("{:04d}", p.year);
    case 'm':
      if (minute) return n >= 2 ? fmt::format("{:02d}", p.minute) : fmt::format("{}", p.minute);
      return MonthText(n, p.month);
    case 'd':
      return DayText(n, p.mday, p.weekday);
    case 'h': {
      int h = p.hour;
      if (twelve) h = p.hour % 12 == 0 ? 12 : p.hour % 12;
      if (s.size() > 1 && s[0] == 'h' && s.find('[') != std::string::npos) h = static_cast<int>(p.day * 24 + p.hour);
      return n >= 2 ? fmt::format("{:02d}", h) : fmt::format("{}", h);
    }
    case 's': {
      std::size_t dotpos = s.find('.');
      std::size_t sn = dotpos == std::string::npos ? n : dotpos;
      std::string out = sn >= 2 ? fmt::format("{:02d}", p.second) : fmt::format("{}", p.second);
      if (dotpos != std::string::npos) out += "." + fmt::format("{:0{}d}", p.frac, p.frac_digits);
      return out;
    }
    default:
      return "";
  }
}

std::string FormatDateTokens(double value, const std::vector<Token>& tokens, bool date1904) {
  const DateParts parts = DatePartsOf(value, SecondDecimals(tokens), date1904);
  bool twelve = false;
  for (const auto& t : tokens) twelve = twelve || t.kind == Token::kAmPm;
  const std::vector<bool> minute_at = MinutePositions(tokens);

  std::string out;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    switch (t.kind) {
      case Token::kLiteral:
        out += t.text;
        break;
      case Token::kText:
      case Token::kNumber:
        break;
      case Token::kAmPm:
        out += AmPmText(t.text, parts.hour);
        break;
      case Token::kDate:
        out += DateTokenText(t.text, minute_at[k], twelve, parts);
        break;
    }
  }
  return out;
}

bool IsGeneral(std::string_view code) {
  if (code.empty()) return true;
  if (code.size() != 7) return false;
  return StartsWithFold(code, 0, "General");
}

}  // namespace

std::string BuiltinFormatCode(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);(\"$\"#,##0)";
    case 6: return "\"$\"#,##0_);[Red](\"$\"#,##0)";
    case 7: return "\"$\"#,##0.00_);(\"$\"#,##0.00)";
    case 8: return "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "dd/mm/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "dd/mm/yyyy h:mm";
    case 37: return "#,##0_);(#,##0)";
    case 38: return "#,##0_);[Red](#,##0)";
    case 39: return "#,##0.00_);(#,##0.00)";
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "";
  }
}

bool IsDateFormat(std::string_view code) {
  auto sections = SplitSections(code);
  for (const Token& t : Tokenize(sections.front(), true)) {
    if (t.kind == Token::kDate) return true;
  }
  return false;
}

std::string FormatGeneral(double value) {
  if (std::isnan(value)) return "#NUM!";
  if (std::isinf(value)) return value > 0 ? "#NUM!" : "-#NUM!";
  if (value == 0) return "0";
  double a = std::fabs(value);
  if (a >= 1e11 || a < 1e-9) {
    std::string s = fmt::format("{:.5E}", value);
    std::size_t e = s.find('E');
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e);
    while (mant.find('.') != std::string::npos && (mant.back() == '0' || mant.back() == '.')) mant.pop_back();
    return mant + exp;
  }
  if (value == std::floor(value)) return fmt::format("{:.0f}", value);
  int int_digits = a < 1 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
  int decimals = std::max(0, 11 - int_digits - (a < 1 ? 0 : 0));
  if (a < 1) {
    // Leading zeros after the point do not count as significant digits.
    int lead = static_cast<int>(std::floor(-std::log10(a)));
    decimals = std::min(30, 10 + std::max(0, lead - 1) + 0);
    decimals = std::min(decimals, 10 + lead);
  }
  std::string s = fmt::format("{:.{}f}", value, decimals);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string FormatNumber(double value, std::string_view code, bool date1904) {
  // What no format can show (not a number, infinities) and codes no
  // spreadsheet writes are shown in the General form.
  if (IsGeneral(code) || !std::isfinite(value) || code.size() > kMaxFormatCode) return FormatGeneral(value);
  auto sections = SplitSections(code);
  const bool date = IsDateFormat(code);
  std::string section;
  bool auto_minus = false;
  double v = value;
  if (date) {
    section = sections.front();
  } else if (sections.size() == 1 || (value > 0) || (value == 0 && sections.size() < 3)) {
    section = sections.front();
    if (value < 0) {
      auto_minus = true;
      v = -value;
    }
  } else if (value < 0) {
    section = sections[1];
    v = -value;
  } else {
    section = sections[2];
  }
  if (IsGeneral(section)) return (auto_minus ? "-" : "") + FormatGeneral(v);
  auto tokens = Tokenize(section, date);
  if (date) {
    if (value < 0 || value >= kLastDateSerial + 1) return FormatGeneral(value);  // outside the serials' dates
    return FormatDateTokens(value, tokens, date1904);
  }
  bool percent = false;
  bool has_number = false;
  for (const Token& t : tokens) {
    if (t.kind == Token::kLiteral && t.text.find('%') != std::string::npos) percent = true;
    if (t.kind == Token::kNumber) has_number = true;
  }
  if (percent) v *= 100.0;
  if (!std::isfinite(v)) return FormatGeneral(value);
  std::string out;
  bool number_done = false;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Token::kLiteral:
        out += t.text;
        break;
      case Token::kNumber:
        if (!number_done) out += FormatPattern(v, t.text);
        number_done = true;
        break;
      case Token::kText:
        out += FormatGeneral(v);
        break;
      default:
        break;
    }
  }
  if (!has_number && out.empty()) return "";
  // A value that rounds to zero shows no minus sign.
  if (auto_minus && out.find_first_of("123456789") != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

}  // namespace tolvia::xlsx
