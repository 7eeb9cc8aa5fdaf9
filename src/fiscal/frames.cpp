/*
 * Builds the byte strings of both printer protocols and reads such bytes back into frames. The esc
 * builders return a bare body that still has to go through escFrame or escFrameBare, while the
 * posnet builders return finished frames. The reader recomputes each checksum with the same
 * functions the builders use, so a change to the framing must be made on both sides. Only the
 * reader keeps state: the unread tail of the stream and a count of skipped bytes.
 */
#include "fiscal/frames.h"

#include <array>
#include <cstdio>

#include "fiscal/frame_text.h"
#include "rt/core/xtext.h"

namespace fiscal {

namespace {

// The width is a minimum filled with zeros, so 0x0A in two digits gives "0A"; the reader compares
// these digits as text and counts on the fixed length.
std::string hex(unsigned v, int digits) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// Capitals only, to match hex(); a checksum in small letters is therefore not taken as one.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The printer's own CRC table: the standard one of polynomial 0x1021.
constexpr std::array<uint16_t, 256> kCrcTable = [] {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    // Each step shifts one bit out at the top and, if it was set, folds in the polynomial. Entry 1
    // starts as 0x0100, reaches 0x8000 after seven shifts and ends as 0x1021.
    for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>(c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1);
    t[i] = c;
  }
  return t;
}();

// The frames sent without a checksum: the status query, the drawer, the
// display select and the display text.
bool bareBody(std::string_view body) {
  if (body == "0#n" || body == "1$d" || body == "4$d") return true;
  const size_t d = body.find("$d");
  // The form feed straight after "$d" tells display text from the deposit commands, which also use
  // "$d" but go on with an amount and carry a checksum.
  return d != std::string_view::npos && d + 2 < body.size() && body[d + 2] == kFf;
}

}  // namespace

std::string escChecksum(std::string_view body) {
  unsigned cs = 0xFF;
  // For "0#r" the steps are FF ^ 30 = CF, ^ 23 = EC, ^ 72 = 9E, so the frame ends in "9E" before
  // its closing ESC.
  for (unsigned char c : body) cs ^= c;
  return hex(cs, 2);
}

std::string escFrame(std::string_view body) {
  // The checksum covers the body alone, not the ESC "P" before it. A body must hold no ESC "\",
  // because the reader ends the frame at the first one.
  return std::string("\x1bP") + std::string(body) + escChecksum(body) + "\x1b\\";
}

std::string escFrameBare(std::string_view body) {
  return std::string("\x1bP") + std::string(body) + "\x1b\\";
}

// Takes a whole byte per step: the high byte of the running CRC, XORed with the input, picks the
// table entry, and the low byte moves up.
uint16_t crc16(std::string_view bytes) {
  uint16_t crc = 0;
  for (unsigned char c : bytes)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ c) & 0xFF]);
  return crc;
}

std::string posnetFrame(std::string_view word, const std::vector<std::string>& params) {
  std::string covered(word);
  for (const std::string& p : params) covered += kTab + p;
  // The last TAB is there even without parameters and counts in the CRC, while the "#" after it
  // does not.
  covered += kTab;
  return kStx + covered + "#" + hex(crc16(covered), 4) + kEtx;
}

std::string escCommand(std::string_view body) {
  // Only digits and ";" may stand before the command, so "1;0;0$e1 7" gives "$e" and a "$" later
  // in a name is never reached. Stopping one short ensures that a character follows the sign.
  for (size_t i = 0; i + 1 < body.size(); ++i) {
    const char c = body[i];
    if (c == '$' || c == '#') return std::string(body.substr(i, 2));
    if (!(c == ';' || (c >= '0' && c <= '9'))) return "";
  }
  return "";
}

