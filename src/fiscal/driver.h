// The fiscal printer as the rest of the program sees it: which printer the
// station has (the tests on its name J_DF_NAZWA), its port (RS_INIT), the
// frames sent (SEND_STRING, with the frame log of "DF_ERROR.TXT"), the
// error mode, cancel and status query (BLEDY, ANULUJ, DF_ENQ), the PTU
// letters (FUN_PTU) and the drawer and customer display (WYSWIETL).
//
// The printer says little: one status byte after the query. Its two bits
// that matter are "in fiscal mode" and "last command accepted"; a status
// byte is believed only when it is the one byte the printer sends (the
// three top bits 011), so that noise on the line never reads as accepted.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/session.h"

namespace fiscal {

// The tests on the printer's name, J_DF_NAZWA in upper case.
struct PrinterName {
  explicit PrinterName(std::string_view j_df_nazwa);
  std::string name;
  bool posnet() const;             // contains "POSNET": every command in POSNET
  bool orhmet() const;             // equals "ORHMET": the menu shows nothing
  bool fp() const;                 // begins "FP": menu items 2, 3, 6, 7 do nothing
  bool pason() const;              // contains "PASON" (and does not begin "OR")
  bool shortNames() const;         // contains "W"
  bool noPauses() const;           // contains "Q"
  bool reopenEachReceipt() const;  // the 7th character is blank
};
PrinterName printerName(shell::Session& s);

// The port of the printer: PORT10_ADDR when it is a slot number, else DF_COM.
int printerPort(shell::Session& s);
// DF_COM from M_DRUKARKA: its 4th character 1-4, else 1; "COM1".."COM4"
// inside it wins.
int portFromSetting(std::string_view m_drukarka);

// RS_INIT([x]): (re)opens the printer's port at 9600 8N1; with `recompute`
// DF_COM is first derived from M_DRUKARKA. A step that fails says which
// ("2. Wlacz fiskalna COM INIT") and the result is false, so that no one
// sends into a port that is not there.
bool RS_INIT(shell::Session& s, bool recompute = false);

// Sends frame bytes to the printer's port (and to the frame log when it
// is on). False when the port took them not; the failure is remembered
// for the receipt under way (sendFailed).
bool SEND_STRING(shell::Session& s, std::string_view bytes);
// An ESC P frame with its checksum, or bare.
bool sendEsc(shell::Session& s, std::string_view body);
bool sendEscBare(shell::Session& s, std::string_view body);
bool sendPosnet(shell::Session& s, std::string_view word, const std::vector<std::string>& params);

// BLEDY(m): error mode m (0, 1, 2). ANULUJ(): cancel the receipt.
void BLEDY(shell::Session& s, int m);
void ANULUJ(shell::Session& s);

struct PrinterStatus {
  bool answered = false;  // some byte came back
  bool valid = false;     // exactly one status byte
  unsigned char byte = 0;
  bool fiscal() const { return valid && (byte & 8); }
  bool accepted() const { return valid && (byte & 4); }
  // The eight digits "0"/"1", most significant first; "00000000" for no
  // valid answer.
  std::string bits() const;
};
// The status query: sends ESC "P0#n" ESC "\", waits up to a second for the
// answer; what came before the question is dropped first.
PrinterStatus queryStatus(shell::Session& s);
// DF_ENQ(): the status as its eight digits.
std::string DF_ENQ(shell::Session& s);

// FUN_PTU([rate]): the PTU letter (ESC P) or tax group digit (POSNET) of a
// VAT rate code; the order A, C, B, D, E, F, then Z for J_PTUZ or "NP";
// no match gives A / 0.
char FUN_PTU(shell::Session& s, std::string_view rate);

// WYSWIETL(n [, text]): n = 1 opens the drawer, other n show text on the
// customer display (empty clears it). Nothing without a printer on a COM
// port, or on a "PASON" printer.
void WYSWIETL(shell::Session& s, int n, std::string_view text = {});

// Bells (four for a cancel, four tones after a receipt).
void bells(shell::Session& s, int n);

// The frame log of "DF_ERROR.TXT" for the receipt under way: every frame
// sent is also written, followed by CR LF, to `path` (made safe: only
// letters, digits, "_" and "-" kept in the name). Off with an empty path.
void startFrameLog(shell::Session& s, const std::string& path);
void stopFrameLog(shell::Session& s);
// Whether a send failed since the last clearSendFailed.
bool sendFailed(shell::Session& s);
void clearSendFailed(shell::Session& s);

// A file name part with only its letters, digits, "_" and "-" (the others
// dropped), so that no document number can lead out of the folder.
std::string safeFileName(std::string_view name);

}  // namespace fiscal
