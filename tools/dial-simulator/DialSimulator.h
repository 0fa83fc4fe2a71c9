#pragma once
// A stand-in for the telephony service's web front end, for tests and demos.
// It serves a login form, keeps sessions in an HttpOnly cookie and answers
// the dial page with "0" (call set up) or "1" (call failed).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dialsim {

// The rule the simulated service uses to accept a number: after removing
// blanks (space, tab, CR, LF) and the characters + - / ( ), at least three
// characters remain and all of them are digits.
bool AcceptsNumber(std::string_view number);

// One line for a number in the record file and the outputs: backslash, CR,
// LF and tab as \\ \r \n \t, other control bytes as \xHH, all else as is.
std::string EscapeForLine(std::string_view text);

// The password every user name (any non-empty one) is accepted with.
inline constexpr const char* kPassword = "demo";

inline constexpr const char* kDialPath = "/morvenk/info/vort/vort_dial_html";
inline constexpr const char* kLoginPagePath = "/morvenk/loginError";
inline constexpr const char* kLoginPostPath = "/morvenk/login";
inline constexpr const char* kStartPagePath = "/morvenk/aussendienst/start";
inline constexpr const char* kSessionCookie = "SIMSESSION";

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;            // 0: a free port chosen by the system
    std::string recordFile;  // every dialled number is appended here, one a line
    bool autoLogin = false;  // the next login page submits itself with valid credentials
    int autoLoginDelayMs = 500;
};

class DialSimulator {
  public:
    explicit DialSimulator(Options options);
    ~DialSimulator();
    DialSimulator(const DialSimulator&) = delete;
    DialSimulator& operator=(const DialSimulator&) = delete;

    // Binds the socket; the port is known afterwards. False when it cannot bind.
    bool Bind();
    int Port() const;
    // Serves until Stop; blocks. Call from one thread after Bind.
    bool Serve();
    void Stop();

    // Numbers asked for so far (decoded), in order.
    std::vector<std::string> Dials() const;
    // Called for each dial request with the number and the answer ("0"/"1"),
    // on a server thread. Set it before Bind.
    std::function<void(const std::string& number, const std::string& answer)> onDial;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dialsim
