/*
 * Tests the configuration library against real files. Each case writes .cfg files into a fresh
 * temporary folder, sets the working directory and program path and calls InitConfig. It then
 * checks the values returned by GetConfigStr and GetConfigBool, the internal state seen through
 * InspectConfigState, the recorded messages, and the .Req request file produced by CloseConfig.
 * The ConfigTest fixture turns messages and fatal stops into recorded data, and TearDown resets
 * both after closing the library. Cases cover main-file search, line parsing, CONFIGFILE lists,
 * CONFIGINCLUDE files, the lookup cursor, typed requests, closing and request-file write faults.
 */
#include "config/q4Config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/process.h"
#include "tests/config/ConfigTestFolder.h"

namespace config {
namespace {

using config::testing::ScopedCwd;
using config::testing::SplitCrLf;
using config::testing::TempFolder;
using namespace std::string_literals;

// The source tags in request-file lines and in ConfigSourceText are lowercased paths, so
// expectations are built with the same function under the same code page.
std::string Lower(const std::string& s) {
    return platform::AnsiLowerCase(s);
}

// The prefix of the library's own messages; read errors instead begin with the file heading kHead,
// or its form without a line number.
const std::string kLib = ">>> q4Config: ";

// Runs each case against files in a fresh temporary folder. Messages and
// fatal stops are recorded instead of shown or acted upon.
class ConfigTest : public ::testing::Test {
  protected:
    struct Message {
        std::string caption;
        std::string text;
    };

    void SetUp() override {
        // false selects no console output, and the handler records each caption and text in place
        // of any display.
        SetMessageOutput(false, [this](const std::string& caption, const std::string& text) {
            messages.push_back({caption, text});
        });
        // Records each stop's exit code instead of ending the process; every fatal case here
        // expects code 1.
        SetFatalStopHandler([this](int code) { stops.push_back(code); });
    }

    void TearDown() override {
        // Closing first means any message or stop raised by the close still lands in this
        // fixture's vectors rather than ending the process or reaching the default output.
        CloseConfig();
        SetFatalStopHandler({});
        SetMessageOutput(false, {});
    }

    // Reads the configuration of the program at dir/programRel, started in
    // dir/cwdRel.
    void Start(const std::string& programRel = "bin/prog", const std::string& cwdRel = "work") {
        // The working folder and the program's folder must exist before ScopedCwd enters one and
        // the library searches the other; the program file itself is never created.
        dir.MakeDir(cwdRel);
        programPath = dir / programRel;
        std::filesystem::create_directories(std::filesystem::path(programPath).parent_path());
        // emplace destroys a previous ScopedCwd first, so a second Start in one test returns to
        // the original directory before entering the new one.
        cwd.emplace(dir / cwdRel);
        // Runs last, so the search sees the new working directory.
        InitConfig(programPath);
    }

    // Captions are dropped; most cases compare only the texts, in the order they were raised.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages) texts.push_back(m.text);
        return texts;
    }

    TempFolder dir;
    std::optional<ScopedCwd> cwd;
    std::string programPath;
    std::vector<Message> messages;
    std::vector<int> stops;
};

// ---------------------------------------------------------------- worked example

class WorkedExample : public ConfigTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WorkedExample, RequestFileLineByLine) {
    const bool verbose = GetParam();
    // Covers a doubled quote, #13#10 character codes and a trailing comment after the literal;
    // Spare is never requested.
    std::string main =
        "; example\r\n"
        "ConfigRequestFile := TRUE\r\n"
        "Greeting := 'It''s '#13#10'me'   ; comment\r\n"
        "Title    := 'Dialer'\r\n"
        "CONFIGINCLUDE := 'extra.cfg'\r\n"
        "Spare := 'x'\r\n";
    if (verbose) main += "ConfigVerbose := TRUE\r\n";
    dir.Write("dialer.cfg", main);
    dir.Write("extra.cfg", "Title := 'Dialer 2'\r\n");
    // With dialer.exe as the program and the folder itself as working directory, the main file
    // dialer.cfg is found by replacing the extension with .cfg.
    Start("dialer.exe", ".");

    // 'It''s '#13#10'me' decodes to It's, a blank, CR LF, and me.
    EXPECT_EQ(GetConfigStr("Greeting", "Hi"), "It's \r\nme");
    // extra.cfg is read after dialer.cfg, so its Title overrides the main file's.
    EXPECT_EQ(GetConfigStr("Title", ""), "Dialer 2");
    EXPECT_EQ(GetConfigStr("Footer", "Bye"), "Bye");
    CloseConfig();

    const std::string F = dir.path();
    const std::string f = Lower(F);
    // After the header there is one line per request in the order made, starting with the
    // library's own ConfigFile, ConfigRequestFile and ConfigVerbose lookups. Each line holds the
    // re-encoded value (the quote becomes #39), the default in brackets and the source file in
    // angle brackets. Unset variables appear as commented-out lines.
    std::vector<std::string> expected = {
        ";",
        ";---------------------------------.cfg-",
        "; ConfigFile := ; ['']",
        ";*** File " + F + "/dialer.cfg",
        ";*** Include " + F + "/extra.cfg",
        "ConfigRequestFile := TRUE; [FALSE] <" + f + "/dialer.cfg>",
        verbose ? "ConfigVerbose := TRUE; [FALSE] <" + f + "/dialer.cfg>"
                : "; ConfigVerbose := ; [FALSE]",
        "Greeting := 'It'#39's '#13#10'me'; ['Hi'] <" + f + "/dialer.cfg>",
        "Title := 'Dialer 2'; [''] <" + f + "/extra.cfg>",
        "; Footer := ; ['Bye']",
    };
    // Only verbose mode lists the unrequested SPARE and ends with the close note.
    if (verbose) {
        expected.push_back(";***>>> q4Config: Variable SPARE nicht angefordert.");
        expected.push_back(";***>>> q4Config: Close OK.");
    }
    bool allCrLf = false;
    EXPECT_EQ(SplitCrLf(dir.Read("dialer.Req"), &allCrLf), expected);
    EXPECT_TRUE(allCrLf);