std::vector<Frame> FrameReader::feed(std::string_view bytes) {
  buf_.append(bytes);
  std::vector<Frame> out;
  size_t pos = 0;
  while (pos < buf_.size()) {
    const char c = buf_[pos];
    if (c == kEsc) {
      // A lone ESC at the end may be the first half of an opening, so it stays in the buffer for
      // the next call.
      if (pos + 1 >= buf_.size()) break;
      if (buf_[pos + 1] != 'P') {
        // Only the ESC is skipped, since the byte after it may itself open a frame.
        ++pos, ++skipped_;
        continue;
      }
      const size_t end = buf_.find("\x1b\\", pos + 2);
      if (end == std::string::npos) break;
      Frame f;
      f.kind = Frame::Kind::kEscP;
      f.raw = buf_.substr(pos, end + 2 - pos);
      std::string inner = buf_.substr(pos + 2, end - pos - 2);
      // Asked before the hex test, because display text such as "SUMA 24.60" ends in two hex
      // digits that would pass for a checksum.
      if (bareBody(inner)) {
        f.checked = false;
        f.body = inner;
      } else if (inner.size() >= 2 && isHex(inner[inner.size() - 2]) && isHex(inner.back())) {
        f.body = inner.substr(0, inner.size() - 2);
        f.valid = escChecksum(f.body) == inner.substr(inner.size() - 2);
      } else {
        // A command that needs a checksum but has none is still reported, whole and marked
        // invalid.
        f.body = inner;
        f.valid = false;
      }
      out.push_back(std::move(f));
      pos = end + 2;
      continue;
    }
    if (c == kStx) {
      const size_t end = buf_.find(kEtx, pos + 1);
      if (end == std::string::npos) break;
      Frame f;
      f.kind = Frame::Kind::kPosnet;
      f.raw = buf_.substr(pos, end + 1 - pos);
      const std::string inner = buf_.substr(pos + 1, end - pos - 1);
      // The last TAB "#" is searched for, as a parameter may itself begin with "#". Exactly four
      // digits must follow, hence the length of hash + 6.
      const size_t hash = inner.rfind("\t#");
      if (hash == std::string::npos || inner.size() != hash + 6) {
        f.valid = false;
        f.body = inner;
      } else {
        const std::string covered = inner.substr(0, hash + 1);
        f.body = covered;
        f.valid = hex(crc16(covered), 4) == inner.substr(hash + 2);
        size_t at = 0;
        bool first = true;
        // The covered part ends in the TAB at position hash, so each search finds one. Word and
        // parameters are filled in even when the CRC is wrong, so check valid first.
        while (at < hash) {
          size_t tab = covered.find(kTab, at);
          std::string part = covered.substr(at, tab - at);
          if (first)
            f.word = part;
          else
            f.params.push_back(part);
          first = false;
          at = tab + 1;
        }
      }
      out.push_back(std::move(f));
      pos = end + 1;
      continue;
    }
    ++pos, ++skipped_;
  }
  // Drops what was consumed and keeps an unfinished frame, which the next call scans again from
  // its opening byte; skipped bytes are thus counted once.
  buf_.erase(0, pos);
  return out;
}

namespace esc {

std::string header(const std::vector<std::string>& lines) {
  std::string b = "0;" + std::to_string(lines.size()) + "$h";
  for (const std::string& l : lines) b += l + kCr;
  return b;
}

std::string line(int n, std::string_view name, std::string_view qty, char ptu, double price,
                 double value) {
  return std::to_string(n) + "$l" + std::string(name) + kCr + std::string(qty) + kCr + ptu + "/" +
         money10(price) + "/" + moneyTrim(value) + "/";
}

std::string lineDiscount(int n, std::string_view name, std::string_view qty, char ptu, double price,
                         double value, double discount) {
  // The second parameter, 1, goes with the extra discount field at the end.
  return std::to_string(n) + ";1$l" + std::string(name) + kCr + std::string(qty) + kCr + ptu + "/" +
         money10(price) + "/" + moneyTrim(value) + "/" + moneyTrim(discount) + "/";
}

std::string closePlain(std::string_view kasa, std::string_view nr, double paid, double total) {
  return "1;0;0$e" + std::string(kasa) + " " + std::string(nr) + kCr + money10(paid) + "/" +
         money10(total) + "/";
}

std::string closeCashWithNumber(std::string_view kasa, std::string_view nr, std::string_view rd,
                                std::string_view nrd, double paid, double total) {
  // Trimming the inner sides joins padded values with one blank: "SD " and "      12" become "SD
  // 12".
  return "1;0;1;0$e" + std::string(kasa) + std::string(nr) + kCr + rt::trimRight(rd) + " " +
         rt::trimLeft(nrd) + kCr + money10(paid) + "/" + money10(total) + "/";
}

std::string periodicReport(std::string_view from, std::string_view to) {
  auto part = [](std::string_view d) {
    // Cuts by position, so "17.03.2024" becomes "24;03;17"; a text shorter than eight characters
    // makes substr throw.
    return std::string(d.substr(8, 2)) + ";" + std::string(d.substr(3, 2)) + ";" +
           std::string(d.substr(0, 2));
  };
  return part(from) + ";" + part(to) + "#o";
}

std::string shiftReport() { return std::string("0#kZmiana I") + kCr + "Kasjer nr 1" + kCr; }
std::string cashIn(double amount) { return "0#i" + moneyTransform(amount) + "/"; }
std::string cashOut(double amount) { return "0#d" + moneyTransform(amount) + "/"; }

std::string clock(int yy, int mm, int dd, int hh, int mi) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d;%02d;%02d;%02d;%02d;0$c", yy % 100, mm, dd, hh, mi);
  return buf;
}

