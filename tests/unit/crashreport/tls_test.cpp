// https: the service's certificate is verified. A loopback TLS endpoint with a certificate made
// for the test is refused, unless that certificate is given as the authority to trust.
#include <gtest/gtest.h>

#include <cstdlib>

#include "crashreport/http_transport.h"
#include "support/child_process.h"

namespace {

using namespace std::chrono_literals;

TEST(Tls, TheServiceCertificateIsVerified) {
  crashreport_test::TempDir dir;
  const std::string cert = dir.path() + "/cert.pem";
  const std::string key = dir.path() + "/key.pem";
  const auto made = crashreport_test::run_child(
      {"/bin/sh", "-c",
       "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
       "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
           key + "' -out '" + cert + "' 2>&1"});
  ASSERT_EQ(made.exit_code, 0) << made.stderr_text;
  crashreport_test::BackgroundProcess server({"python3", TLS_RECEIVER, cert, key});
  // The server's first line is the port it listens on; an empty line means it did not start.
  const std::string port = server.read_line();
  ASSERT_FALSE(port.empty());

  // The same certificate is refused when ca_certs is absent and only the system's authorities are
  // consulted, and accepted when it is passed as ca_certs.
  const struct {
    const char* name;
    std::optional<std::filesystem::path> ca_certs;
    bool delivered;
  } cases[] = {{"the system's authorities do not know it", std::nullopt, false},
               {"trusted when given as the authority", cert, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    crashreport::HttpTransport transport(crashreport::HttpTransportSettings{
        .url = "https://127.0.0.1:" + port + "/api/1/envelope/",
        .auth_header = "Sentry sentry_version=7, sentry_client=t/1.0.0, sentry_key=k",
        .user_agent = "t/1.0.0",
        .proxy = std::nullopt,
        .ca_certs = c.ca_certs,
        .queue_capacity = 30,
        .debug = false,
        .on_start = {}});
    crashreport::Envelope envelope;
    envelope.items.push_back({{{"type", "event"}}, "{}"});
    transport.send(envelope);
    // flush returns true in both cases: a refused handshake is handled and counted as a network
    // error, not left pending.
    ASSERT_TRUE(transport.flush(10s));
    const auto stats = transport.stats();
    EXPECT_EQ(stats.sent, c.delivered ? 1u : 0u);
    EXPECT_EQ(stats.network_error, c.delivered ? 0u : 1u);
  }
  // Only the trusted case can reach the server, so the first line after the port must be its POST.
  EXPECT_EQ(server.read_line(), "POST /api/1/envelope/");  // the trusted request arrived
}

}  // namespace