    // In verbose mode the unrequested-variable note is also raised as a message, captioned with
    // the program path.
    if (verbose) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, F + "/dialer.exe");
        EXPECT_EQ(messages[0].text, kLib + "Variable SPARE nicht angefordert.");
    } else {
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_TRUE(stops.empty());
}

INSTANTIATE_TEST_SUITE_P(Verbose, WorkedExample, ::testing::Bool());

// ---------------------------------------------------------------- main file search

struct SearchCase {
    const char* program;
    bool inCwd;
    bool inProgramFolder;
    const char* expectedValue;  // nullptr: no configuration
    const char* expectedEntry0;
};

class MainFileSearch : public ConfigTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(MainFileSearch, WorkingDirectoryFirstThenProgramFolder) {
    const SearchCase& c = GetParam();
    if (c.inCwd) dir.Write("work/prog.cfg", "Where := 'cwd'\n");
    if (c.inProgramFolder) dir.Write("bin/prog.cfg", "Where := 'bin'\n");
    // For program bin/prog.bin the name sought is prog.cfg, so this work/prog.bin proves the
    // program's own name is never read as configuration.
    dir.Write("work/prog.bin", "Where := 'never'\n");  // the program file itself is not read
    Start(std::string("bin/") + c.program);

    // Entry 0 of the file table is the main file; when neither place has it, the entry holds the
    // program-folder path with " nicht gefunden" appended.
    EXPECT_EQ(InspectConfigState().tCfgFiles[0], dir / c.expectedEntry0);
    EXPECT_EQ(GetConfigStr("where", "default"), c.expectedValue ? c.expectedValue : "default");
    EXPECT_EQ(InspectConfigState().VarCount, c.expectedValue ? 1 : 0);
    EXPECT_TRUE(messages.empty());
}

// The working directory wins over the program folder, the program folder is the fallback, and with
// neither present every request gets its default and no variable is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainFileSearch,
    ::testing::Values(SearchCase{"prog", true, true, "cwd", "work/prog.cfg"},
                      SearchCase{"prog", true, false, "cwd", "work/prog.cfg"},
                      SearchCase{"prog", false, true, "bin", "bin/prog.cfg"},
                      SearchCase{"prog.bin", false, true, "bin", "bin/prog.cfg"},
                      SearchCase{"prog", false, false, nullptr, "bin/prog.cfg nicht gefunden"}));

// ---------------------------------------------------------------- line reader

struct ReadCase {
    const char* label;
    std::string content;
    std::vector<std::pair<std::string, std::string>> vars;  // sorted by name
    std::vector<std::string> messages;
};

// Heading of a read error in the main file, followed by the line number; further files omit the
// line part, as the message test below shows.
const std::string kHead = "Fehler beim Lesen des Config-Files <prog.cfg>!\r\nZeile Nr. ";

class LineReader : public ConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LineReader, StoresAssignmentsAndReportsFaultyLines) {
    const ReadCase& c = GetParam();
    dir.Write("work/prog.cfg", c.content);
    Start();
    const ConfigStateView state = InspectConfigState();
    std::vector<std::pair<std::string, std::string>> vars;
    // Source 1 marks the main file; list files get 100 plus their position and includes 200 plus
    // theirs, as the later tests show.
    for (const VarTyp& v : state.Vars) {
        vars.emplace_back(v.Name, v.Value);
        EXPECT_EQ(v.Source, 1);
    }
    EXPECT_EQ(vars, c.vars);
    EXPECT_EQ(state.VarCount, static_cast<std::int32_t>(c.vars.size()));
    EXPECT_EQ(Texts(), c.messages);
    // A faulty line only raises a message and is skipped; the rest of the file is still read.
    EXPECT_TRUE(state.ConfigOk);  // faulty lines are not fatal
}