std::string programHeader(const std::vector<std::string>& five_lines) {
  std::string b = "0$f";
  for (const std::string& l : five_lines) b += rt::trimRight(l) + kCr;
  // This 0xFF closes the header text; frameText drops that byte from the lines, so a cleaned line
  // cannot contain it.
  return b + '\xFF';
}

std::string display(int n, std::string_view text) {
  // The form feed is also what lets bareBody recognise this body as one sent without a checksum.
  return std::to_string(n) + "$d" + kFf + rt::trimRight(text);
}

std::string depositTaken(double amount) { return "6$d" + moneyTransform(amount) + "/"; }
std::string depositReturned(double amount) {
  // The sign is dropped, so -0.5 and 0.5 both give "10$d0.50/".
  return "10$d" + moneyTransform(amount < 0 ? -amount : amount) + "/";
}

std::string paymentForms(Payment how, std::string_view docno, double total, double paid,
                         double vouchers) {
  std::string params, fields;
  const std::string t = money10(total) + "/";
  switch (how) {
    case Payment::kCard:
      params = "0;0;0;0;0;1;0;0;0;0;0$x";
      fields = "0/0/" + t + "0/0/0/0/0/";
      break;
    case Payment::kCardVouchers:
      // The card carries what the vouchers leave: a total of 24.60 with 10.00 in vouchers gives
      // 14.60 and 10.00.
      params = "0;0;0;0;0;1;0;1;0;0;0$x";
      fields = "0/0/" + money10(total - vouchers) + "/0/" + money10(vouchers) + "/0/0/0/";
      break;
    case Payment::kCashVouchers:
      params = "0;0;0;0;1;0;0;1;0;0;0$x";
      fields = "0/" + money10(paid - vouchers) + "/0/0/" + money10(vouchers) + "/0/0/" +
               money10(paid - (total - vouchers)) + "/";
      break;
    case Payment::kOther:
      params = "0;0;0;0;0;0;1;0;0;0;0$x";
      fields = "0/0/" + t + "0/0/0/0/0/";
      break;
  }
  return params + std::string(docno) + std::string(9, kCr) + t + fields;
}

}  // namespace esc

namespace posnet {

std::string line(std::string_view name, char group, double price, double qty) {
  // The letter is joined to a std::string because adding a char to a literal would only move the
  // pointer.
  return posnetFrame("trline", {"na" + std::string(name), std::string("vt") + group,
                                "pr" + grosze(price), "il" + posnetQuantity(qty)});
}

std::vector<std::string> close(double total, double paid, bool cash, bool footer_marker) {
  std::vector<std::string> frames;
  std::vector<std::string> end{"to" + grosze(total)};
  // Payment without cash ignores paid and settles exactly the total.
  if (!cash) {
    frames.push_back(posnetFrame("trpayment", {"ty2", "wa" + grosze(total), "re0"}));
    end.push_back("fp" + grosze(total));
  } else if (paid != total) {
    // For a total of 24.60 and 30.00 paid, one payment of 3000 goes out with re0 and the change of
    // 540 with re1; the closing frame then repeats 540 and 3000.
    frames.push_back(posnetFrame("trpayment", {"ty0", "wa" + grosze(paid), "re0"}));
    frames.push_back(posnetFrame("trpayment", {"ty0", "wa" + grosze(paid - total), "re1"}));
    end.push_back("re" + grosze(paid - total));
    end.push_back("fp" + grosze(paid));
  } else {
    frames.push_back(posnetFrame("trpayment", {"ty0", "wa" + grosze(total), "re0"}));
    end.push_back("fp" + grosze(total));
  }
  if (footer_marker) end.push_back("feN");
  // The closing frame comes last, after the payments it sums up.
  frames.push_back(posnetFrame("trend", end));
  return frames;
}

}  // namespace posnet

}  // namespace fiscal
