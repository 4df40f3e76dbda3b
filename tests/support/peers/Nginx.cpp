/*
 * Writes a certificate, a password file and a configuration into a temporary folder and runs nginx
 * from it on two ports. Start uses only those files and the stored ports, so it can be called
 * again after Stop.
 */
#include "support/peers/Nginx.h"

#include <fmt/core.h>

#include "base/Text.h"
#include "support/Run.h"

namespace tovrel::inline support {

namespace {

// A format string: doubled braces come out as single ones, and {0} to {3} are the plain port, the
// TLS port, the root and the extra directives. Relative names resolve inside folder_.
constexpr char kConfiguration[] = R"(
daemon off; master_process off; pid nginx.pid; events {{}}
http {{
    log_format short '$request_method $request_uri $status $body_bytes_sent $http_range';
    access_log access.log short;
    client_body_temp_path t; proxy_temp_path t; fastcgi_temp_path t; uwsgi_temp_path t; scgi_temp_path t;
    server {{
        listen 127.0.0.1:{0}; listen 127.0.0.1:{1} ssl; root {2};
        ssl_certificate cert.pem; ssl_certificate_key key.pem;
        location /auth/ {{ alias {2}/; auth_basic test; auth_basic_user_file htpasswd; }}
        location /norange/ {{ alias {2}/; max_ranges 0; }}
        {3}
    }}
}})";

}  // namespace

Nginx::Nginx(const std::string& root, std::string_view directives) {
    // FreePort does not reserve what it returns, so two calls can give the same port, which nginx
    // could not use for both listeners.
    while (tlsPort_ == port_) {
        tlsPort_ = FreePort();
    }
    Output({{"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
             "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
             folder_ / "key.pem", "-out", Certificate()}});
    folder_.Write("htpasswd", "tester:{PLAIN}secret\n");
    folder_.Write("nginx.conf", fmt::format(kConfiguration, port_, tlsPort_, root, directives));
    Start();
}

std::string Nginx::Url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

std::string Nginx::TlsUrl(std::string_view path) const {
    return fmt::format("https://127.0.0.1:{}{}", tlsPort_, path);
}

std::vector<std::string> Nginx::Requests() const {
    const std::string log = folder_.Read("access.log");
    const auto lines = Split(log, "\n");
    // Each entry ends in a newline, so the last piece is empty or a line still being written, and
    // is dropped: "a\nb\n" gives two lines.
    return {lines.begin(), lines.end() - 1};
}

void Nginx::Start() {
    // nginx appends to an existing access.log, so Requests still returns the lines from before a
    // restart.
    peer_.emplace(Command{{"/usr/sbin/nginx", "-p", folder_.path(), "-c", folder_ / "nginx.conf", "-e", "stderr"}});
    peer_->AwaitPort(port_);
    peer_->AwaitPort(tlsPort_);
}

}  // namespace tovrel::inline support