// Names are trimmed of blanks and control characters and uppercased, while values are kept raw,
// quotes included. A semicolon ends the line only when it comes before any quote. A lone CR is
// dropped and Ctrl-Z ends the file. A line without a name before :=, or without := at all, is
// reported, and so is an empty value, which is reported under the uppercased name.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReader,
    ::testing::Values(
        ReadCase{"comments", "; c\n\n   \n;x := 1\n", {}, {}},
        ReadCase{
            "semicolon_after_quote", "Port := 'a' ; x := 'b'", {{"PORT", "'a' ; x := 'b'"}}, {}},
        ReadCase{"semicolon_before_quote",
                 "Flag := true ; on\nv := abc;def 'x'\n",
                 {{"FLAG", "true"}, {"V", "abc"}},
                 {}},
        ReadCase{"name_with_blanks", "My Key := 'v'", {{"MY KEY", "'v'"}}, {}},
        ReadCase{"first_operator_separates", "k := a := b", {{"K", "a := b"}}, {}},
        ReadCase{"crlf_lone_cr_and_last_line",
                 "a:=1\r\nb:=2\rx\r\nc:=3",
                 {{"A", "1"}, {"B", "2x"}, {"C", "3"}},
                 {}},
        ReadCase{"ctrl_z_at_line_start",
                 "a:=1\r\n\x1a"
                 "b:=2\r\n",
                 {{"A", "1"}},
                 {}},
        ReadCase{"ctrl_z_inside_line",
                 "a:=1\x1a"
                 "b:=2\n",
                 {{"A", "1"}},
                 {}},
        ReadCase{
            "control_characters_trimmed", "\t\x01 c \x02:= 'v' \x0b\x02\n", {{"C", "'v'"}}, {}},
        ReadCase{"later_definition_wins", "a := 1\nA := 2\n", {{"A", "2"}}, {}},
        ReadCase{"nul_byte_kept", "n := 'a\0b'"s, {{"N", "'a\0b'"s}}, {}},
        ReadCase{"utf8_letters_keep_case", "größe := 1", {{"GRößE", "1"}}, {}},
        ReadCase{"faulty_lines",
                 "x ; := 1\n:= 1\n; c\nEmpty := ; nothing\nabc\nok := 1\n",
                 {{"OK", "1"}},
                 {kHead + "1 - Kein Label deklariert.\r\nZeile: <x ; := 1>",
                  kHead + "2 - Kein Label deklariert.\r\nZeile: <:= 1>",
                  kHead + "4 - EMPTY: Undefinierte Zuweisung.\r\nZeile: <>",
                  kHead + "5 - Kein Label deklariert.\r\nZeile: <abc>"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ConfigTest, LinesHaveNoLengthLimit) {
    const std::string big(300000, 'x');  // longer than one read chunk
    dir.Write("work/prog.cfg", "Big := '" + big + "'\r\nAfter := 'y'\r\n");
    Start();
    // The line after the long one still parses, so reading keeps its position correctly across
    // chunk boundaries.
    EXPECT_EQ(GetConfigStr("Big", ""), big);
    EXPECT_EQ(GetConfigStr("After", ""), "y");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigTest, NamesAreUpperCasedUnderTheActiveCodePage) {
    // Under Windows-1252, byte 0xE4 uppercases to 0xC4; the lookup name is uppercased the same
    // way, so any mix of case finds it.
    platform::ScopedCodePage cp1252(platform::kCodePageWindows1252);
    dir.Write("work/prog.cfg", "\xE4pfel := 'x'\n");
    Start();
    ASSERT_EQ(InspectConfigState().Vars.size(), 1u);
    EXPECT_EQ(InspectConfigState().Vars[0].Name, "\xC4PFEL");
    EXPECT_EQ(GetConfigStr("\xC4pFeL", ""), "x");
}

// ---------------------------------------------------------------- messages

TEST_F(ConfigTest, MessageInAFurtherFileHasNoLineNumber) {
    // In a further file the heading carries no line number and runs straight into the fault text;
    // the caption is still the program path.
    dir.Write("work/prog.cfg", "CONFIGFILE := 'b.cfg'\n");
    dir.Write("work/b.cfg", "ok := 1\njunk\n");
    Start();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Fehler beim Lesen des Config-Files <b.cfg>!"
                                                "Kein Label deklariert.\r\nZeile: <junk>"});
    EXPECT_EQ(messages[0].caption, programPath);
}

TEST_F(ConfigTest, ConsoleProcessWritesMessagesToStandardOutput) {
    // true sends messages to standard output, one per line; here the read error starts with a BEL
    // and the library message does not.
    SetMessageOutput(true, {});
    // Eleven list names exceed the ten-file limit, which produces the second message.
    dir.Write("work/prog.cfg", "junk\nCONFIGFILE := 'a,b,c,d,e,f,g,h,i,j,k'\n");
    ::testing::internal::CaptureStdout();
    Start();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\a" + kHead + "1 - Kein Label deklariert.\r\nZeile: <junk>\n" + kLib +
                       "Zuviele Config-Files.\n");
}

TEST(IoErrorText, TableThenGenericText) {
    const std::vector<std::pair<int, std::string>> cases = {
        {2, "Datei nicht gefunden"},
        {3, "Ungültiger Dateiname"},
        {4, "Zu viele geöffnete Dateien"},
        {5, "Dateizugriff verweigert"},
        {100, "Versuch hinter dem Dateiende zu lesen"},
        {101, "Zu wenig Speicherplatz"},
        {106, "Ungültige numerische Eingabe"},
        {21, "E/A-Fehler 21"},
        {40, "E/A-Fehler 40"},
    };
    // Codes not in the table fall back to the generic text with the number, as 21 and 40 show.
    for (const auto& [code, text] : cases) EXPECT_EQ(IoErrorText(code), text) << code;
}

TEST_F(ConfigTest, OpenFailureOtherThanMissingIsReportedForEachAttempt) {
    // A regular file used as a folder: ENOTDIR, I/O code 3.
    dir.Write("work/prog.cfg", "CONFIGINCLUDE := 'x.cfg/sub'\nCONFIGINCLUDE := 'gone.cfg'\n");
    dir.Write("work/x.cfg", "");
    Start();
    const std::string m = kLib + "I/O-Fehler Nr. 3: Ungültiger Dateiname: x.cfg/sub";
    EXPECT_EQ(Texts(), (std::vector<std::string>{m, m}));  // a name with a folder is tried twice
    const ConfigStateView state = InspectConfigState();
    EXPECT_EQ(state.tCfgIncludes[1], "x.cfg/sub nicht gefunden");
    EXPECT_EQ(state.tCfgIncludes[2], "gone.cfg nicht gefunden");
    EXPECT_EQ(state.CurrentFile, dir / "bin/gone.cfg");
}

