/*
 * Renders one receipt whose texts contain markup characters and searches the HTML for the escaped
 * forms, the amount and the date, then renders it again with a time of day to check the zone
 * conversion.
 */
#include "internal/infrastructure/sqs/charge_receipt_layout.hpp"

#include <gtest/gtest.h>

namespace tolvia::infrastructure::sqs {
namespace {

TEST(ChargeReceiptLayoutTest, EscapesEveryValueOnceAndWritesTheEnteredDayAsItself) {
  application::ports::ChargeReceiptData d;
  d.tenant_name = "Villa <Verde> & Co";
  d.owner_name = "Ana \"La\" O'Neil";
  d.house_id = "<b>12</b>";
  d.charge_id = "CHG-12-ABCD";
  d.charge_concept = "Multa <ruido> & daños";
  // 123456 cents must appear as $1234.56, with no thousands separator.
  d.amount = domain::vo::MoneyFromCents(123456);
  d.date_logged = *base::ParseDate("2024-03-05");  // the day entered, stored as midnight UTC
  auto zone = base::LoadZone("America/Panama");
  ASSERT_TRUE(zone);
  const std::string html = RenderChargeReceiptHTML(d, *zone);

  EXPECT_NE(html.find("$1234.56"), std::string::npos);
  EXPECT_NE(html.find("Villa &lt;Verde&gt; &amp; Co"), std::string::npos);
  EXPECT_NE(html.find("Ana &#34;La&#34; O&#39;Neil"), std::string::npos);
  EXPECT_NE(html.find("Casa &lt;b&gt;12&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(html.find("Multa &lt;ruido&gt; &amp; daños"), std::string::npos);
  // A second escaping would turn "&lt;" into "&amp;lt;".
  EXPECT_EQ(html.find("&amp;lt;"), std::string::npos) << "escaped exactly once";
  EXPECT_EQ(html.find("<b>12"), std::string::npos);
  EXPECT_NE(html.find("05/03/2024 00:00"), std::string::npos) << "the entered day, not the evening before in Panama";
  // Midnight UTC is 19:00 of 4 March in Panama (UTC-5), which a plain conversion would print.
  EXPECT_EQ(html.find("04/03/2024"), std::string::npos);
  // A charge registered without a date carries its moment, read in the community's zone.
  d.date_logged = base::FromCivil(2024, 3, 5, 15, 30, 0);
  // 15:30 UTC less five hours is 10:30, so this value is converted.
  EXPECT_NE(RenderChargeReceiptHTML(d, *zone).find("05/03/2024 10:30"), std::string::npos);
  EXPECT_NE(html.find("Recibo de Cargo"), std::string::npos);
  EXPECT_NE(html.find("ID de Cargo"), std::string::npos);
  EXPECT_NE(html.find("Monto del cargo"), std::string::npos);
}

}  // namespace
}  // namespace tolvia::infrastructure::sqs
