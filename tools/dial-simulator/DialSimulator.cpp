/*
 * Runs an HTTP server with cpp-httplib that imitates a login-protected dial page. A form login
 * creates a random session token and hands it out as a cookie. With a valid session, the dial page
 * answers "0" or "1" depending on AcceptsNumber. Request handlers share the sessions, the dialled
 * numbers, the one-shot auto-login switch and the record file, all kept in Impl under one mutex.
 * The constructor opens the record file and registers routes; Bind then copies onDial and binds
 * the port, Serve blocks until Stop, and the destructor calls Stop. The /_sim routes let tests arm
 * auto-login, drop all sessions and read back the dials.
 */
#include "DialSimulator.h"

#include <httplib.h>

#include <array>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

namespace dialsim {

// Separators are skipped, and any other non-digit rejects at once. "+49 (30) 1" has five digits
// and is accepted, while "1-2" has two and is rejected, as is an empty string.
bool AcceptsNumber(std::string_view number) {
    std::size_t digits = 0;
    for (const char c : number) {
        switch (c) {
            case ' ':
            case '\t':
            case '\r':
            case '\n':
            case '+':
            case '-':
            case '/':
            case '(':
            case ')':
                continue;
            default:
                if (c < '0' || c > '9') return false;
                ++digits;
        }
    }
    return digits >= 3;
}

std::string EscapeForLine(std::string_view text) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string out;
    for (const char ch : text) {
        // The unsigned view makes bytes from 0x80 up compare as 128 to 255, so they are copied as
        // is rather than escaped as control bytes. For example 0x1B becomes \x1B.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                // The backslash is doubled so that a literal backslash cannot be confused with the
                // escapes this produces.
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

namespace {

std::string NewToken() {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::random_device random;
    std::string token;
    for (int i = 0; i < 16; ++i) {
        // Only the low 8 bits of each random_device value are used. 16 bytes give a token of 32
        // lower-case hex digits.
        const unsigned byte = random() & 0xFFu;
        token += kHex[byte >> 4];
        token += kHex[byte & 0x0Fu];
    }
    return token;
}

// The value of one cookie in a Cookie header, or empty.
std::string CookieValue(const std::string& header, std::string_view name) {
    // Splits the header at ';' and drops leading spaces of each part. The first part that starts
    // with the name followed by '=' wins. "a=1; SIMSESSION=ab" gives "ab", and "SIMSESSION=" gives
    // an empty value.
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string_view part(header.data() + pos, end - pos);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part.size() > name.size() && part.substr(0, name.size()) == name &&
            part[name.size()] == '=') {
            return std::string(part.substr(name.size() + 1));
        }
        // Stepping past the ';' ends the loop once the last part has been read.
        pos = end + 1;
    }
    return {};
}

// failed adds the error paragraph. autoSubmit fills in user "auto" and kPassword and adds a script
// that submits the form delayMs after load.
std::string LoginPage(bool failed, bool autoSubmit, int delayMs) {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Anmeldung</title></head>\n"
        "<body>\n<h1>Anmeldung</h1>\n";
    if (failed) page += "<p id=\"error\">Benutzer oder Passwort falsch.</p>\n";
    page += std::string("<form method=\"post\" action=\"") + kLoginPostPath + "\">\n";
    page += "<label>Benutzer <input name=\"user\" id=\"user\" autofocus";
    if (autoSubmit) page += " value=\"auto\"";
    page += "></label>\n<label>Passwort <input type=\"password\" name=\"password\" id=\"password\"";
    if (autoSubmit) page += std::string(" value=\"") + kPassword + "\"";
    page += "></label>\n<button type=\"submit\">Anmelden</button>\n</form>\n";
    if (autoSubmit) {
        page +=
            "<script>window.addEventListener('load', function () { setTimeout(function () "
            "{ document.forms[0].submit(); }, " +
            std::to_string(delayMs) + "); });</script>\n";
    }
    page += "</body></html>\n";
    return page;
}

}  // namespace

struct DialSimulator::Impl {
    explicit Impl(Options o) : options(std::move(o)) {}

    Options options;
    httplib::Server server;
    int port = 0;

    mutable std::mutex mutex;  // guards everything below
    // Holds the tokens issued by successful logins. Only /_sim/logout-all removes them.
    std::set<std::string> sessions;
    std::vector<std::string> dials;
    bool autoLogin = false;
    std::ofstream record;

    // The cookie is parsed before taking the lock. An empty token is rejected even if the set were
    // to contain one.
    bool HasSession(const httplib::Request& req) {
        const std::string token = CookieValue(req.get_header_value("Cookie"), kSessionCookie);
        const std::lock_guard lock(mutex);
        return !token.empty() && sessions.count(token) != 0;
    }