// ---------------------------------------------------------------- CONFIGFILE list

TEST_F(ConfigTest, ListFilesAreReadInOrderWithTheirSources) {
    // List names are searched like the main file, working directory first and then the program
    // folder. The list files are read after the main file, so b.cfg's A overrides the main A.
    dir.Write("work/prog.cfg", "CONFIGFILE := 'b.cfg,c.cfg'\nA := 'main'\n");
    dir.Write("work/b.cfg", "B := 'b'\nA := 'b'\n");
    dir.Write("bin/c.cfg", "C := 'c'\n");  // found beside the program
    Start();
    const ConfigStateView state = InspectConfigState();
    ASSERT_EQ(state.FileCount, 2);
    EXPECT_EQ(state.tCfgFiles[1], dir / "work/b.cfg");
    EXPECT_EQ(state.tCfgFiles[2], dir / "bin/c.cfg");
    std::vector<std::pair<std::string, std::int32_t>> sources;
    for (const VarTyp& v : state.Vars) sources.emplace_back(v.Name, v.Source);
    EXPECT_EQ(sources, (std::vector<std::pair<std::string, std::int32_t>>{
                           {"A", 101}, {"B", 101}, {"C", 102}, {"CONFIGFILE", 1}}));
    // The library itself requests CONFIGFILE when it evaluates the list, which sets its flag.
    EXPECT_TRUE(state.Vars[3].Requested);  // the list was evaluated
    EXPECT_EQ(GetConfigStr("a", ""), "b");
    // ConfigSourceText gives the lowercased source of the last request, with a leading blank and
    // angle brackets.
    EXPECT_EQ(ConfigSourceText(), " <" + Lower(dir / "work/b.cfg") + ">");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigTest, BlanksAroundListNamesArePartOfTheNames) {
    // The list is split only at commas with no trimming, so " c.cfg" names a different file from
    // "c.cfg".
    dir.Write("work/prog.cfg", "CONFIGFILE := 'b.cfg, c.cfg'\n");
    dir.Write("work/b.cfg", "");
    dir.Write("work/c.cfg", "Which := 'plain'\n");
    dir.Write("work/ c.cfg", "Which := 'blank'\n");
    Start();
    EXPECT_EQ(InspectConfigState().tCfgFiles[2], dir / "work/ c.cfg");
    EXPECT_EQ(GetConfigStr("Which", ""), "blank");
}

// An unquoted list value is a fatal fault. No further file is read, not even the include met
// earlier, so only CONFIGFILE is stored; include lines never become variables.
TEST_F(ConfigTest, MalformedListIsFatalAndReadsNoFurtherFile) {
    dir.Write("work/prog.cfg", "CONFIGINCLUDE := 'i.cfg'\nCONFIGFILE := b.cfg\n");
    dir.Write("work/b.cfg", "B := 'b'\n");
    dir.Write("work/i.cfg", "I := 'i'\n");
    Start();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Fehler beim Lesen des Config-Files <prog.cfg>!"
                                                "<CONFIGFILE>: Falsches String-Format."
                                                "\r\nZeile: <b.cfg>"});
    EXPECT_FALSE(InspectConfigState().ConfigOk);
    EXPECT_EQ(InspectConfigState().VarCount, 1);
    CloseConfig();
    // The stop itself waits for CloseConfig, which adds the final fatal note and then calls the
    // handler with 1.
    EXPECT_EQ(Texts().back(), kLib + "Fataler Fehler aufgetreten. Programm bricht ab.");
    EXPECT_EQ(stops, std::vector<int>{1});
}

// The table holds at most ten list files; each name beyond that raises its own message and is
// dropped, so the file named 11 is never read.
TEST_F(ConfigTest, NamesBeyondTheTenthAreReportedAndDropped) {
    for (const auto& [list, reports] :
         std::vector<std::pair<std::string, std::size_t>>{{"1,2,3,4,5,6,7,8,9,10", 0},
                                                          {"1,2,3,4,5,6,7,8,9,10,11", 1},
                                                          {"1,2,3,4,5,6,7,8,9,10,11,12", 2}}) {
        messages.clear();
        dir.Write("work/prog.cfg", "CONFIGFILE := '" + list + "'\n");
        dir.Write("work/11", "Eleven := 'read'\n");
        Start();
        EXPECT_EQ(InspectConfigState().FileCount, 10);
        EXPECT_EQ(messages.size(), reports);
        for (const auto& m : messages) EXPECT_EQ(m.text, kLib + "Zuviele Config-Files.");
        EXPECT_EQ(GetConfigStr("Eleven", "no"), "no");
        CloseConfig();
        // Restores the original directory so that the next round's Start builds its ScopedCwd
        // afresh.
        cwd.reset();
    }
}

