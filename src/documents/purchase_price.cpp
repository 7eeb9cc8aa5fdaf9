#include "documents/purchase_price.h"

#include "shell/base/globals.h"

namespace documents {

double averagePurchasePrice(const AverageInput& in) {
  const double s = in.s, q = in.q, after = in.s + in.q;
  if (q > 0) {
    if (s >= 0) {
      if (in.x_kind) return (s * in.c0 + q * in.line_cena0) / after;
      if (in.bo_correction) return in.line_cena0;
      return (s * in.c0 + q * in.p * in.k) / after;
    }
    if (after >= 0) {
      if (in.x_kind) return in.line_cena0;
      if (in.foreign) return shell::NEWROUND(in.p * in.k, 4);
      if (in.bo_correction) return in.line_cena0;
      return in.p;
    }
    if (in.bo_correction) return in.line_cena0;
    return in.zle_uzgo ? in.p : in.c0;
  }
  if (after == 0) {
    if (in.x_kind) return in.c0;
    if (in.foreign) return shell::NEWROUND(in.p * in.k, 2);
    return in.p;
  }
  return in.c0;
}

}  // namespace documents
