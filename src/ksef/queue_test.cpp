/*
 * Tests the queue from a document to its KSeF number, using a temporary data tree and a local
 * server that can be stopped and started. Most cases build the same month of invoices, queue them
 * directly or through the posting routine, and then compare three places that must agree: the
 * queue entry, the document header and the files on disk. Further cases cover the offline
 * deadline, the lock between two senders, the protection of the token file and the choice of
 * environment. Some checks run external programs to read the PDF pages back.
 */
#include "ksef/queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ksef/config.h"
#include "ksef/ksef_testing.h"
#include "ksef/qr.h"
#include "ksef/queue_screen.h"
#include "rt/core/xtext.h"
#include "tax/jpk_rows.h"
#include "tax/jpk_v7m.h"
#include "tax/tax_testing.h"
#include "tax/vat_docs.h"

namespace ksef {
namespace {

using tax::testing::day;
using tax::testing::FixDoc;
using tax::testing::Tree;

const std::string kToken = "20270103-EC-TOKEN-SECRET-0123456789";

// The figures agree with each other: 100 net at 23 percent gives 23 of tax. The tests vary number,
// date and buyer's NIP, and change other fields on the returned copy.
FixDoc sale(const std::string& nrd, rt::Date date, const std::string& nip = "525-000-00-07") {
  return {.rd = "FV ",
          .nrd = nrd,
          .date = date,
          .odb = "ODB1",
          .regon = nip,
          .nodb = "Odbiorca",
          .modb = "Warszawa",
          .uodb = "Polna 1",
          .kodb = "00-950",
          .lines = {{.rate = "23", .wartosc = 100, .podatek = 23}}};
}

// A month of invoices: two good, one the server refuses for its date in
// the future, one without the buyer's NIP that never makes a file.
void month(Tree& t, const testing::Server& server) {
  t.write("KSEF.TXT", "");
  t.period("27\\01");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  // Friday 1 January 2027: the deadline skips the weekend.
  t.docs({sale("1", day(2027, 1, 1)), sale("2", day(2027, 1, 2)), sale("3", day(2027, 1, 9)),
          sale("4", day(2027, 1, 2), "")});
  // The address is taken from the running server and written once, so a server restarted later
  // must answer at the same address.
  t.write("ksef/ksef.cfg", "srodowisko=test\napi=" + server.url() + "\nczekaj=0\n");
  ASSERT_TRUE(storeToken(*t.s, kToken).ok());
}

// Reads the number from the document header and not from the queue, so a test can tell whether
// both were written. Document numbers are compared trimmed, and a document that is not found gives
// a text that matches no expected value.
std::string headerKsef(Tree& t, const std::string& nrd) {
  auto docs = tax::readDocuments(*t.s, "27\\01", {.from = day(2027, 1, 1), .to = day(2027, 1, 31)});
  EXPECT_TRUE(docs.ok());
  for (const auto& d : *docs)
    if (rt::trimAll(d.nrd) == nrd) return d.ksef;
  return "(none)";
}

TEST(Queue, OfflineWhileKsefIsDownThenSentWhenItIsBack) {
  testing::Server server(kToken);
  Tree t;
  month(t, server);
  for (const char* n : {"1", "2", "3"}) ASSERT_TRUE(enqueue(*t.s, "27\\01", "FV ", n).ok()) << n;
  // The fault is found while the file is made, before anything is queued or sent, and the message
  // names the document.
  rt::Status bad = enqueue(*t.s, "27\\01", "FV ", "4");
  EXPECT_EQ(bad.code(), rt::Code::kInvalid);
  EXPECT_NE(bad.message().find("FV/4: line"), std::string::npos) << bad.message();
  ASSERT_TRUE(enqueue(*t.s, "27\\01", "FV ", "1").ok());  // queued once only

  server.stop();
  auto down = sendQueue(*t.s);
  ASSERT_TRUE(down.ok()) << down.status().message();
  EXPECT_TRUE(down->unreachable);
  // Three, not four or five: invoice 4 never entered the queue and the second call for invoice 1
  // added no record.
  EXPECT_EQ(down->left, 3);
  EXPECT_FALSE(down->complete());
  auto q = readQueue(*t.s);
  ASSERT_TRUE(q.ok());
  ASSERT_EQ(q->size(), 3u);
  EXPECT_TRUE((*q)[0].offline);
  EXPECT_EQ((*q)[0].state, kQueued);
  // Issued on Friday 1 January, so the 2nd and 3rd are skipped and Monday the 4th is the deadline.
  EXPECT_EQ((*q)[0].deadline, day(2027, 1, 4));
  EXPECT_EQ(headerKsef(t, "1"), "OFF");

  server.start();
  auto up = sendQueue(*t.s);
  ASSERT_TRUE(up.ok()) << up.status().message();
  EXPECT_FALSE(up->unreachable);
  EXPECT_EQ(up->sent, 2);
  EXPECT_EQ(up->refused, 1);
  q = readQueue(*t.s);
  ASSERT_TRUE(q.ok());
  // Only the beginning of a number is fixed, the firm's NIP and the invoice date; the rest comes
  // from the server, so prefixes are compared.
  struct Want {
    char state;
    std::string prefix, error;
  } want[] = {{kAccepted, "5260001246-20270101-", ""},
              {kAccepted, "5260001246-20270102-", ""},
              {kRefused, "", "450: Blad weryfikacji semantyki"}};
  for (size_t i = 0; i < 3; ++i) {
    const QueueEntry& e = (*q)[i];
    EXPECT_EQ(e.state, want[i].state) << i;
    EXPECT_TRUE(e.ksef.starts_with(want[i].prefix)) << e.ksef;
    EXPECT_TRUE(e.error.starts_with(want[i].error)) << e.error;
    if (e.state == kAccepted) {
      // The queue and the header must carry the same number, because the tax file reads the
      // header.
      EXPECT_EQ(headerKsef(t, e.nrd), e.ksef);
      // The data tree keeps its file names in lower case.
      std::string upo = "ksef/upo/" + e.ksef + ".xml";
      // The cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF.
      for (char& c : upo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_NE(t.read(upo).find(e.ksef), std::string::npos) << upo;
    }
  }
  // Invoice 3 got its OFF when the server was down, and a refusal brings no number to replace it.
  EXPECT_EQ(headerKsef(t, "3"), "OFF");
  // The tax file takes the numbers: NrKSeF for the accepted, OFF for the one still out.
  auto docs = tax::readDocuments(*t.s, "27\\01", {.from = day(2027, 1, 1), .to = day(2027, 1, 31)});
  ASSERT_TRUE(docs.ok());
  tax::JpkRow row;
  row.ksef = (*docs)[0].ksef;
  EXPECT_EQ(tax::ksefElement(row), std::make_pair(std::string("NrKSeF"), (*q)[0].ksef));
  row.ksef = "OFF";
  EXPECT_EQ(tax::ksefElement(row).first, "OFF");

  // KOD I of the file as it was sent, the number under it, or OFFLINE.
  const std::string sent_file = t.read("ksef/faktury/27_01_fv_1.xml");
  ASSERT_FALSE(sent_file.empty());
  auto link = kod1(*t.s, (*q)[0]);
  ASSERT_TRUE(link.ok()) << link.status().message();
  // The expected link is built from the stored file's own content, so a file made anew with other
  // bytes would give another link.
  EXPECT_EQ(*link,
            kod1Link("https://qr-test.ksef.mf.gov.pl", "5260001246", day(2027, 1, 1), sent_file));
  // Entry 0 was accepted and shows its number; entry 2 was refused, has no number and shows
  // OFFLINE.
  struct Label {
    size_t entry;
    std::string text;
  } labels[] = {{0, (*q)[0].ksef}, {2, "OFFLINE"}};
  for (const Label& l : labels) {
    auto page = qrPage(*t.s, (*q)[l.entry]);
    ASSERT_TRUE(page.ok()) << page.status().message();
    // The dash makes pdftotext write to standard output, so the label has to be on the page as
    // real text. If the pipe cannot be opened the text stays empty and the check below fails.
    FILE* p = popen(("pdftotext '" + *page + "' -").c_str(), "r");
    std::string text;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) text += buf;
    if (p) pclose(p);
    EXPECT_NE(text.find(l.text), std::string::npos) << text;
  }

  // With an offline certificate the offline invoice carries KOD II too.
  t.write("ksef/ksef.cfg", "api=" + server.url() + "\nczekaj=0\ncertyfikat=01F20A5D352AE590\n");
  const std::string key = (t.dir / "ksef" / "offline.key").string();
  // The commands are joined with &&, so a zero result means that the key was made and its mode was
  // set.
  ASSERT_EQ(std::system(("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " +
                         key + " 2>/dev/null && chmod 600 " + key)
                            .c_str()),
            0);
  auto page = qrPage(*t.s, (*q)[2]);
  ASSERT_TRUE(page.ok()) << page.status().message();
  // The codes are decoded only where zbarimg is installed; making the page is checked everywhere.
  if (std::system("command -v zbarimg >/dev/null") == 0) {
    const std::string png = (t.dir / "page").string();
    // With -singlefile pdftoppm adds just .png to the given name, without a page number, which is
    // the name read next.
    ASSERT_EQ(std::system(("pdftoppm -r 150 -png -singlefile '" + *page + "' " + png).c_str()), 0);
    FILE* p = popen(("zbarimg --quiet --raw " + png + ".png 2>/dev/null").c_str(), "r");
    std::string codes;
    char buf[1024];
    while (p && fgets(buf, sizeof buf, p)) codes += buf;
    if (p) pclose(p);
    // The link writes the invoice date as day-month-year, so 9 January 2027 becomes 09-01-2027.
    EXPECT_NE(codes.find("https://qr-test.ksef.mf.gov.pl/invoice/5260001246/09-01-2027/"),
              std::string::npos)
        << codes;
    EXPECT_NE(codes.find("https://qr-test.ksef.mf.gov.pl/certificate/Nip/5260001246/5260001246/"
                         "01F20A5D352AE590/"),
              std::string::npos)
        << codes;
  }

  // Nothing left to send: done.
  auto again = sendQueue(*t.s);
  // The refused invoice is still in the queue but no longer in the state to send, so this run
  // counts no refusal and is complete.
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->complete());
  // A refused invoice is resent once asked, the server still refusing it.
  ASSERT_TRUE(resend(*t.s, (*q)[2].recno).ok());
  // Putting the invoice back does not send it; it waits for the next send.
  EXPECT_EQ((*readQueue(*t.s))[2].state, kQueued);
  // The token must not appear in the server's log in plain text.
  EXPECT_EQ(server.log().find(kToken), std::string::npos);
}

// A month queued at once: the sale invoices only, the ones that cannot
// make a file named; a new invoice from posting goes straight to KSeF.
TEST(Queue, PeriodAndPostingHook) {
  testing::Server server(kToken);
  Tree t;
  month(t, server);
  t.kind("PAR", "R", "S", "PARAGON");
  t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE", "D");
  // The receipt differs from a good invoice only in its kind, so it is the kind alone that keeps
  // it out of the queue.
  FixDoc receipt = sale("5", day(2027, 1, 2));
  receipt.rd = "PAR";
  FixDoc purchase = sale("6", day(2027, 1, 2));
  purchase.rd = "PZ ";
  purchase.r_p = "P";
  purchase.s_z = "Z";
  // Added to the tree only after the period has been queued, so that it does not count there and
  // reaches the queue through posting.
  FixDoc late = sale("7", day(2027, 1, 3));
  t.docs({receipt, purchase});
  auto r = enqueuePeriod(*t.s, "27\\01");
  ASSERT_TRUE(r.ok()) << r.status().message();
  // Invoices 1, 2 and 3. The date of the third is refused by the server only, so it does not stop
  // the queueing.
  EXPECT_EQ(r->queued, 3);
  ASSERT_EQ(r->refused.size(), 1u);
  EXPECT_TRUE(r->refused[0].starts_with("FV/4: line")) << r->refused[0];

  t.docs({late});
  registerKsef(t.s->routines());
  const std::vector<rt::Value> args = {rt::Value("27\\01"), rt::Value("FV "), rt::Value("7")};
  auto ok = t.s->routines().call(*t.s, "KSEF_WYSTAW", args);
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(ok->logic());
  auto q = readQueue(*t.s);
  ASSERT_TRUE(q.ok());
  ASSERT_EQ(q->size(), 4u);
  EXPECT_EQ(q->back().nrd, "7");
  // The posting routine has already sent the invoice when it returns; no separate send is called
  // here.
  EXPECT_EQ(q->back().state, kAccepted);
  EXPECT_FALSE(q->back().offline);

  // Posting names every document: a receipt and a purchase are no e-invoices.
  for (const char* rd : {"PAR", "PZ "}) {
    const std::vector<rt::Value> other = {rt::Value("27\\01"), rt::Value(rd),
                                          rt::Value(rd[0] == 'P' && rd[1] == 'A' ? "5" : "6")};
    auto r2 = t.s->routines().call(*t.s, "KSEF_WYSTAW", other);
    ASSERT_TRUE(r2.ok());
    // True means that posting may go on, not that something was queued; the count of entries below
    // stays at four.
    EXPECT_TRUE(r2->logic()) << rd;
  }
  q = readQueue(*t.s);
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q->size(), 4u);
}