TEST_F(ConfigTest, EmptyListNamesOpenNothing) {
    // Opening "" or the bare program folder would read a folder and report it.
    for (const auto& [list, count] : std::vector<std::pair<std::string, int>>{
             {"''", 1}, {"'a.cfg,,b.cfg'", 3}, {"',a.cfg'", 2}, {"'a.cfg,'", 1}}) {
        messages.clear();
        dir.Write("work/prog.cfg", "CONFIGFILE := " + list + "\n");
        Start();
        const ConfigStateView state = InspectConfigState();
        EXPECT_EQ(state.FileCount, count) << list;
        for (int i = 1; i <= state.FileCount; ++i) {
            EXPECT_NE(state.tCfgFiles[static_cast<std::size_t>(i)].find(" nicht gefunden"),
                      std::string::npos)
                << list << " " << i;
        }
        EXPECT_TRUE(messages.empty()) << list;
        CloseConfig();
        cwd.reset();
    }
}

// A CONFIGFILE assignment in a list file is stored and overrides the main value, yet the library
// reads no file for it.
TEST_F(ConfigTest, ListAssignmentOutsideTheMainFileReadsNothing) {
    dir.Write("work/prog.cfg", "CONFIGFILE := 'b.cfg'\n");
    dir.Write("work/b.cfg", "CONFIGFILE := 'c.cfg'\n");
    dir.Write("work/c.cfg", "C := 'c'\n");
    Start();
    EXPECT_EQ(InspectConfigState().FileCount, 1);
    EXPECT_EQ(GetConfigStr("ConfigFile", ""), "c.cfg");
    EXPECT_EQ(GetConfigStr("C", "none"), "none");
}

// ---------------------------------------------------------------- includes

TEST_F(ConfigTest, IncludesAreReadInTheOrderMet) {
    // Includes are queued and read after the main and list files, in the order they were met, with
    // source 200 plus their position. So i4, met in the list file, comes before i3, met inside i1,
    // and i3's V is read last and wins.
    dir.Write("work/prog.cfg",
              "A := 'one'\nCONFIGINCLUDE := 'i1.cfg'\nCONFIGINCLUDE := 'i2.cfg'\n"
              "CONFIGFILE := 'l.cfg'\n");
    dir.Write("work/l.cfg", "CONFIGINCLUDE := 'i4.cfg'\nV := 'l'\n");
    dir.Write("work/i1.cfg", "a := 'two'\nCONFIGINCLUDE := 'i3.cfg'\nV := '1'\n");
    dir.Write("work/i2.cfg", "V := '2'\n");
    dir.Write("work/i3.cfg", "V := '3'\n");
    dir.Write("work/i4.cfg", "W := '4'\n");
    Start();
    const ConfigStateView state = InspectConfigState();
    ASSERT_EQ(state.IncludeCount, 4);
    EXPECT_EQ(state.tCfgIncludes[1], dir / "work/i1.cfg");
    EXPECT_EQ(state.tCfgIncludes[2], dir / "work/i2.cfg");
    EXPECT_EQ(state.tCfgIncludes[3], dir / "work/i4.cfg");  // met in the list file
    EXPECT_EQ(state.tCfgIncludes[4], dir / "work/i3.cfg");  // met in an include
    std::vector<std::tuple<std::string, std::string, std::int32_t>> vars;
    for (const VarTyp& v : state.Vars) vars.emplace_back(v.Name, v.Value, v.Source);
    EXPECT_EQ(vars, (std::vector<std::tuple<std::string, std::string, std::int32_t>>{
                        {"A", "'two'", 201},
                        {"CONFIGFILE", "'l.cfg'", 1},
                        {"V", "'3'", 204},
                        {"W", "'4'", 203}}));
    EXPECT_TRUE(messages.empty());
}

// Each read of self.cfg queues two more copies, so the table fills to its limit of twenty. Only
// the first excess include is reported; the rest are dropped silently and the fault is not fatal.
TEST_F(ConfigTest, SelfIncludeStopsAtTwentyWithOneMessage) {
    dir.Write("work/prog.cfg", "CONFIGINCLUDE := 'self.cfg'\n");
    dir.Write("work/self.cfg", "CONFIGINCLUDE := 'self.cfg'\nCONFIGINCLUDE := 'self.cfg'\n");
    Start();
    const ConfigStateView state = InspectConfigState();
    EXPECT_EQ(state.IncludeCount, 20);
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(state.tCfgIncludes[static_cast<std::size_t>(i)], dir / "work/self.cfg");
    }
    EXPECT_EQ(Texts(), std::vector<std::string>{kLib + "Zuviele Include-Files."});
    EXPECT_TRUE(state.ConfigOk);
}

// An unquoted include name becomes an empty entry that is not found; there is no message and no
// fatal flag, and later includes are still read.
TEST_F(ConfigTest, MalformedIncludeLiteralIsAnIncludeThatIsNotFound) {
    dir.Write("work/prog.cfg", "CONFIGINCLUDE := x.cfg\nCONFIGINCLUDE := 'y.cfg'\n");
    dir.Write("work/x.cfg", "X := 'x'\n");
    dir.Write("work/y.cfg", "Y := 'y'\n");
    Start();
    const ConfigStateView state = InspectConfigState();
    EXPECT_EQ(state.tCfgIncludes[1], " nicht gefunden");
    EXPECT_EQ(state.tCfgIncludes[2], dir / "work/y.cfg");
    EXPECT_EQ(GetConfigStr("X", "none"), "none");
    EXPECT_EQ(GetConfigStr("Y", ""), "y");
    EXPECT_TRUE(messages.empty());
}

