/*
 * Checks the print channel: the bytes a printer setting leads to, nested redirection into files,
 * the names accepted and refused, fall-back names and the two dialog helpers. The tests that touch
 * files or dialogs run in a temporary session; they compare what landed on disk, inject write
 * failures through its fault hook, and queue keys before the call that reads them.
 */
#include "documents/print/channel.h"

#include <gtest/gtest.h>

#include "documents/print/print_testing.h"
#include "documents/print/view.h"
#include "rt/text/codepage.h"
#include "shell/base/shell_testing.h"
#include "shell/base/vars.h"

namespace print {
namespace {

namespace ts = testing_support;

TEST(PrinterKinds, SettingNamesTheKindAndItsSequences) {
  struct Case {
    const char* setting;
    PrinterKind kind;
    std::string body, bold;
  } cases[] = {
      {"PACKARD", PrinterKind::kPage,
       "\x1B&l0O\x1B(17U\x1B(s0P\x1B(s20H\x1B(s10V\x1B(s0S\x1B(s0B\x1B(s4101T\x1B(s2Q",
       "\x1B&l0O\x1B(17U\x1B(s0P\x1B(s12H\x1B(s12V\x1B(s0S\x1B(s4B\x1B(s4101T\x1B(s2Q"},
      {"PACKARDL LASER", PrinterKind::kPageFeed,
       "\x1B&l0O\x1B(17U\x1B(s0P\x1B(s20H\x1B(s10V\x1B(s0S\x1B(s0B\x1B(s4101T\x1B(s2Q",
       "\x1B&l0O\x1B(17U\x1B(s0P\x1B(s12H\x1B(s12V\x1B(s0S\x1B(s4B\x1B(s4101T\x1B(s2Q"},
      {"EPSON", PrinterKind::kNeedle,
       std::string("\x1B"
                   "3 \x1B!\x05"),
       "\x1B!\x99"},
      {"CITIZEN2", PrinterKind::kReceipt,
       std::string("\x1B"
                   "3 \x1B!\x05"),
       "\x1B!\x99"},
      {"FISKAL COM2", PrinterKind::kFiscal,
       std::string("\x1B"
                   "3 \x1B!\x05"),
       "\x1B!\x99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(printerKind(c.setting), c.kind);
    EXPECT_EQ(sequence(c.kind, Role::kBody), c.body);
    EXPECT_EQ(sequence(c.kind, Role::kBold), c.bold);
  }
  EXPECT_EQ(sequence(PrinterKind::kNeedle, Role::kTitle), "\x1B!!");
  EXPECT_EQ(sequence(PrinterKind::kNeedle, Role::kNormal), std::string("\x1B!\x01"));
  EXPECT_EQ(
      sequence(PrinterKind::kPage, Role::kTitle).find("\x1B(s6H\x1B(s14V") != std::string::npos,
      true);
  // The literal is split after \x1B because a hex escape swallows the hex digits that follow it,
  // and the 3 would become part of the number. The defaults 28 and 1 come out as 0x1C and 0x01.
  EXPECT_EQ(DRUK(), std::string("\x1B"
                                "3\x1C\x1B!\x01"));
  EXPECT_EQ(DRUK(24, 5), std::string("\x1B"
                                     "3\x18\x1B!\x05"));
}

// What a print routine writes is the file, byte for byte.
TEST(PrintOutput, RedirectedIntoTheFileAsWritten) {
  shell::testing::TempSession t;
  // Backspace overstrikes, converted Polish letters, an escape sequence and a form feed: bytes
  // that a text-minded writer might alter.
  const std::string bytes = "Sposo\x08'b zapl\x08/aty:  " + rt::pl("Żółć") + "\x1B(s4B\f";
  ASSERT_TRUE(INITDRUK(*t.s, "rob\\wydruk01.prn").ok());
  out(*t.s).write(bytes);
  out(*t.s).line("koniec");
  // A nested redirection comes back to the outer file.
  ASSERT_TRUE(INITDRUK(*t.s, "rob\\zebra01.prn").ok());
  out(*t.s).line("etykieta");
  EXPECT_TRUE(CLOSEDRUK(*t.s).ok());
  out(*t.s).write("!");
  EXPECT_TRUE(CLOSEDRUK(*t.s).ok());
  EXPECT_FALSE(redirected(*t.s));
  out(*t.s).line("nigdzie");  // no redirection: dropped
  // The "!" written after the inner CLOSEDRUK lands behind "koniec", and "nigdzie" is in neither
  // file.
  EXPECT_EQ(ts::readAll(t.dir / "rob/wydruk01.prn"), bytes + "koniec\r\n!");
  EXPECT_EQ(ts::readAll(t.dir / "rob/zebra01.prn"), "etykieta\r\n");
}

TEST(PrintOutput, AFailedWriteIsReportedAtTheEnd) {
  shell::testing::TempSession t;
  ASSERT_TRUE(INITDRUK(*t.s, "rob\\wydruk01.prn").ok());
  // Set after INITDRUK has succeeded, so that the write fails and not the opening. line() returns
  // nothing, which leaves CLOSEDRUK to report the error.
  t.fault.on_write = [](const std::string&, int) { return rt::Status::Io("dysk pelny"); };
  out(*t.s).line("wiersz");
  const rt::Status st = CLOSEDRUK(*t.s);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find("dysk pelny"), std::string::npos);
}

TEST(PrintNames, OnlyPlainRelativeNames) {
  for (const char* ok : {"rob\\wydruk01.prn", "C:\\VAT_ROB\\x.txt", "druk.prn", "PDF\\FV_1.pdf"})
    EXPECT_TRUE(checkPrintName(ok).ok()) << ok;
  // In order: an empty name, a leading "..", a ".." further in, a leading slash, a leading
  // backslash, a blank, a semicolon, an empty part between two backslashes, and a digit as the
  // drive.
  for (const char* bad : {"", "..\\etc\\passwd", "rob\\..\\..\\x", "/etc/passwd", "\\x.prn",
                          "rob\\a b.prn", "a;rm -rf.prn", "rob\\\\x.prn", "1:\\x"})
    EXPECT_FALSE(checkPrintName(bad).ok()) << bad;
  shell::testing::TempSession t;
  // INITDRUK applies the name check itself, so a routine need not call it first.
  EXPECT_FALSE(INITDRUK(*t.s, "..\\x.prn").ok());
}

TEST(PrintNames, FallBackNamesKeepTheStation) {
  shell::testing::TempSession t;
  t.s->vars().set(shell::STACJA, rt::Value(7));
  // The name already ends in the station's 07, so just "_51" is added; "raport" below lacks the
  // number and gets it before the suffix.
  EXPECT_EQ(fallbackName(*t.s, "rob\\wydruk07.prn", 51), "rob\\wydruk07_51.prn");
  EXPECT_EQ(fallbackName(*t.s, "rob\\raport.prn", 99), "rob\\raport07_99.prn");
  // A print file that cannot be erased (here a directory) gives way to the
  // first fall-back name that can be used.
  t.write("rob/wydruk07.prn/zajety", "");
  t.write("rob/wydruk07_51.prn/zajety", "");
  t.write("rob/wydruk07_52.prn", "stary");
  // The wanted name and _51 are both folders with a file inside. _52 is a plain old file that can
  // be erased, and it must be gone afterwards.
  EXPECT_EQ(printTarget(*t.s, "rob\\wydruk07.prn"), "rob\\wydruk07_52.prn");
  EXPECT_FALSE(t.exists("rob/wydruk07_52.prn"));
}

TEST(Dialogs, MarginAndPort) {
  shell::testing::TempSession t;
  t.term.pushKeys({'1', '2', rt::term::K_ENTER});
  EXPECT_EQ(MARGINES(*t.s), std::string(12, ' '));
  // The 5 typed before Esc must not count.
  t.term.pushKeys({'5', rt::term::K_ESC});
  EXPECT_EQ(MARGINES(*t.s), "");
  t.s->vars().set(shell::M_LPT, rt::Value("LPT2"));
  EXPECT_EQ(MOJSET_LPT(*t.s), "LPT1");  // without the marker
  // The marker is a file in the session's folder, and its mere presence switches the answer, even
  // when empty.
  t.write("LPT.TXT", "");
  EXPECT_EQ(MOJSET_LPT(*t.s), "LPT2");
}

}  // namespace
}  // namespace print
