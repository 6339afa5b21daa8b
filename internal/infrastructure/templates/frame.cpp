/*
 * Builds the e-mail page as nested tables from constant markup and a few inserted texts.
 * EmailDocument joins the shell, a header row, the content cell and the footer row, while
 * WrapEmailHTML supplies the standard header for communications. Header texts are escaped on the
 * way in, but header rows and content are inserted as they are, so callers must pass finished
 * HTML.
 */
#include "internal/infrastructure/templates/frame.hpp"

#include "internal/infrastructure/templates/html.hpp"

namespace tolvia::infrastructure::templates {

namespace {

// Leaves the body, the outer table with its row and cell, and the inner card table open; kShellEnd
// closes them in reverse order. What is placed between the two must therefore be whole table rows.
// The UTF-8 declaration matters because texts such as "Comunicación" are written as raw bytes, not
// entities.
constexpr std::string_view kShellStart =
    "<!DOCTYPE html>\n"
    "<html lang=\"es\">\n"
    "<head>\n"
    "<meta charset=\"UTF-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
    "</head>\n"
    "<body style=\"margin:0;padding:0;background:#f1f5f9;"
    "font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif;\">\n"
    "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">\n"
    "<tr><td align=\"center\" style=\"padding:32px 16px;\">\n"
    "<table width=\"100%\" max-width=\"560\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
    "style=\"max-width:560px;background:#ffffff;border-radius:12px;overflow:hidden;"
    "box-shadow:0 4px 6px -1px rgba(0,0,0,0.1);\">\n";

constexpr std::string_view kContentStart = "<tr><td style=\"padding:32px;\">\n";
constexpr std::string_view kContentEnd = "\n</td></tr>\n";

constexpr std::string_view kShellEnd =
    "</table>\n"
    "</td></tr>\n"
    "</table>\n"
    "</body>\n"
    "</html>\n";

}  // namespace

std::string EmailHeader(std::string_view title, std::string_view house, std::string_view badge) {
  std::string out;
  out.reserve(900 + title.size() + house.size() + badge.size());
  out += "<tr><td style=\"background:#224A39;padding:40px 32px 24px 32px;text-align:center;\">\n";
  out += "<h1 style=\"margin:0;font-size:22px;font-weight:600;color:#ffffff;letter-spacing:-0.3px;\">";
  AppendEscapedHTML(out, title);
  out += "</h1>\n";
  // An empty house drops the whole line, so no bare "Casa" is shown. The badge below has no such
  // test and is written even when empty.
  if (!house.empty()) {
    out += "<p style=\"margin:4px 0 0 0;font-size:13px;color:rgba(255,255,255,0.75);\">Casa ";
    AppendEscapedHTML(out, house);
    out += "</p>\n";
  }
  out +=
      "<div style=\"display:inline-block;margin-top:14px;padding:5px 14px;"
      "background:rgba(255,255,255,0.12);border-radius:16px;font-size:11px;"
      "color:rgba(255,255,255,0.85);font-weight:500;text-transform:uppercase;"
      "letter-spacing:1.5px;\">";
  AppendEscapedHTML(out, badge);
  out += "</div>\n</td></tr>\n";
  return out;
}

const std::string& EmailFooter() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid; C++ makes this initialisation safe between threads.
  static const std::string kFooter =
      "<tr><td style=\"padding:24px 32px;background:#f8fafc;text-align:center;"
      "border-top:1px solid #e2e8f0;\">\n"
      "<p style=\"margin:0 0 4px 0;font-size:12px;color:#64748b;\">"
      "Este es un mensaje autom&aacute;tico de Tolvia. Por favor no responder a este correo.</p>\n"
      "<p style=\"margin:0;font-size:11px;color:#94a3b8;font-weight:500;letter-spacing:0.5px;\">"
      "TOLVIA &mdash; Gesti&oacute;n de Conjuntos Residenciales</p>\n"
      "</td></tr>\n";
  return kFooter;
}

std::string EmailDocument(std::string_view header_row, std::string_view content_html) {
  const std::string& footer = EmailFooter();
  std::string out;
  // The sum covers every piece appended below, so the string is allocated once.
  out.reserve(kShellStart.size() + header_row.size() + kContentStart.size() + content_html.size() +
              kContentEnd.size() + footer.size() + kShellEnd.size());
  out += kShellStart;
  out += header_row;
  out += kContentStart;
  out += content_html;
  out += kContentEnd;
  out += footer;
  out += kShellEnd;
  return out;
}

std::string WrapEmailHTML(std::string_view fragment) {
  return EmailDocument(EmailHeader("Tolvia", "", "Comunicación"), fragment);
}

}  // namespace tolvia::infrastructure::templates