// The #0 keeps a NUL inside the decoded name, which makes both candidates invalid names with code
// 3; the entry keeps the whole name, NUL included.
TEST_F(ConfigTest, NameWithNulByteOpensNothing) {
    dir.Write("work/prog.cfg", "CONFIGINCLUDE := 'x.cfg'#0'junk'\n");
    dir.Write("work/x.cfg", "X := 'x'\n");
    Start();
    const std::string m = kLib + "I/O-Fehler Nr. 3: Ungültiger Dateiname: x.cfg\0junk"s;
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{m, kLib + "I/O-Fehler Nr. 3: Ungültiger Dateiname: " +
                                               dir / "bin/x.cfg\0junk"s}));
    EXPECT_EQ(InspectConfigState().tCfgIncludes[1], "x.cfg\0junk nicht gefunden"s);
    EXPECT_EQ(GetConfigStr("X", "none"), "none");
}

// Reading a folder fails with EISDIR, which appears as code 21 here; the error is not fatal.
TEST_F(ConfigTest, ReadErrorIsReportedAndTheRestOfTheFileSkipped) {
    // A folder opens but cannot be read (EISDIR); the next include is read.
    dir.MakeDir("work/sub");
    dir.Write("work/prog.cfg", "CONFIGINCLUDE := 'sub'\nCONFIGINCLUDE := 'after.cfg'\n");
    dir.Write("work/after.cfg", "After := 'yes'\n");
    Start();
    EXPECT_EQ(Texts(), std::vector<std::string>{kLib + "I/O-Fehler Nr. 21: E/A-Fehler 21: sub"});
    EXPECT_EQ(GetConfigStr("After", ""), "yes");
    EXPECT_TRUE(InspectConfigState().ConfigOk);
}

// Neither a FIFO with no writer nor an endless /dev/zero blocks the start; only /dev/zero raises a
// message, with code 27, and the line after both includes is still stored.
TEST_F(ConfigTest, EndlessOrBlockingFilesDoNotHangTheStart) {
    dir.MakeDir("work");
    ASSERT_EQ(::mkfifo((dir / "work/fifo").c_str(), 0600), 0);
    dir.Write("work/prog.cfg",
              "CONFIGINCLUDE := 'fifo'\nCONFIGINCLUDE := '/dev/zero'\nLast := 'x'\n");
    Start();
    EXPECT_EQ(Texts(),
              std::vector<std::string>{kLib + "I/O-Fehler Nr. 27: E/A-Fehler 27: /dev/zero"});
    EXPECT_EQ(GetConfigStr("Last", ""), "x");
}

// ---------------------------------------------------------------- lookup cursor

TEST_F(ConfigTest, CursorWalksForwardAndRestartsForEarlierNames) {
    // Variables are kept sorted by name, so the indices are A=1, B=2, C=3, D=4, E=5.
    dir.Write("work/prog.cfg", "E := 'e'\nC := 'c'\nA := 'a'\nD := 'd'\nB := 'b'\n");
    Start();
    // The start-up's own lookups (CONFIGREQUESTFILE, CONFIGVERBOSE) stop at D.
    ASSERT_EQ(InspectConfigState().CursorIndex, 4);
    struct Step {
        const char* name;
        bool found;
        std::int32_t cursor;
        std::int32_t steps;
    };
    // Steps count the moves past the starting point. For "b" with the cursor at D, the search
    // restarts at A at no cost and takes one step to B. For "ZZ" from C it visits D, E, A, B and
    // C, which is five steps, and ends not found at C.
    const std::vector<Step> steps = {
        {"c", true, 3, 2},   {"D", true, 4, 1},  // the next name costs one step
        {"d", true, 4, 0},   {"b", true, 2, 1},  // an earlier name restarts at the start
        {"BB", false, 3, 1},                     // stops at the first name after it
        {"ZZ", false, 3, 5},                     // one full circle, back where it began
        {"A", true, 1, 0},   {"E", true, 5, 4},
    };
    for (const Step& s : steps) {
        const std::string got = GetConfigStr(s.name, "-");
        const ConfigStateView state = InspectConfigState();
        EXPECT_EQ(state.Found, s.found) << s.name;
        EXPECT_EQ(state.CursorIndex, s.cursor) << s.name;
        EXPECT_EQ(state.LastLookupSteps, s.steps) << s.name;
        EXPECT_EQ(got, s.found ? Lower(s.name).substr(0, 1) : "-") << s.name;
    }
    // An empty name finds nothing and returns the default.
    EXPECT_EQ(GetConfigStr("", "empty"), "empty");
    EXPECT_TRUE(messages.empty());
}

// ---------------------------------------------------------------- typed requests

struct BoolCase {
    const char* value;
    bool defaultValue;
    bool result;
    bool valid;
};

class BoolRequest : public ConfigTest, public ::testing::WithParamInterface<BoolCase> {};

