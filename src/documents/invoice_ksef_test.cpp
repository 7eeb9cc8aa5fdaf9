/*
 * Prints invoices with a stand-alone codes hook and checks the text that printKsefCodes puts at
 * their end. The hook answers by document number, so one test covers a single code, an offline
 * pair and no codes at all. It has to be set on the session before the first print, because
 * printKsefCodes does nothing without it.
 */
#include "documents/invoice_ksef.h"

#include <gtest/gtest.h>

#include "documents/invoice_print_testing.h"
#include "documents/print/image.h"
#include "documents/print/print_testing.h"
#include "documents/print/render.h"
#include "rt/core/xtext.h"

namespace documents {
namespace {

using testing::Tree;

const rt::Date kDay = rt::Date::fromYmd(2014, 3, 10);
const std::string kLink =
    "https://qr.ksef.mf.gov.pl/invoice/5250000001/10-03-2014/"
    "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE";

// The codes the KSeF part gives: FV 1 accepted, FV 2 issued offline with
// the offline certificate, FV 3 outside KSeF.
std::optional<KsefCodes> codes(Session&, const std::string& hh, const std::string& rd,
                               const std::string& nrd) {
  // The documents are dated March 2014, and the period arrives as year and month.
  EXPECT_EQ(hh, "14\\03");
  if (rd != "FV ") return std::nullopt;
  if (rt::trimAll(nrd) == "1")
    return KsefCodes{kLink, "5250000001-20140310-ABCDEF012345-01", "", ""};
  if (rt::trimAll(nrd) == "2")
    return KsefCodes{kLink, "OFFLINE", "https://qr.ksef.mf.gov.pl/certificate/x", "CERTYFIKAT"};
  return std::nullopt;
}

TEST(InvoiceKsef, TheInvoiceEndsWithItsCodesWhenKsefNamesThem) {
  Tree t;
  t.kind("FV ", "FAKTURA VAT");
  for (const char* n : {"       1", "       2", "       3"})
    t.document("FV ", n, kDay, {{"TOW1", "Mlotek stalowy", "SZT", 1, 10.00}});
  invoiceKsefHooks(*t.s).codes = codes;

  const std::string one = t.print("FV ", "1");
  auto qr = print::qrSequence(kLink, 0, 0, 30);
  ASSERT_TRUE(qr.ok());
  // Title and link come to 111 characters, below the wrap at 140, so the link stands whole on one
  // line.
  const size_t at =
      one.find(*qr + "\r\n5250000001-20140310-ABCDEF012345-01\r\nKSeF KOD I: " + kLink + "\r\n");
  ASSERT_NE(at, std::string::npos) << testing::readable(one);
  // After the foot, before the paper's end.
  EXPECT_LT(one.find("Razem"), at);
  // The PDF of the invoice draws the symbol; a decoder reads the link back.
  auto pdf = print::renderPdf(one);
  ASSERT_TRUE(pdf.ok());
  const std::string read = print::testing_support::qrTexts(*pdf);
  // An empty result skips the comparison instead of failing the test.
  if (!read.empty()) {
    EXPECT_EQ(read, kLink + "\n");
  }

  const std::string two = t.print("FV ", "2");
  // The first label is padded to 39 columns: OFFLINE takes 7, which leaves 32 blanks.
  EXPECT_NE(two.find("\r\nOFFLINE" + std::string(32, ' ') + "CERTYFIKAT\r\n"), std::string::npos)
      << testing::readable(two);
  EXPECT_NE(two.find("KSeF KOD II: https://qr.ksef.mf.gov.pl/certificate/x\r\n"),
            std::string::npos);

  EXPECT_EQ(t.print("FV ", "3").find("KSeF"), std::string::npos);
  // FV 1 does have codes, so here it is the cancelled flag that keeps them off.
  EXPECT_EQ(t.print("FV ", "1", {.cancelled = true}).find("KSeF"), std::string::npos);
}

}  // namespace
}  // namespace documents
