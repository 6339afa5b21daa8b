#include "internal/infrastructure/sqs/charge_receipt_layout.hpp"

#include <gtest/gtest.h>

namespace tolvia::infrastructure::sqs {
namespace {

TEST(ChargeReceiptLayoutTest, EscapesEveryValueOnceAndWritesTheDateInTheZone) {
  application::ports::ChargeReceiptData d;
  d.tenant_name = "Villa <Verde> & Co";
  d.owner_name = "Ana \"La\" O'Neil";
  d.house_id = "<b>12</b>";
  d.charge_id = "CHG-12-ABCD";
  d.charge_concept = "Multa <ruido> & daños";
  d.amount = domain::vo::MoneyFromCents(123456);
  d.date_logged = base::FromCivil(2024, 3, 5, 0, 0, 0);  // midnight UTC
  auto zone = base::LoadZone("America/Panama");
  ASSERT_TRUE(zone);
  const std::string html = RenderChargeReceiptHTML(d, *zone);

  EXPECT_NE(html.find("$1234.56"), std::string::npos);
  EXPECT_NE(html.find("Villa &lt;Verde&gt; &amp; Co"), std::string::npos);
  EXPECT_NE(html.find("Ana &#34;La&#34; O&#39;Neil"), std::string::npos);
  EXPECT_NE(html.find("Casa &lt;b&gt;12&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(html.find("Multa &lt;ruido&gt; &amp; daños"), std::string::npos);
  EXPECT_EQ(html.find("&amp;lt;"), std::string::npos) << "escaped exactly once";
  EXPECT_EQ(html.find("<b>12"), std::string::npos);
  EXPECT_NE(html.find("04/03/2024 19:00"), std::string::npos) << "Panama is five hours behind UTC";
  EXPECT_NE(html.find("Recibo de Cargo"), std::string::npos);
  EXPECT_NE(html.find("ID de Cargo"), std::string::npos);
  EXPECT_NE(html.find("Monto del cargo"), std::string::npos);
}

}  // namespace
}  // namespace tolvia::infrastructure::sqs