// Only unquoted true or false in any case is valid. Any other value returns the default, raises a
// message that uses the name as requested, clears ConfigOk and leads to a fatal stop at close.
TEST_P(BoolRequest, OnlyTrueOrFalseInAnyCase) {
    const BoolCase& c = GetParam();
    dir.Write("work/prog.cfg", std::string("Flag := ") + c.value + "\n");
    Start();
    EXPECT_EQ(GetConfigBool("fLaG", c.defaultValue), c.result);
    EXPECT_EQ(InspectConfigState().ConfigOk, c.valid);
    if (c.valid) {
        EXPECT_TRUE(messages.empty());
    } else {
        EXPECT_EQ(Texts(), std::vector<std::string>{kLib + "<fLaG>: Typ BOOLEAN angefordert."});
    }
    CloseConfig();
    EXPECT_EQ(stops, c.valid ? std::vector<int>{} : std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoolRequest,
    ::testing::Values(BoolCase{"true", false, true, true}, BoolCase{"True", false, true, true},
                      BoolCase{"TRUE", false, true, true}, BoolCase{"fAlSe", true, false, true},
                      BoolCase{"'TRUE'", false, false, false}, BoolCase{"1", true, true, false},
                      BoolCase{"yes", false, false, false}));

TEST_F(ConfigTest, FailingBooleanRequestSplitsItsRequestLine) {
    dir.Write("prog.cfg", "ConfigRequestFile := TRUE\nFlag := yes\n");
    Start("prog", ".");
    EXPECT_TRUE(GetConfigBool("Flag", true));
    CloseConfig();
    // A failed boolean request writes an empty value followed by the error after ";***". The
    // default goes on its own comment line, and the fatal note comes last.
    const std::vector<std::string> lines = SplitCrLf(dir.Read("prog.Req"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{
                  "Flag := ;***>>> q4Config: <Flag>: Typ BOOLEAN angefordert.", "; [TRUE]",
                  ";***>>> q4Config: Fataler Fehler aufgetreten. Programm bricht ab."}));
    EXPECT_EQ(stops, std::vector<int>{1});
}

TEST_F(ConfigTest, StringRequests) {
    dir.Write("prog.cfg", "ConfigRequestFile := TRUE\nEmpty := ''\nTwice := 'x'\nBad := abc\n");
    Start("prog", ".");
    // An empty literal is a valid value, so it is returned instead of the default.
    EXPECT_EQ(GetConfigStr("Empty", "default"), "");
    EXPECT_EQ(GetConfigStr("Twice", ""), "x");
    // Each repeated request writes its own request line, as the expected lines below show.
    EXPECT_EQ(GetConfigStr("Twice", ""), "x");
    EXPECT_TRUE(messages.empty());
    // An unquoted string value is a format fault: it returns an empty string, raises a read-error
    // message, clears ConfigOk and leads to a fatal stop at close.
    EXPECT_EQ(GetConfigStr("Bad", "default"), "");  // not the default
    EXPECT_EQ(Texts(), std::vector<std::string>{"Fehler beim Lesen des Config-Files <prog.cfg>!"
                                                "<Bad>: Falsches String-Format.\r\nZeile: <abc>"});
    EXPECT_FALSE(InspectConfigState().ConfigOk);
    CloseConfig();
    const std::string src = " <" + Lower(dir / "prog.cfg") + ">";
    const std::vector<std::string> lines = SplitCrLf(dir.Read("prog.Req"));
    ASSERT_GE(lines.size(), 7u);
    // The fault text is split at its CR LF into two ";***" comment lines, and then the default and
    // the fatal note follow.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
              (std::vector<std::string>{
                  "Empty := ''; ['default']" + src, "Twice := 'x'; ['']" + src,
                  "Twice := 'x'; ['']" + src,
                  "Bad := ;***Fehler beim Lesen des Config-Files <prog.cfg>!<Bad>: Falsches "
                  "String-Format.",
                  ";***Zeile: <abc>", "; ['default']",
                  ";***>>> q4Config: Fataler Fehler aufgetreten. Programm bricht ab."}));
    EXPECT_EQ(stops, std::vector<int>{1});
}

TEST_F(ConfigTest, SectionLinesAreThirtyNineWide) {
    dir.Write("prog.cfg", "ConfigRequestFile := TRUE\n");
    Start("prog", ".");
    const std::string t37(37, 'T');
    ConfigSection("");
    ConfigSection("Net");
    ConfigSection(t37);
    ConfigSection(t37 + "XYZ");
    CloseConfig();
    const std::vector<std::string> lines = SplitCrLf(dir.Read("prog.Req"));
    ASSERT_GE(lines.size(), 8u);
    // Each section writes a ";" line and then a line of exactly 39 characters: ";", dashes, the
    // title and a final "-". For example "Net" gets 34 dashes, since 1+34+3+1 is 39. A title
    // longer than 37 characters is cut to 37.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 8, lines.end()),
              (std::vector<std::string>{";", ";" + std::string(37, '-') + "-", ";",
                                        ";" + std::string(34, '-') + "Net-", ";", ";" + t37 + "-",
                                        ";", ";" + t37 + "-"}));
}

TEST_F(ConfigTest, SectionWithoutRequestFileWritesNothing) {
    dir.Write("prog.cfg", "X := 'x'\n");
    Start("prog", ".");
    ConfigSection("Net");
    CloseConfig();
    // Sections are written only while a request file is open, so without ConfigRequestFile no file
    // is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "prog.Req"));
}

// ---------------------------------------------------------------- closing