// A firm that issues offline by choice: the invoice reads OFF until sent.
TEST(Queue, AnInvoiceIssuedOfflineByChoiceReadsOffUntilItIsSent) {
  testing::Server server(kToken);
  Tree t;
  month(t, server);
  // The server is running, so the OFF checked below comes from the offline setting and not from a
  // failed connection.
  t.write("ksef/ksef.cfg", "offline=T\napi=" + server.url() + "\nczekaj=0\n");
  registerKsef(t.s->routines());
  const std::vector<rt::Value> args = {rt::Value("27\\01"), rt::Value("FV "), rt::Value("1")};
  auto ok = t.s->routines().call(*t.s, "KSEF_WYSTAW", args);
  ASSERT_TRUE(ok.ok() && ok->logic());
  EXPECT_EQ(headerKsef(t, "1"), "OFF");
  auto sent = sendQueue(*t.s);
  ASSERT_TRUE(sent.ok()) << sent.status().message();
  // An explicit send takes the invoice even though the setting is still on, and its number then
  // replaces OFF.
  EXPECT_EQ(sent->sent, 1);
  EXPECT_TRUE(headerKsef(t, "1").starts_with("5260001246-20270101-")) << headerKsef(t, "1");
}

// A firm without KSeF settings: posting's call queues nothing.
TEST(Queue, PostingOutsideKsefQueuesNothing) {
  Tree t;
  t.period("27\\01");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.docs({sale("1", day(2027, 1, 2))});
  registerKsef(t.s->routines());
  const std::vector<rt::Value> args = {rt::Value("27\\01"), rt::Value("FV "), rt::Value("1")};
  auto ok = t.s->routines().call(*t.s, "KSEF_WYSTAW", args);
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(ok->logic());
  // Not even an empty queue table or file directory may appear in the tree of such a firm.
  EXPECT_FALSE(t.exists("ksef_q.dbf"));
  EXPECT_FALSE(t.exists("ksef/faktury"));
}

