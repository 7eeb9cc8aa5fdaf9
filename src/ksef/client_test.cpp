/*
 * Drives the client through the real curl transport against a local test server, and checks the
 * transport's certificate verification against an openssl s_server child process. The first test
 * follows a whole session with accepted and refused invoices, the second the ways authentication
 * can fail. Pauses go to a callback that records or ignores them, so throttling and polling take
 * no real time.
 */
#include "ksef/client.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "ksef/fa3.h"
#include "ksef/ksef_testing.h"

namespace ksef {
namespace {

// The server is built with this token and the client authenticates with it; the session test later
// searches the server's log for the same text.
const std::string kToken = "20270103-EC-TOKEN-SECRET-0123456789";

// The creation time passed to fa3Xml() is fixed, so equal arguments give equal text. The session
// test relies on that when it builds FV/1 again to compare it with what the server decrypted.
std::string invoiceXml(const std::string& number, rt::Date issued) {
  Invoice inv;
  inv.number = number;
  inv.issued = issued;
  inv.seller = {.name = "Hurt", .street = "Długa 5", .nip = "5260001246"};
  inv.buyer = {.name = "Odbiorca", .street = "Polna 1", .nip = "5250000007"};
  inv.lines.push_back(
      {.name = "TOWAR", .rate = "23", .qty = 1, .price = 10, .value = 10, .vat = 2.3});
  return fa3Xml(inv, 1798966800);
}

Config local(const testing::Server& s) {
  Config c;
  c.api = s.url();
  // Polling rounds then ask for a pause of 0 seconds, which keeps them apart from the 7 seconds of
  // the throttling check.
  c.poll_seconds = 0;
  return c;
}

TEST(Client, SessionSendsInvoicesAndTellsTheServersRefusals) {
  testing::Server server(kToken);
  auto http = curlTransport("", 10);
  std::vector<int> slept;
  Client c(local(server), *http, [&](int s) { slept.push_back(s); });
  ASSERT_TRUE(c.authenticate("5260001246", kToken).ok());
  ASSERT_TRUE(c.openSession().ok());
  EXPECT_EQ(c.session(), "20270103-SO-0000000001-AAAAAAAAAA-01");

  server.throttle(1, 7);  // the first send waits out the limit
  // The order of the rows matters: the second FV/1 is expected to be a duplicate only because the
  // first was accepted before it.
  struct Case {
    std::string number;
    rt::Date issued;
    int code;
    std::string words;
  } cases[] = {
      {"FV/1", rt::Date::fromYmd(2027, 1, 2), 200, "Sukces"},
      {"FV/2", rt::Date::fromYmd(2027, 1, 3), 200, "Sukces"},
      {"FV/3", rt::Date::fromYmd(2027, 1, 9), 450, "Data wystawienia pozniejsza"},
      {"FV/1", rt::Date::fromYmd(2027, 1, 2), 440, "Duplikat faktury"},
  };
  std::vector<std::string> numbers;
  for (const Case& k : cases) {
    auto ref = c.send(invoiceXml(k.number, k.issued));
    ASSERT_TRUE(ref.ok()) << ref.status().message();
    auto r = c.wait(*ref);
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->code, k.code) << k.number;
    // The expected words may stand in the description or in the details, so the two are searched
    // as one text.
    EXPECT_NE((r->description + " " + r->details).find(k.words), std::string::npos) << k.number;
    EXPECT_EQ(r->accepted(), k.code == 200);
    EXPECT_EQ(r->ksef_number.empty(), k.code != 200);
    if (r->accepted()) numbers.push_back(r->ksef_number);
  }
  // Polls may add their zeros to the list, so the 7 is looked for anywhere in it. waits() counts
  // only 429 answers and must be exactly 1.
  EXPECT_NE(std::find(slept.begin(), slept.end(), 7), slept.end());
  EXPECT_EQ(c.waits(), 1);
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_TRUE(numbers[0].starts_with("5260001246-20270102-")) << numbers[0];
  auto upo = c.upo(numbers[0]);
  ASSERT_TRUE(upo.ok());
  EXPECT_NE(upo->find(numbers[0]), std::string::npos);
  // The server read the invoices the client encrypted.
  ASSERT_EQ(server.accepted().size(), 2u);
  EXPECT_EQ(server.accepted()[0], invoiceXml("FV/1", rt::Date::fromYmd(2027, 1, 2)));
  EXPECT_TRUE(c.close().ok());
  EXPECT_EQ(server.sessionsClosed(), 1);
  EXPECT_EQ(server.log().find(kToken), std::string::npos) << "the token went in the clear";
}

TEST(Client, WrongTokenAndUnreachableServerAndPlainAddresses) {
  testing::Server server(kToken);
  auto http = curlTransport("", 5);
  Client wrong(local(server), *http, [](int) {});
  rt::Status st = wrong.authenticate("5260001246", "another token");
  EXPECT_EQ(st.code(), rt::Code::kInvalid);
  // The server's refusal code has to reach the message through refusal(), while the token that was
  // tried must not appear in it.
  EXPECT_NE(st.message().find("21115"), std::string::npos) << st.message();
  EXPECT_EQ(st.message().find("another token"), std::string::npos);

  Config down = local(server);
  // Stopped only after its address was copied into `down`, so the client calls a port where
  // nothing answers and must report kIo, not a refusal.
  server.stop();
  Client c(down, *http, [](int) {});
  EXPECT_EQ(c.authenticate("5260001246", kToken).code(), rt::Code::kIo);

  // Over the network only TLS carries the token.
  Config plain;
  plain.api = "http://api.ksef.example/v2";
  // call() rejects the address before it reaches the transport, so the host need not exist.
  Client p(plain, *http, [](int) {});
  st = p.authenticate("5260001246", kToken);
  EXPECT_EQ(st.code(), rt::Code::kInvalid);
  EXPECT_NE(st.message().find("https"), std::string::npos);
}

// The real transport verifies the server's certificate: a self-signed one
// is refused until the firm names it as its CA.
TEST(Client, TlsPeerIsVerified) {
  // mkdtemp writes the final name into its argument, hence a writable array and not a literal.
  char tmpl[] = "/tmp/sklad-tls-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::string cert = (dir / "c.pem").string(), key = (dir / "k.pem").string();
  // The URL names the host by its IP address, so the certificate carries that address as an
  // alternative name; otherwise the trusted request would fail on the host check.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 "
                         "-addext subjectAltName=IP:127.0.0.1 -days 1 -keyout " +
                         key + " -out " + cert + " >/dev/null 2>&1")
                            .c_str()),
            0);
  // A free port for s_server.
  testing::Server probe(kToken);
  const std::string port = probe.url().substr(17, probe.url().find("/v2") - 17);
  // Gives the port up before the child tries to listen on it.
  probe.stop();
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("openssl", "openssl", "s_server", "-quiet", "-accept", port.c_str(), "-cert",
           cert.c_str(), "-key", key.c_str(), "-www", static_cast<char*>(nullptr));
    // Reached only when execlp fails; _exit ends the child without running the test program's exit
    // handlers a second time.
    _exit(127);
  }
  const std::string url = "https://127.0.0.1:" + port + "/";
  rt::Result<HttpReply> trusted = rt::Status::Io("");
  // The child needs a moment to start listening, so up to 50 tries are made with a tenth of a
  // second between them.
  for (int i = 0; i < 50; ++i) {
    trusted = curlTransport(cert, 5)->send("GET", url, {}, "");
    if (trusted.ok()) break;
    usleep(100000);
  }
  // Sent while the server is still up, so the failure has to come from the certificate and not
  // from a closed port.
  auto refused = curlTransport("", 5)->send("GET", url, {}, "");
  // The child is ended and reaped and the directory removed before the assertions, because a
  // failed ASSERT leaves the function at once.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(trusted.ok()) << trusted.status().message();
  EXPECT_EQ(trusted->status, 200);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().code(), rt::Code::kIo);
  EXPECT_NE(refused.status().message().find("certificate"), std::string::npos)
      << refused.status().message();
}

}  // namespace
}  // namespace ksef