TEST_F(ConfigTest, RequestsAfterCloseConfigYieldTheDefault) {
    dir.Write("work/prog.cfg", "Url := 'u'\n");
    Start();
    EXPECT_EQ(GetConfigStr("url", ""), "u");
    CloseConfig();
    EXPECT_TRUE(messages.empty());
    // After close, requests return their default and report the uppercased name, but this is not
    // fatal and ConfigSourceText is empty.
    EXPECT_EQ(GetConfigStr("url", "late"), "late");
    EXPECT_TRUE(GetConfigBool("Flag", true));
    EXPECT_EQ(ConfigSourceText(), "");
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{
                  kLib + "<URL> angefordert - Zugriff nach CloseConfig nicht zulaessig.",
                  kLib + "<FLAG> angefordert - Zugriff nach CloseConfig nicht zulaessig."}));
    CloseConfig();  // the second call does nothing
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(stops.empty());
}

TEST_F(ConfigTest, RequestsAfterCloseWithoutVariablesAreSilent) {
    // No configuration file exists here, so nothing was stored, and late requests after close stay
    // silent.
    Start();
    CloseConfig();
    EXPECT_EQ(GetConfigStr("url", "late"), "late");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigTest, ThrowingStopHandlerLeavesTheLibraryClosed) {
    SetFatalStopHandler([](int code) { throw FatalConfigStop{code}; });
    // maybe is an invalid boolean, met by the library's own ConfigVerbose lookup during start-up.
    dir.Write("work/prog.cfg", "ConfigVerbose := maybe\n");
    Start();
    try {
        CloseConfig();
        ADD_FAILURE() << "no stop";
    } catch (const FatalConfigStop& stop) {
        EXPECT_EQ(stop.exitCode, 1);
    }
    // The library is marked closed even though the handler threw, so ConfigExitHook finds nothing
    // left to do and adds no message.
    EXPECT_TRUE(InspectConfigState().Closed);
    ConfigExitHook();  // finds the library closed
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{kLib + "<ConfigVerbose>: Typ BOOLEAN angefordert.",
                                        kLib + "Fataler Fehler aufgetreten. Programm bricht ab."}));
    // A new start begins afresh.
    dir.Write("work/prog.cfg", "X := 'x'\n");
    // A new InitConfig after the aborted close reads the rewritten file normally.
    InitConfig(programPath);
    EXPECT_TRUE(InspectConfigState().ConfigOk);
    EXPECT_EQ(GetConfigStr("x", ""), "x");
}

TEST_F(ConfigTest, FatalErrorEndsTheProcessWithExitCodeOne) {
    dir.Write("work/prog.cfg", "ConfigRequestFile := perhaps\n");
    // With no handler the fatal stop at close ends the process with code 1; _Exit(7) would show up
    // only if it did not.
    EXPECT_EXIT(
        {
            SetFatalStopHandler({});
            Start();
            CloseConfig();
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(ConfigTest, ExitHookClosesAnOpenConfiguration) {
    // The library reads the configuration named after the running test binary.
    const std::string cfgName =
        std::filesystem::path(platform::ExecutablePath()).stem().string() + ".cfg";
    dir.Write(cfgName, "ConfigVerbose := maybe\n");
    cwd.emplace(dir.path());
    // The exit hook closes the still-open configuration when std::exit runs, and the invalid
    // ConfigVerbose then turns exit 0 into code 1.
    EXPECT_EXIT(
        {
            SetFatalStopHandler({});
            StartConfigLibrary(true, {});
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    // An explicit CloseConfig already stops with 1, which the _Exit(7) guard confirms.
    EXPECT_EXIT(
        {
            SetFatalStopHandler({});
            StartConfigLibrary(true, {});
            CloseConfig();  // stops with 1; the hook must not run it again
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(1), "");
    dir.Write(cfgName, "ConfigVerbose := TRUE\n");
    // With a valid file the hook closes without a stop, so the exit code stays 0.
    EXPECT_EXIT(
        {
            StartConfigLibrary(true, {});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- request file faults

TEST_F(ConfigTest, RequestFileThatCannotBeCreatedIsReported) {
    dir.Write("prog.cfg", "ConfigRequestFile := TRUE\nX := 'x'\n");
    // A folder in the request file's place makes creation fail with code 21. The request file
    // stays off while values are still served, and nothing is fatal.
    dir.MakeDir("prog.Req");
    Start("prog", ".");
    EXPECT_FALSE(InspectConfigState().RequestOn);
    EXPECT_EQ(GetConfigStr("X", ""), "x");
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           kLib + "I/O-Fehler Nr. 21: E/A-Fehler 21: " + dir / "prog.Req"});
    CloseConfig();
    EXPECT_TRUE(stops.empty());
}

TEST_F(ConfigTest, RequestFileWriteErrorIsReportedOnce) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A symlink to /dev/full makes every write fail, reported as code 101. With one request the
    // failure appears at close, with 5000 it appears while requests are being written, and either
    // way only one message is raised and no stop follows.
    for (const int requests : {1, 5000}) {  // fails at close, or while requests are written
        messages.clear();
        dir.Write("prog.cfg", "ConfigRequestFile := TRUE\nX := 'x'\n");
        std::filesystem::remove(dir / "prog.Req");
        std::filesystem::create_symlink("/dev/full", dir / "prog.Req");
        Start("prog", ".");
        for (int i = 0; i < requests; ++i) EXPECT_EQ(GetConfigStr("X", ""), "x");
        CloseConfig();
        EXPECT_EQ(Texts(), std::vector<std::string>{kLib +
                                                    "I/O-Fehler Nr. 101: Zu wenig "
                                                    "Speicherplatz: " +
                                                    dir / "prog.Req"})
            << requests;
        EXPECT_TRUE(stops.empty());
        cwd.reset();
    }
}

}  // namespace
}  // namespace config