// The deadline of an invoice issued offline is the next working day:
// weekends and the public holidays, movable ones included, are skipped.
TEST(Queue, TheOfflineDeadlineSkipsWeekendsAndPublicHolidays) {
  // The skipped days may follow one another: after 23 December 2026 come Christmas Eve, the two
  // days of Christmas and a Sunday, so the deadline is the 28th. Before 2025 the 24th itself was a
  // working day.
  struct Case {
    const char* name;
    rt::Date issued, deadline;
  } cases[] = {
      {"plain weekday", day(2027, 1, 12), day(2027, 1, 13)},
      {"Friday", day(2027, 1, 15), day(2027, 1, 18)},
      {"New Year then the weekend", day(2026, 12, 31), day(2027, 1, 4)},
      {"Epiphany", day(2027, 1, 5), day(2027, 1, 7)},
      {"Easter Monday after the weekend", day(2027, 3, 26), day(2027, 3, 30)},
      {"Corpus Christi", day(2027, 5, 26), day(2027, 5, 28)},
      {"1 May, then 3 May on a Sunday", day(2026, 4, 30), day(2026, 5, 4)},
      {"Christmas Eve from 2025", day(2026, 12, 23), day(2026, 12, 28)},
      {"Christmas Eve before 2025 a working day", day(2024, 12, 23), day(2024, 12, 24)},
      {"Independence Day", day(2026, 11, 10), day(2026, 11, 12)},
  };
  for (const Case& c : cases) EXPECT_EQ(offlineDeadline(c.issued), c.deadline) << c.name;
}