    void Routes() {
        server.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(kLoginPagePath);
        });

        server.Get(kLoginPagePath, [this](const httplib::Request& req, httplib::Response& res) {
            bool autoSubmit = false;
            {
                const std::lock_guard lock(mutex);
                // The swap reads and clears the switch in one locked step, so only one page load
                // gets the auto-submitting form.
                std::swap(autoSubmit, autoLogin);
            }
            res.set_header("Cache-Control", "no-store");
            res.set_content(
                LoginPage(req.has_param("failed"), autoSubmit, options.autoLoginDelayMs),
                "text/html; charset=utf-8");
        });

        server.Post(kLoginPostPath, [this](const httplib::Request& req, httplib::Response& res) {
            const std::string user = req.get_param_value("user");
            const std::string password = req.get_param_value("password");
            // Any non-empty user with kPassword is accepted. The 303 makes the browser follow with
            // a GET.
            if (user.empty() || password != kPassword) {
                res.set_redirect(std::string(kLoginPagePath) + "?failed=1", 303);
                return;
            }
            const std::string token = NewToken();
            {
                const std::lock_guard lock(mutex);
                sessions.insert(token);
            }
            res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + token +
                                             "; Path=/; HttpOnly; SameSite=Lax");
            res.set_redirect(kStartPagePath, 303);
        });

        server.Get(kStartPagePath, [this](const httplib::Request& req, httplib::Response& res) {
            if (!HasSession(req)) {
                res.set_redirect(kLoginPagePath);
                return;
            }
            res.set_header("Cache-Control", "no-store");
            res.set_content(
                "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Au&szlig;endienst"
                "</title></head><body><p>Angemeldet.</p></body></html>\n",
                "text/html; charset=utf-8");
        });

        server.Get(kDialPath, [this](const httplib::Request& req, httplib::Response& res) {
            // The no-store header is set before the session check, so the redirect is not cached
            // either.
            res.set_header("Cache-Control", "no-store");
            if (!HasSession(req)) {
                res.set_redirect(kLoginPagePath);
                return;
            }
            const std::string number = req.get_param_value("zielnummer");
            const std::string answer = AcceptsNumber(number) ? "0" : "1";
            {
                const std::lock_guard lock(mutex);
                // Every number is recorded, including rejected ones, in the order the requests
                // took the lock.
                dials.push_back(number);
                if (record.is_open()) {
                    // Escaping keeps each number on one line. The flush lets readers of the file
                    // see it at once.
                    record << EscapeForLine(number) << '\n';
                    record.flush();
                }
            }
            // The callback runs after the lock is released, so it may call Dials, which takes the
            // same non-recursive mutex.
            if (onDial) onDial(number, answer);
            res.set_content(answer, "text/html; charset=utf-8");
        });

        // Test controls.
        server.Post("/_sim/auto-login", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard lock(mutex);
            // Arms the auto-submitting form for the next login page request only.
            autoLogin = true;
            res.set_content("armed\n", "text/plain");
        });
        server.Post("/_sim/logout-all", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard lock(mutex);
            sessions.clear();
            res.set_content("ok\n", "text/plain");
        });
        server.Get("/_sim/dials", [this](const httplib::Request&, httplib::Response& res) {
            std::string body;
            {
                const std::lock_guard lock(mutex);
                for (const auto& d : dials) body += EscapeForLine(d) + "\n";
            }
            res.set_content(body, "text/plain; charset=utf-8");
        });
    }

    // A copy of the public onDial, taken in Bind, is what the handlers call; later changes to the
    // public member are not seen.
    std::function<void(const std::string&, const std::string&)> onDial;
};

DialSimulator::DialSimulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
    // The switch starts from the options and is cleared by the first login page served.
    impl_->autoLogin = impl_->options.autoLogin;
    if (!impl_->options.recordFile.empty()) {
        // Append mode keeps numbers written by earlier runs.
        impl_->record.open(impl_->options.recordFile, std::ios::out | std::ios::app);
    }
    impl_->Routes();
}

DialSimulator::~DialSimulator() {
    Stop();
}

bool DialSimulator::Bind() {
    // Fails when a record file was asked for but could not be opened.
    if (!impl_->options.recordFile.empty() && !impl_->record.is_open()) return false;
    impl_->onDial = onDial;
    if (impl_->options.port == 0) {
        // A port above 0 from bind_to_any_port is taken as success and kept for Port.
        impl_->port = impl_->server.bind_to_any_port(impl_->options.host);
        return impl_->port > 0;
    }
    if (!impl_->server.bind_to_port(impl_->options.host, impl_->options.port)) return false;
    impl_->port = impl_->options.port;
    return true;
}

int DialSimulator::Port() const {
    return impl_->port;
}

bool DialSimulator::Serve() {
    // Blocks until Stop, which the destructor also calls.
    return impl_->server.listen_after_bind();
}

void DialSimulator::Stop() {
    impl_->server.stop();
}

std::vector<std::string> DialSimulator::Dials() const {
    const std::lock_guard lock(impl_->mutex);
    // Returns a copy taken under the lock, so the caller's vector does not change while requests
    // keep arriving.
    return impl_->dials;
}

}  // namespace dialsim
