// The two wire formats of the fiscal printers as pure builders and a
// parser, apart from any port. ESC P frames: ESC "P", the body, a
// two-digit XOR checksum, ESC "\". POSNET frames: STX, a command word,
// TAB-separated named parameters, TAB "#", a CRC-16 in four digits, ETX.
// The builders take texts already cleaned (frame_text.h); the parser is
// what the simulator and the tests read a byte stream with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal {

inline constexpr char kEsc = 0x1B, kStx = 0x02, kEtx = 0x03, kTab = 0x09, kCr = 0x0D, kFf = 0x0C;

// XOR of 0xFF and every byte of the body, as two upper-case hex digits.
std::string escChecksum(std::string_view body);
// ESC "P" body checksum ESC "\".
std::string escFrame(std::string_view body);
// The four frames sent without a checksum (status query, drawer, display).
std::string escFrameBare(std::string_view body);

// CRC-16, polynomial 0x1021, initial 0, no reflection, no final XOR.
uint16_t crc16(std::string_view bytes);
// STX word {TAB param} TAB "#" CRC ETX; the CRC covers word to the last TAB.
std::string posnetFrame(std::string_view word, const std::vector<std::string>& params = {});

// One frame read from a byte stream.
struct Frame {
  enum class Kind { kEscP, kPosnet } kind = Kind::kEscP;
  std::string body;                 // ESC P: between "P" and the checksum (or ESC when bare)
  bool checked = true;              // it carried a checksum
  bool valid = true;                // the checksum or CRC matched
  std::string word;                 // POSNET: the command word
  std::vector<std::string> params;  // POSNET: "naMLEKO", ...
  std::string raw;                  // the frame's bytes as they came
};

// Splits a stream into frames: bytes outside a frame are skipped, a frame
// cut short waits for the rest. The ESC P command code is the first "$"
// or "#" with the letter after it; a frame whose last two bytes before
// ESC "\" are hex digits is taken as checked when its command expects it
// (every command but "#n" and "$d").
class FrameReader {
 public:
  std::vector<Frame> feed(std::string_view bytes);
  // Bytes skipped outside any frame (noise on the line).
  size_t skipped() const { return skipped_; }

 private:
  std::string buf_;
  size_t skipped_ = 0;
};

// The ESC P command of a body: "$h", "#r" ...; "" when none.
std::string escCommand(std::string_view body);

// Bodies of the ESC P frames (without ESC "P" and the checksum).
namespace esc {
std::string header(const std::vector<std::string>& lines);  // "0;k$h" line CR ...
std::string line(int n, std::string_view name, std::string_view qty, char ptu, double price,
                 double value);
std::string lineDiscount(int n, std::string_view name, std::string_view qty, char ptu, double price,
                         double value, double discount);
inline std::string cancel() { return "0$e"; }
std::string closePlain(std::string_view kasa, std::string_view nr, double paid, double total);
std::string closeCashWithNumber(std::string_view kasa, std::string_view nr, std::string_view rd,
                                std::string_view nrd, double paid, double total);
inline std::string errorMode(int m) { return std::to_string(m) + "#e"; }
inline std::string status() { return "0#n"; }
inline std::string dailyReport() { return "0#r"; }
// Dates as "dd.mm.yyyy".
std::string periodicReport(std::string_view from, std::string_view to);
std::string shiftReport();
std::string cashIn(double amount);
std::string cashOut(double amount);
inline std::string cashState() { return "0#t"; }
// yy;mm;dd;hh;mi;0$c
std::string clock(int yy, int mm, int dd, int hh, int mi);
std::string programHeader(const std::vector<std::string>& five_lines);
inline std::string displaySelect() { return "4$d"; }
inline std::string drawer() { return "1$d"; }
std::string display(int n, std::string_view text);
std::string depositTaken(double amount);
std::string depositReturned(double amount);
// The payment-forms command ("...$x"): the document number, nine CR, the
// total, then the fields of the case.
enum class Payment { kCard, kCardVouchers, kCashVouchers, kOther };
std::string paymentForms(Payment how, std::string_view docno, double total, double paid,
                         double vouchers);
}  // namespace esc

// POSNET parameters ("na" + name ...) in the order the printer wants them.
namespace posnet {
std::string line(std::string_view name, char group, double price, double qty);
std::vector<std::string> close(double total, double paid, bool cash, bool footer_marker);
}  // namespace posnet

}  // namespace fiscal