// Another station sending: this one waits its turn and sends nothing.
TEST(Queue, OneSenderAtATime) {
  testing::Server server(kToken);
  Tree t;
  month(t, server);
  ASSERT_TRUE(enqueue(*t.s, "27\\01", "FV ", "1").ok());
  // Two pipes keep the processes in step without sleeping: the child reports on ready that it
  // holds the lock, and keeps it until the parent closes its end of done.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const std::string lock = (t.dir / "ksef" / "wysylka.lck").string();
  const pid_t pid = ::fork();
  // The child first closes its own copy of the writing end; with that copy open its read would
  // never see the end of the pipe.
  if (pid == 0) {
    ::close(done[1]);
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ::flock(fd, LOCK_EX);
    char c = 'x';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    // Ends the child without running exit handlers or flushing output buffers inherited from the
    // parent. The lock goes with the process.
    _exit(0);
  }
  ::close(done[0]);
  char c;
  // The byte is written after the lock is taken, so past this line the lock is surely held.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  auto busy = sendQueue(*t.s);
  // The child lets go only after this call has returned, so sendQueue must answer kLocked at once;
  // waiting for the lock would hang the test.
  EXPECT_EQ(busy.status().code(), rt::Code::kLocked);
  EXPECT_EQ((*readQueue(*t.s))[0].state, kQueued);
  ::close(done[1]);
  ::waitpid(pid, nullptr, 0);
  // The child has ended by now, and the entry left queued by the refused attempt goes out
  // normally.
  auto sent = sendQueue(*t.s);
  ASSERT_TRUE(sent.ok()) << sent.status().message();
  EXPECT_EQ(sent->sent, 1);
}

