/*
 * Runs the report viewer and the print calls on a scripted terminal and compares the resulting
 * screens and files. Each test first queues keys and actions, then makes the call, which works
 * through that queue; an action between two keys captures the screen at that point. So whatever
 * the call is to read must be queued before it, and a viewer run usually ends with Esc. Printers
 * and the mail program are plain files and a script in the session's temporary directory.
 */
#include "documents/print/viewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "documents/print/channel.h"
#include "documents/print/print_testing.h"
#include "documents/print/services.h"
#include "documents/print/template.h"
#include "documents/print/view.h"
#include "rt/table/dbf.h"
#include "rt/table/workarea.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/shell_testing.h"
#include "shell/base/vars.h"

namespace print {
namespace {

namespace k = rt::term;
namespace ts = testing_support;

// Line i (1-based) of a wide report: a PCL sequence the viewer hides, the
// line's number, and marks at visible columns 100, 400 and 750.
std::string wideLine(int i) {
  // Adding 1000 and dropping the first digit pads the number to three digits: 7 gives 1007, then
  // L007. This holds up to 999. Each resize fills to an exact length, so the mark after it starts
  // at that zero-based column.
  std::string v = "L" + std::to_string(1000 + i).substr(1);
  v.resize(100, '.');
  v += "C100";
  v.resize(400, '-');
  v += "C400";
  v.resize(750, '=');
  v += "C750";
  return "\x1B(s4B" + v + "\x1B(s0B\r\n";
}

// A session with a record of row 0 after each key sent through key(), so shots[i] belongs to its
// i-th call. The queued action keeps the address of this object, which must therefore stay in
// place until the viewer call has returned.
struct Viewed {
  shell::testing::TempSession t;
  std::vector<std::string> shots;
  void key(int code) {
    t.term.pushKey(code);
    t.term.pushAction([this] { shots.push_back(t.term.rowText(0)); });
  }
};

TEST(Viewer, ScrollsByLinesWindowsAndColumns) {
  Viewed v;
  std::string report;
  for (int i = 1; i <= 100; ++i) report += wideLine(i);
  v.t.write("rob/wydruk01.prn", report);
  std::string first, status;
  v.t.term.pushAction([&] {
    first = v.t.term.rowText(0);
    status = v.t.term.rowText(24);
  });
  struct Step {
    int key;
    std::string row0;  // how row 0 begins after the key
  };
  std::vector<Step> steps = {
      {k::K_DOWN, "L002"},    {k::K_PGDN, "L026"},
      {k::K_UP, "L025"},      {k::K_CTRL_PGDN, "L077"},
      {k::K_PGDN, "L077"},    {k::K_CTRL_PGUP, "L001"},
      {k::K_PGUP, "L001"},    {k::K_RIGHT, "........"},
      {k::K_END, "........"}, {k::K_END, std::string(12, '.') + "C100"},
  };
  // Seven more steps of 40 lead from column 88 to 368. Six of them keep an empty row0, which
  // matches whatever is shown; the last is compared, with 400 - 368 = 32 dashes before the mark.
  for (int i = 0; i < 7; ++i) steps.push_back({k::K_END, ""});  // 128 ... 368
  steps.back().row0 = std::string(32, '-') + "C400";
  // One End from 368 is expected at the limit, 750, where Right has no further effect. Home goes
  // back 40 to 710, Enter to column 0, and Left stays there.
  for (const Step& s : std::vector<Step>{{k::K_END, "C750"},
                                         {k::K_RIGHT, "C750"},
                                         {k::K_HOME, std::string(40, '=') + "C750"},
                                         {k::K_ENTER, "L001"},
                                         {k::K_LEFT, "L001"}})
    steps.push_back(s);
  for (const Step& s : steps) v.key(s.key);
  v.t.term.pushKey(k::K_ESC);
  READTEXT(*v.t.s, "rob\\wydruk01.prn");
  ASSERT_EQ(v.shots.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(v.shots[i].substr(0, steps[i].row0.size()), steps[i].row0) << "step " << i;
  EXPECT_EQ(first.substr(0, 4), "L001") << first;
  EXPECT_EQ(first.find("(s4B"), std::string::npos) << first;
  EXPECT_EQ(status.substr(0, 23), "rob\\wydruk01.prn       ");
  EXPECT_EQ(status.substr(23), "Keys: ^V<> PgUp PgDn     F5-Druk (Alt_F5)     Esc-Wyjscie");
}

TEST(Viewer, ColumnsStopAt750) {
  Viewed v;
  v.t.write("r.prn", wideLine(1));
  // 120 steps of 8 would reach column 960, so the view must have stopped at 750 for the mark to
  // open the row.
  for (int i = 0; i < 120; ++i) v.t.term.pushKey(k::K_RIGHT);
  std::string row;
  v.t.term.pushAction([&] { row = v.t.term.rowText(0); });
  v.t.term.pushKey(k::K_ESC);
  READTEXT(*v.t.s, "r.prn");
  EXPECT_EQ(row.substr(0, 4), "C750") << row;
}

TEST(Viewer, ShowsPolishLettersAndTheOverstrikeAsPrinted) {
  Viewed v;
  // The o, backspace and apostrophe must be shown as one ó. The escape sequence stands directly
  // before the exclamation mark, which must follow the word without a gap.
  v.t.write("r.prn", "Sposo\x08'b " + rt::pl("Żółć") + "\x1B(s20H!\r\n");
  std::string row;
  v.t.term.pushAction([&] { row = v.t.term.rowText(0); });
  v.t.term.pushKey(k::K_ESC);
  READTEXT(*v.t.s, "r.prn");
  // size() counts bytes, as substr does: the twelve characters take 17 in UTF-8, because five of
  // them are two bytes long.
  EXPECT_EQ(row.substr(0, std::string("Sposób Żółć!").size()), "Sposób Żółć!") << row;
}

TEST(Viewer, MissingFileIsSaid) {
  shell::testing::TempSession t;
  std::string screen;
  t.term.pushAction([&] { screen = t.term.screenText(); });
  READTEXT(*t.s, "rob\\nie_ma.prn");
  EXPECT_NE(screen.find("Brak pliku rob\\nie_ma.prn"), std::string::npos) << screen;
  t.term.pushAction([&] { screen = t.term.screenText(); });
  EXPECT_FALSE(VIEW_DRUK(*t.s, "", "rob\\nie_ma.prn"));
  EXPECT_NE(screen.find("Brak pliku rob\\nie_ma.prn"), std::string::npos) << screen;
}

// Alt-F5 prints lines 10 to 20 of a 50-line report: exactly those.
TEST(Viewer, PrintsALineRange) {
  shell::testing::TempSession t;
  const std::string dev = (t.dir / "lp0").string();
  t.write("vat.ini", "[System]\r\nPrinterName=" + dev + "\r\n\r\n");
  std::string report, want;
  for (int i = 1; i <= 50; ++i) {
    const std::string l = "wiersz " + std::to_string(i) + "\r\n";
    report += l;
    if (i >= 10 && i <= 20) want += l;
  }
  t.write("rob/wydruk01.prn", report);
  struct Case {
    std::string from, to, want;
  } cases[] = {{"10", "20", want}, {"7", "7", "wiersz 7\r\n"}};
  for (const Case& c : cases) {
    // Removed so that a run which prints nothing cannot pass on bytes left by the run before.
    std::filesystem::remove(dev);
    t.term.pushKey(k::altF(5));
    t.term.pushText(c.from);
    t.term.pushKey(k::K_ENTER);
    t.term.pushText(c.to);
    t.term.pushKey(k::K_ENTER);
    t.term.pushKey('x');  // the printer is prepared
    t.term.pushKey(k::K_ESC);
    READTEXT(*t.s, "rob\\wydruk01.prn");
    EXPECT_EQ(ts::readAll(dev), c.want) << c.from;
  }
  // F5 prints the whole file.
  std::filesystem::remove(dev);
  t.term.pushKeys({k::K_F5, 'x', k::K_ESC});
  READTEXT(*t.s, "rob\\wydruk01.prn");
  EXPECT_EQ(ts::readAll(dev), report);
  // Ctrl-F5: empty lines first.
  t.term.pushKey(k::ctrlF(5));
  // The device file still holds the F5 print here. Three empty lines and a single report are
  // expected, so the new print must replace the old contents and not follow them.
  t.term.pushText("3");
  t.term.pushKeys({k::K_ENTER, 'x', k::K_ESC});
  READTEXT(*t.s, "rob\\wydruk01.prn");
  EXPECT_EQ(ts::readAll(dev), "\r\n\r\n\r\n" + report);
  EXPECT_FALSE(t.exists("rob/druk01.prn"));
}

TEST(Viewer, AltWCopiesTheFile) {
  shell::testing::TempSession t;
  const std::string report = "Sposo\x08'b zapl\x08/aty:\r\n\f";
  t.write("rob/wydruk01.prn", report);
  // text is typed at the name prompt and keys then close it. The cases are a confirmed name, an
  // empty one, a name abandoned with Esc, and one that leads out of the directory.
  struct Case {
    std::vector<int> keys;
    std::string text, said;
  } cases[] = {
      {{k::K_ENTER}, "kopia.txt", "Skopiowano do kopia.txt"},
      {{k::K_ENTER}, "", "Nie kopiuje (nie podano pliku)"},
      {{k::K_ESC}, "inna.txt", "Nie kopiuje (brak Enter)"},
      {{k::K_ENTER}, "..\\poza.txt", "Niedozwolona nazwa pliku"},
  };
  for (const Case& c : cases) {
    std::string screen;
    t.term.pushKey(k::altKey('w'));
    t.term.pushText(c.text);
    t.term.pushKeys(c.keys);
    t.term.pushAction([&] { screen = t.term.screenText(); });
    t.term.pushWait(5);
    t.term.pushKey(k::K_ESC);
    READTEXT(*t.s, "rob\\wydruk01.prn");
    EXPECT_NE(screen.find(c.said), std::string::npos) << c.text << "\n" << screen;
  }
  // The copy is the raw report: backspaces and the form feed are kept, although the viewer shows
  // overstruck letters combined.
  EXPECT_EQ(ts::readAll(t.dir / "kopia.txt"), report);
  EXPECT_FALSE(t.exists("inna.txt"));
  EXPECT_FALSE(std::filesystem::exists(t.dir.parent_path() / "poza.txt"));
}

TEST(Viewer, AltBExportsOnlyIntoTheExportFolder) {
  shell::testing::TempSession t;
  t.write("rob/wydruk01.prn", "x\r\n");
  std::string screen;
  // One viewer run with Alt-B. screen is cleared first so that an old message cannot satisfy a
  // later check. An empty name types nothing, for the run without an open table, where letters
  // would reach the viewer as keys.
  auto altB = [&](const std::string& name) {
    screen.clear();
    t.term.pushKey(k::altKey('b'));
    if (!name.empty()) {
      t.term.pushText(name);
      t.term.pushKey(k::K_ENTER);
    }
    t.term.pushAction([&] { screen = t.term.screenText(); });
    t.term.pushWait(5);
    t.term.pushKey(k::K_ESC);
    READTEXT(*t.s, "rob\\wydruk01.prn");
  };
  altB("");
  EXPECT_NE(screen.find("Brak bazy"), std::string::npos) << screen;

  const std::string src = (t.dir / "zrodlo.dbf").string();
  ASSERT_TRUE(rt::table::DbfFile::create(t.s->fs(), src, {{"NAZWA", rt::Type::kChar, 10, 0}}).ok());
  ASSERT_TRUE(t.s->areas().use(src, "", rt::table::Share::kExclusive).ok());
  rt::table::WorkArea& a = t.s->areas().current();
  for (const char* n : {"jeden", "dwa", "trzy"}) {
    ASSERT_TRUE(a.appendBlank().ok());
    ASSERT_TRUE(a.put("NAZWA", rt::Value(n)).ok());
    ASSERT_TRUE(a.commit().ok());
  }
  // Record 2 of the three is marked deleted, so the export is expected to hold only the other two.
  ASSERT_TRUE(a.goTo(2).ok());
  ASSERT_TRUE(a.deleteRecord().ok());
  ASSERT_TRUE(a.commit().ok());

  altB("WYNIK");
  EXPECT_NE(screen.find("Skopiowano do EXPORT\\WYNIK.dbf"), std::string::npos) << screen;
  rt::table::WorkArea out;
  ASSERT_TRUE(out.open((t.dir / "export/wynik.dbf").string()).ok());
  EXPECT_EQ(out.lastRec(), 2u);

  struct Refused {
    std::string name, said;
  } refused[] = {
      {"WYNIK", "juz istnieje"}, {"AS", "to tabela programu"}, {"ZO", "to tabela programu"}};
  for (const Refused& r : refused) {
    altB(r.name);
    EXPECT_NE(screen.find(r.said), std::string::npos) << r.name << "\n" << screen;
  }
  EXPECT_FALSE(t.exists("export/as.dbf"));
}

TEST(Viewer, AltPMakesThePdfAndLeaves) {
  shell::testing::TempSession t;
  t.write("rob/wydruk01.prn", "Z\x08.ona\r\n");
  t.term.pushKey(k::altKey('p'));
  // No Esc is queued behind Alt-P, so a viewer still open would ask for input beyond the end of
  // the script, which exhausted() reports.
  t.term.pushWait(5);
  READTEXT(*t.s, "rob\\wydruk01.prn");
  EXPECT_FALSE(t.term.exhausted());  // Alt-P left the viewer
  const std::string pdf = ts::readAll(t.dir / "pdf/wydruk01.pdf");
  ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(ts::pdfText(pdf).find("Żona"), std::string::npos);
  EXPECT_FALSE(t.exists("pdf01.txt"));
}

// Alt-E hands the PDF to the mail program as separate arguments.
TEST(Viewer, AltEMailsThePdfByArgumentVector) {
  shell::testing::TempSession t;
  t.write("rob/wydruk01.prn", "faktura\r\n");
  const std::filesystem::path script = t.dir / "mailer.sh";
  const std::filesystem::path log = t.dir / "args.txt";
  // The script writes each argument in brackets on its own line, so a value split at a space would
  // show as two lines. It also copies its third argument, the {file} place of the MailProgram
  // line, to sent.pdf.
  ts::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + log.string() +
                            "'\ncp \"$3\" '" + (t.dir / "sent.pdf").string() + "'\n");
  chmod(script.c_str(), 0755);
  t.write("vat.ini",
          "[System]\r\nMailProgram=" + script.string() + " {to} {subject} {file} {text}\r\n\r\n");
  t.s->vars().set(shell::M_SMTP, rt::Value("smtp.firma.pl"));
  std::string screen;
  t.term.pushKey(k::altKey('e'));
  t.term.pushText("jan@firma.pl; rm -rf x");
  t.term.pushKeys({k::K_ENTER, k::K_ENTER});
  t.term.pushAction([&] { screen = t.term.screenText(); });
  t.term.pushWait(5);
  t.term.pushKey(k::altKey('e'));
  t.term.pushText("jan@firma.pl");
  t.term.pushKeys({k::K_ENTER, k::K_ENTER});
  t.term.pushWait(5);
  t.term.pushKey(k::K_ESC);
  READTEXT(*t.s, "rob\\wydruk01.prn");
  EXPECT_NE(screen.find("Zly adres e_mail"), std::string::npos) << screen;
  const std::string args = ts::readAll(log);
  // Compared only up to the first slash, because the path that begins there depends on the
  // temporary directory.
  EXPECT_EQ(args.substr(0, args.find("/")), "[jan@firma.pl]\n[Dowod wydruk01]\n[") << args;
  EXPECT_NE(args.find("[Pozdrawiam]"), std::string::npos) << args;
  EXPECT_EQ(ts::readAll(t.dir / "sent.pdf").rfind("%PDF", 0), 0u);
}

TEST(ViewDruk, PrintsTheRoutineIntoTheFileThenViews) {
  shell::testing::TempSession t;
  // line() ends its text with CR LF and write() adds nothing, so the argument marzec gives "Raport
  // marzec", CR LF and a form feed.
  t.s->routines().add("DRUK_TEST", [](shell::Session& s, shell::Args a) {
    out(s).line("Raport " + shell::arg(a, 0).text());
    out(s).write("\f");
    return rt::Value(true);
  });
  t.write("rob/wydruk01.prn", "stary wydruk\r\n");
  std::string row;
  t.term.pushAction([&] { row = t.term.rowText(0); });
  t.term.pushKey(k::K_ESC);
  const rt::Value arg("marzec");
  EXPECT_TRUE(VIEW_DRUK(*t.s, "DRUK_TEST", "rob\\wydruk01.prn", {&arg, 1}));
  EXPECT_EQ(ts::readAll(t.dir / "rob/wydruk01.prn"), "Raport marzec\r\n\f");
  EXPECT_EQ(row.substr(0, 13), "Raport marzec");

  // With an empty file name VIEW_PLIK prints into the file that NAZWA_PLIK derives from the
  // routine's name, here drukte01.prn for DRUK_TEST.
  EXPECT_EQ(NAZWA_PLIK(*t.s, "DRUK_TEST"), "rob\\drukte01.prn");
  EXPECT_TRUE(VIEW_PLIK(*t.s, "DRUK_TEST", "", {&arg, 1}));
  EXPECT_EQ(ts::readAll(t.dir / "rob/drukte01.prn"), "Raport marzec\r\n\f");
}

// With the marker "PDF.TXT" a hand-over left for conversion becomes the
// print's PDF once the viewer is left.
TEST(ViewDruk, HandOverConvertedAfterViewing) {
  shell::testing::TempSession t;
  t.write("rob/wydruk01.prn", "faktura\r\n");
  t.write("PDF01.TXT", "Z\x08.ona\r\n");
  t.term.pushKey(k::K_ESC);
  EXPECT_TRUE(VIEW_DRUK(*t.s, "", "rob\\wydruk01.prn"));
  EXPECT_TRUE(t.exists("PDF01.TXT"));  // without the marker nothing is converted
  t.write("PDF.TXT", "");
  t.term.pushKey(k::K_ESC);
  t.term.pushWait(5);
  EXPECT_TRUE(VIEW_DRUK(*t.s, "", "rob\\wydruk01.prn"));
  EXPECT_FALSE(t.exists("PDF01.TXT"));
  // The PDF takes its name from the viewed print but its text from the hand-over: Żona stands in
  // PDF01.TXT, while the print holds only faktura.
  EXPECT_NE(ts::pdfText(ts::readAll(t.dir / "pdf/wydruk01.pdf")).find("Żona"), std::string::npos);
}

TEST(ViewDruk, ARoutineNotBuiltIsSaidByName) {
  shell::testing::TempSession t;
  std::string screen;
  t.term.pushAction([&] { screen = t.term.screenText(); });
  t.term.pushWait(5);
  EXPECT_FALSE(VIEW_DRUK(*t.s, "DRUK_NIEZNANY", "rob\\wydruk01.prn"));
  EXPECT_NE(screen.find("DRUK_NIEZNANY - funkcja jeszcze niedostepna"), std::string::npos)
      << screen;
  EXPECT_FALSE(t.exists("rob/wydruk01.prn"));
}

TEST(Drukowac, PreparePortAndReadiness) {
  shell::testing::TempSession t;
  const std::string dev = (t.dir / "lp2").string();
  // LPT1 points into a directory that does not exist and so cannot be opened, LPT2 at a file that
  // can be created.
  t.write("vat.ini",
          "[System]\r\nPrinterName=\r\nLpt1=/nie/ma/katalogu/lp\r\nLpt2=" + dev + "\r\n\r\n");
  t.term.pushKey(k::K_ESC);
  EXPECT_FALSE(DRUKOWAC(*t.s));
  // Not ready: said with a beep; Esc gives up.
  std::string screen;
  t.term.pushKey('x');
  t.term.pushAction([&] { screen = t.term.screenText(); });
  t.term.pushKey(k::K_ESC);
  const int bells = t.term.bells();
  EXPECT_FALSE(DRUKOWAC(*t.s));
  EXPECT_NE(screen.find("DRUKARKA NIE JEST GOTOWA"), std::string::npos) << screen;
  EXPECT_GT(t.term.bells(), bells);
  // Tab chooses the second port with the marker; that one is ready.
  t.write("LPT.TXT", "");
  t.term.pushKeys({k::K_TAB, '2'});
  EXPECT_TRUE(DRUKOWAC(*t.s));
  EXPECT_EQ(t.s->vars()[shell::M_LPT], "LPT2");
}

TEST(Templates, CallOnlyRoutinesAllowedForThem) {
  shell::testing::TempSession t;
  const std::string dev = (t.dir / "lp0").string();
  t.write("vat.ini", "[System]\r\nPrinterName=" + dev + "\r\n\r\n");
  t.s->routines().add("NUMER", [](shell::Session&, shell::Args a) {
    return rt::Value("<" + shell::arg(a, 0).text() + ">");
  });
  t.s->routines().add("KASUJ", [](shell::Session& s, shell::Args) {
    // Leaves a variable behind as a trace, so the test can tell a refused call from one that ran.
    s.vars().assign("SKASOWANE", rt::Value(true));
    return rt::Value(true);
  });
  allowInTemplates(*t.s, "numer");
  t.write(
      "szablon.txt",
      "* komentarz\r\nPierwszy\r\n\"\r\n ciag dalszy\r\n\r\n&NUMER(12)\r\n&KASUJ\r\nOstatni\r\n");
  std::string screen;
  t.term.pushAction([&] { screen = t.term.screenText(); });
  t.term.pushWait(5);
  EXPECT_TRUE(DRUK_PLIK(*t.s, "szablon.txt"));
  // The line break goes before a text line, not after it. The comment line gives nothing, the lone
  // quotation mark joins the next line to the one before, the empty line is dropped, and the
  // routine's result is added without a break of its own.
  EXPECT_EQ(ts::readAll(dev), "\r\nPierwszy ciag dalszy<12>\r\nOstatni");
  EXPECT_FALSE(t.s->vars().has("SKASOWANE"));
  EXPECT_NE(screen.find("Szablon nie moze wywolac KASUJ"), std::string::npos) << screen;
  // The two-argument form prints into the current output, empty lines too.
  ASSERT_TRUE(INITDRUK(*t.s, "rob\\wydruk01.prn").ok());
  t.term.pushWait(5);
  // With true the empty line is kept as one more CR LF, hence <12> on a line of its own. The
  // output is closed before the file is read back.
  EXPECT_TRUE(DRUK_PLIK(*t.s, "szablon.txt", true));
  ASSERT_TRUE(CLOSEDRUK(*t.s).ok());
  EXPECT_EQ(ts::readAll(t.dir / "rob/wydruk01.prn"), "\r\nPierwszy ciag dalszy\r\n<12>\r\nOstatni");
}

}  // namespace
}  // namespace print
