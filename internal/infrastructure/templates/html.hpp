#pragma once
// HTML escaping for values placed into e-mail markup: & < > " ' become
// &amp; &lt; &gt; &#34; &#39;; every other byte is kept as it is.

#include <string>
#include <string_view>

namespace tolvia::infrastructure::templates {

std::string EscapeHTML(std::string_view text);
// Appends the escaped text to `out`.
void AppendEscapedHTML(std::string& out, std::string_view text);

}  // namespace tolvia::infrastructure::templates