TEST(Queue, TokenIsOwnerOnly) {
  Tree t;
  ASSERT_TRUE(storeToken(*t.s, kToken).ok());
  struct stat st {};
  ASSERT_EQ(::stat((t.dir / "ksef" / "token").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto tok = readToken(*t.s);
  ASSERT_TRUE(tok.ok());
  EXPECT_EQ(*tok, kToken);
  ::chmod((t.dir / "ksef" / "token").c_str(), 0644);
  // Once group and others may read the file, readToken gives an error instead of the token, and
  // its message must not quote the token either.
  tok = readToken(*t.s);
  EXPECT_EQ(tok.status().code(), rt::Code::kInvalid);
  EXPECT_EQ(tok.status().message().find(kToken), std::string::npos);
}

TEST(Queue, EnvironmentsAreConfiguration) {
  // Without settings the environment is test. An api line replaces only the service address,
  // losing its trailing slash, while the host of the codes still follows the environment.
  struct Case {
    std::string cfg, api, qr;
  } cases[] = {
      {"", "https://api-test.ksef.mf.gov.pl/v2", "https://qr-test.ksef.mf.gov.pl"},
      {"srodowisko=demo\n", "https://api-demo.ksef.mf.gov.pl/v2", "https://qr-demo.ksef.mf.gov.pl"},
      {"srodowisko=prod\n", "https://api.ksef.mf.gov.pl/v2", "https://qr.ksef.mf.gov.pl"},
      {"srodowisko=prod\napi=https://proxy.firma.pl/v2/\n", "https://proxy.firma.pl/v2",
       "https://qr.ksef.mf.gov.pl"},
  };
  for (const Case& c : cases) {
    Tree t;
    t.write("ksef/ksef.cfg", c.cfg);
    auto cfg = loadConfig(*t.s);
    ASSERT_TRUE(cfg.ok());
    EXPECT_EQ(cfg->api, c.api) << c.cfg;
    EXPECT_EQ(cfg->qr, c.qr) << c.cfg;
  }
  Tree t;
  t.write("ksef/ksef.cfg", "srodowisko=mars\n");
  // An unknown environment is an error and does not fall back to test, so a mistyped name cannot
  // pick a server unnoticed.
  EXPECT_EQ(loadConfig(*t.s).status().code(), rt::Code::kInvalid);
}

}  // namespace
}  // namespace ksef
