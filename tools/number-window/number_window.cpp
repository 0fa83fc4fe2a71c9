// A stand-in for "any application" in the end-to-end dial tests: one window
// with a line edit whose text is marked and focused, so that a simulated
// Ctrl+C copies it. Driven by commands on standard input, one per line; each
// command is answered on standard output (flushed):
//
//   show TEXT    put TEXT into the line edit, mark all of it, take the focus  -> "ok show"
//   clip TEXT    put TEXT on the clipboard (this program owns it then)        -> "ok clip"
//   getclip      the clipboard's text, escaped as below                        -> "clip:TEXT"
//   active       whether the window has the keyboard focus                     -> "active:1" or
//   "active:0" quit         end                                                           -> "ok
//   quit"
//
// TEXT takes \\, \r, \n and \t as escapes, so numbers with line breaks can be
// marked; "getclip" answers in the same escapes. It prints "ready" once its
// window is shown.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == 'r') {
                out += '\r';
            } else if (next == 'n') {
                out += '\n';
            } else if (next == 't') {
                out += '\t';
            } else {
                out += next;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

void Answer(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A line edit drops line breaks from its text; this one copies the text
// exactly as it was given, as a table cell copies its CR LF.
class NumberEdit : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;
    std::string exact;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(exact));
            Answer("copied");
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("rorIroz-number-window"));
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new NumberEdit(&window);
    layout->addWidget(edit);
    window.resize(400, 80);
    window.move(100, 200);
    window.show();

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&]() {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            const std::size_t space = line.find(' ');
            const std::string command = line.substr(0, space);
            const std::string arg =
                space == std::string::npos ? "" : Unescape(line.substr(space + 1));
            if (command == "show") {
                edit->exact = arg;
                edit->setText(QString::fromStdString(arg));
                edit->selectAll();
                window.raise();
                window.activateWindow();
                edit->setFocus();
                Answer("ok show");
            } else if (command == "clip") {
                QGuiApplication::clipboard()->setText(QString::fromStdString(arg));
                Answer("ok clip");
            } else if (command == "getclip") {
                Answer("clip:" + Escape(QGuiApplication::clipboard()->text().toStdString()));
            } else if (command == "active") {
                Answer(std::string("active:") +
                       (window.isActiveWindow() && edit->hasFocus() ? "1" : "0"));
            } else if (command == "quit") {
                Answer("ok quit");
                QApplication::quit();
            } else {
                Answer("error unknown command");
            }
        }
    });
    QTimer::singleShot(0, &app, []() { Answer("ready"); });
    return QApplication::exec();
}
