#pragma once
// The frame shared by every e-mail: the page shell with its white card, the
// green header band, the content cell and the footer row.

#include <string>
#include <string_view>

namespace tolvia::infrastructure::templates {

// The header band: one table row with the title as heading, the line
// "Casa <house>" when a house is given, and the badge. Each of the three texts
// is HTML-escaped here, exactly once: callers pass plain values.
std::string EmailHeader(std::string_view title, std::string_view house, std::string_view badge);

// The constant footer row that closes every e-mail.
const std::string& EmailFooter();

// The complete document: page shell, the given header row (already HTML),
// a padded content cell holding `content_html`, and the footer row.
std::string EmailDocument(std::string_view header_row, std::string_view content_html);

// A communication fragment in the standard frame: header "Tolvia", no house,
// badge "Comunicación".
std::string WrapEmailHTML(std::string_view fragment);

}  // namespace tolvia::infrastructure::templates
