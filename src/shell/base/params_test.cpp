/*
 * Saves and restores parameters in a temporary directory and checks the files as well as the
 * variables. File contents are mostly read by a separate reader, so a mistake shared by the
 * program's encoder and loader would still show. Failures are made by cutting files short or by a
 * file system that refuses writes or locks. The last test lets two processes save while a third
 * reads.
 */
#include "shell/base/params.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rt/table/mem.h"
#include "shell/base/shell_testing.h"

namespace shell {
namespace {

// Values come back as a type letter, a tab and the text, such as "N\t10.0". The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
std::map<std::string, std::string> readIndependently(const std::filesystem::path& file) {
  auto m = testing::readMemIndependently(file);
  EXPECT_FALSE(m.empty()) << file;
  return m;
}

TEST(ShellParams, SavedFileHoldsEveryParameterForAnIndependentReader) {
  testing::TempSession t;
  Session& s = *t.s;
  s.vars().assign("J_PAPIER", rt::Value(10));  // a parameter the screens declare
  ASSERT_TRUE(ZAPISZ_PARAMETRY(s));
  ASSERT_TRUE(ZAPISZ_PARAMETR_TXT(s));
  const auto mem = readIndependently(t.dir / "parametr.mem");
  const auto txt = readIndependently(t.dir / "parametr.txt");
  // Equal files also show that the second save did not hash a password again: a new salt would
  // give a different text.
  EXPECT_EQ(mem, txt);
  // The "J_*" mask decides what is saved, which is why LJ_DF_NAZWA and JF_KP must be absent below.
  EXPECT_EQ(mem.size(), s.vars().names("J_*").size());
  EXPECT_EQ(mem.at("J_DF_NAZWA"), "C\tDF-300  ");
  EXPECT_EQ(mem.at("J_PTUB"), "C\t 8");
  EXPECT_EQ(mem.at("J_FF2"), "C\t" + std::string(29, ' '));
  EXPECT_EQ(mem.at("J_PAPIER"), "N\t10.0");
  EXPECT_EQ(mem.count("LJ_DF_NAZWA"), 0u);
  EXPECT_EQ(mem.count("JF_KP"), 0u);
  // No temporary file is left behind.
  for (const auto& e : std::filesystem::directory_iterator(t.dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(ShellParams, RestoreIsAdditiveAndKeepsTheInstallationsPrinterModel) {
  testing::TempSession t;
  ASSERT_TRUE(rt::table::saveMem(rt::io::Fs::real(), (t.dir / "parametr.mem").string(),
                                 {{"J_VAT", rt::Value("8 ")},
                                  {"J_DF_NAZWA", rt::Value("FP-600  ")},
                                  {"J_NOWY", rt::Value(3)}})
                  .ok());
  struct Case {
    const char* operator_model;  // LJ_DF_NAZWA before reading
    const char* want_running;
    const char* want_installed;
  };
  const Case cases[] = {
      {"", "FP-600  ", ""},
      {"DF-300  ", "ORHMET    ", "FP-600  "},  // the operator's printer stays in force
  };
  for (const Case& c : cases) {
    // Each case needs a fresh session, or J_VAT and J_NOWY could be left from the case before. The
    // variables are fetched after the reset because they belong to the new session.
    t.reset();
    Vars& v = t.s->vars();
    v.set(J_MAG_GLOW, "7");
    v.set(LJ_DF_NAZWA, c.operator_model);
    if (*c.operator_model) v.set(J_DF_NAZWA, "ORHMET    ");
    EXPECT_EQ(CZYTAJ_PARAMETRY(*t.s), ParamsRead::kRead);
    EXPECT_EQ(v[J_VAT], "8 ");
    EXPECT_EQ(v[J_MAG_GLOW], "7");  // not in the file: kept
    EXPECT_EQ(v.get("J_NOWY").num(), 3);
    EXPECT_EQ(v[J_DF_NAZWA], c.want_running);
    EXPECT_EQ(v[LJ_DF_NAZWA], c.want_installed);
  }

  // Saving while an operator's model is in force writes the installation's.
  Vars& v = t.s->vars();
  // Relies on the last case being the one with an operator's model: its session still has "ORHMET
  // " in use and "FP-600  " put aside.
  ASSERT_TRUE(ZAPISZ_PARAMETRY(*t.s));
  EXPECT_EQ(readIndependently(t.dir / "parametr.mem").at("J_DF_NAZWA"), "C\tFP-600  ");
  EXPECT_EQ(v[J_DF_NAZWA], "ORHMET    ");
}

TEST(ShellParams, DamagedFileIsReportedAndTheTextCopyRead) {
  testing::TempSession t;
  Session& s = *t.s;
  s.vars().set(J_VAT, " 5");
  ASSERT_TRUE(ZAPISZ_PARAMETRY(s));
  ASSERT_TRUE(ZAPISZ_PARAMETR_TXT(s));
  std::filesystem::resize_file(t.dir / "parametr.mem", 40);

  // The new session starts from the declared values, so " 5" can only have come from the text
  // copy.
  t.reset();
  std::string shown;
  // Runs while the message window is up; by the time the call returns the text may be gone.
  t.term.pushAction([&] { shown = t.term.screenText(); });
  EXPECT_EQ(CZYTAJ_PARAMETRY(*t.s), ParamsRead::kFromText);
  EXPECT_NE(shown.find("Uszkodzony plik parametr.mem"), std::string::npos) << shown;
  EXPECT_EQ(t.s->vars()[J_VAT], " 5");

  // Both damaged: reported, the values stay as declared.
  std::filesystem::resize_file(t.dir / "parametr.txt", 10);
  t.reset();
  EXPECT_EQ(CZYTAJ_PARAMETRY(*t.s), ParamsRead::kMissing);
  // "23" is the declared value: neither damaged file has left a part of itself in the variables.
  EXPECT_EQ(t.s->vars()[J_VAT], "23");
}

TEST(ShellParams, ASaveThatCannotFinishLeavesTheOldFile) {
  testing::TempSession t;
  ASSERT_TRUE(ZAPISZ_PARAMETRY(*t.s));
  ASSERT_TRUE(ZAPISZ_PARAMETR_TXT(*t.s));
  const auto before = readIndependently(t.dir / "parametr.mem");
  const auto text_before = readIndependently(t.dir / "parametr.txt");

  rt::io::FaultFs faults(rt::io::Fs::real());
  // The write to the temporary file fails, so the rename is never reached and the old file keeps
  // its name.
  faults.on_write = [](const std::string&, int) { return rt::Status::Io("disk full"); };
  Session s2({t.dir.string(), &t.term, &faults, &t.clock});
  s2.vars().set(J_VAT, " 8");
  EXPECT_FALSE(saveParameters(s2, kParamFile).ok());
  EXPECT_FALSE(ZAPISZ_PARAMETR_TXT(s2));
  EXPECT_EQ(readIndependently(t.dir / "parametr.txt"), text_before)
      << "the text copy is replaced only by a whole one";
  // Writing works again, so the lock is now the one thing that can stop the save. The wait of 0.1
  // seconds replaces the default of 10.
  faults.on_write = nullptr;
  faults.locks_never_come = true;
  rt::Status held = saveParameters(s2, kParamFile, 0.1);
  EXPECT_EQ(held.code(), rt::Code::kLocked) << held.message();
  EXPECT_EQ(readIndependently(t.dir / "parametr.mem"), before);
  for (const auto& e : std::filesystem::directory_iterator(t.dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(ShellParams, TwoProcessesSavingAtOnceNeverLeaveATornFile) {
  testing::TempSession t;
  ASSERT_TRUE(ZAPISZ_PARAMETRY(*t.s));
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      // Each child makes its own session and so opens the lock file for itself, as a separate
      // station would.
      Session s({t.dir.string(), &t.term, nullptr, &t.clock});
      const char letter = static_cast<char>('A' + k);
      // Each writer's file has its own length, so a mix of two shows.
      for (int i = 0; i < 150; ++i) {
        // Child 0 writes 100 letters A and child 1 writes 400 letters B, with J_VAT "AA" or "BB"
        // to match.
        s.vars().assign("J_REKLAMA1", rt::Value(std::string(100 + 300 * k, letter)));
        s.vars().set(J_VAT, std::string(2, letter));
        // _exit skips the destructors and the test runner copied by the fork, which could
        // otherwise remove the directory under the parent. The code 1 fails the parent's check of
        // the exit status.
        if (!saveParameters(s, kParamFile).ok()) _exit(1);
      }
      _exit(0);
    }
  }
  int reads = 0;
  for (;;) {
    // The parent reads without the lock: the rename alone must ensure that it finds a whole file.
    auto vars = rt::table::loadMem(rt::io::Fs::real(), (t.dir / "parametr.mem").string());
    ASSERT_TRUE(vars.ok()) << vars.status().message();
    std::string reklama, vat;
    for (const auto& [n, v] : *vars) {
      if (n == "J_REKLAMA1") reklama = v.text();
      if (n == "J_VAT") vat = v.text();
    }
    // Blank until the first writer's save lands.
    if (!reklama.empty() && reklama[0] != ' ') {
      // The first letter of J_VAT names the writer, so text or length from the other one gives a
      // mixed file away.
      EXPECT_EQ(reklama, std::string(reklama.size(), vat[0]));
      EXPECT_EQ(reklama.size(), vat[0] == 'A' ? 100u : 400u);
    }
    ++reads;
    int st = 0;
    // A reaped child's slot is -1, and waitpid(-1) would reap the other one.
    if (kids[0] > 0 && waitpid(kids[0], &st, WNOHANG) == kids[0]) {
      EXPECT_EQ(st, 0);
      kids[0] = -1;
    }
    if (kids[1] > 0 && waitpid(kids[1], &st, WNOHANG) == kids[1]) {
      EXPECT_EQ(st, 0);
      kids[1] = -1;
    }
    if (kids[0] < 0 && kids[1] < 0) break;
  }
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace shell
