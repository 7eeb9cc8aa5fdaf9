#include "documents/invoice_ksef.h"

#include "documents/print/channel.h"
#include "documents/print/image.h"
#include "rt/core/xtext.h"
#include "shell/base/vars.h"

namespace documents {

namespace {

// 30 mm is what a phone reads at arm's length and the documentation's
// examples use; KOD II stands 50 mm to the right.
constexpr double kSize = 30, kSecond = 50;
// A link in words wraps here, within the body's 149 columns.
constexpr size_t kWrap = 140;

void words(PrintContext& c, const std::string& title, const std::string& link) {
  std::string rest = title + link;
  while (!rest.empty()) {
    emit(c, rest.substr(0, kWrap));
    rest.erase(0, std::min(rest.size(), kWrap));
  }
}

}  // namespace

void printKsefCodes(PrintContext& c) {
  Session& s = *c.s;
  const auto& hook = invoiceKsefHooks(s).codes;
  if (c.request.cancelled || !hook) return;
  const auto codes = hook(s, rt::trimAll(s.vars()[shell::HH]), c.doc.rd, c.doc.nrd);
  if (codes && !codes->kod1.empty()) printCodes(c, *codes);
}

void printCodes(PrintContext& c, const KsefCodes& codes) {
  Session& s = *c.s;
  auto one = print::qrSequence(codes.kod1, 0, 0, kSize);
  if (!one.ok()) return;
  std::string pictures = *one;
  if (!codes.kod2.empty())
    if (auto two = print::qrSequence(codes.kod2, kSecond, 0, kSize); two.ok()) pictures += *two;
  emit(c, "");
  print::out(s).write(print::sequence(s, print::Role::kBody));
  emit(c, pictures);
  std::string labels = codes.label1;
  // Under the second symbol: 50 mm at the body's 20 characters an inch.
  if (!codes.kod2.empty()) labels = rt::padRight(labels, 39) + codes.label2;
  emit(c, labels);
  words(c, "KSeF KOD I: ", codes.kod1);
  if (!codes.kod2.empty()) words(c, "KSeF KOD II: ", codes.kod2);
}

}  // namespace documents
