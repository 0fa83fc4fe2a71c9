// Version information and file facts: file version, version strings, dump,
// last-write date text, module path; against files built here, against a DLL
// made by the Windows resource toolchain, and against this test program,
// which carries the project's own version resource.
#include "util/GetVersionInfo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "platform/version_resource.h"
#include "tools/versionres/versionres.h"

// Handed to posix_spawn so the tools inherit the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using versionres::Bytes;

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "roriroz-vi-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string p = Path(name);
        // The string's bytes are written unchanged because the stream is in binary mode.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // Copies the bytes into a string so both overloads write the same way.
    std::string Write(const std::string& name, const Bytes& content) const {
        return Write(name, std::string(content.begin(), content.end()));
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// Sets a file's last-write time to a local date and time.
void SetLocalWriteTime(const std::string& path, int year, int month, int day, int hour, int min,
                       int sec) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    // A value of -1 lets mktime decide on daylight saving, so the file reads back as the given
    // local wall time.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    // Access and modification times are both set to the same second, without nanoseconds.
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string Join(std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts) s += p;
    return s;
}

// The worked example of the version report: file version 1.2.3.4, one German
// translation with five of the ten keys, stored here in a scrambled order.
versionres::VersionInfo DialerInfo() {
    versionres::VersionInfo info;
    info.fileVersion = {1, 2, 3, 4};
    info.productVersion = {1, 2, 0, 0};
    info.tables = {{0x0407,
                    0x04E4,
                    {{"ProductVersion", "1.2"},
                     {"FileVersion", "1.2.3.4"},
                     {"CompanyName", "Example Ltd"},
                     {"ProductName", "Dialer"},
                     {"FileDescription", "Dial tool"}}}};
    info.translations = {{0x0407, 0x04E4}};
    return info;
}

TEST(VersionInfo, WorkedExampleSegmentsAndDumpLines) {
    TempFolder dir;
    const std::string file =
        dir.Write("dialer", versionres::MinimalPe(versionres::Encode(DialerInfo()), false));
    SetLocalWriteTime(file, 2011, 3, 5, 14, 7, 32);

    util::VS_FIXEDFILEINFO info{};
    // GetVersionStrings opens with "\r\n", then gives for each translation its hex ID and language
    // name followed by one "key = value" line per key, each line prefixed with "\r\n" and the
    // indent. A closing "\r\n" ends each translation.
    EXPECT_EQ(util::GetVersionStrings(file, info, "  "),
              Join({"\r\n", "  040704E4 German (Germany)", "\r\n  CompanyName = Example Ltd",
                    "\r\n  FileDescription = Dial tool", "\r\n  FileVersion = 1.2.3.4",
                    "\r\n  ProductName = Dialer", "\r\n  ProductVersion = 1.2", "\r\n"}));
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(info.dwFileVersionLS, 0x00030004u);
    // The product version {1, 2, 0, 0} packs its major and minor parts into 0x00010002.
    EXPECT_EQ(info.dwProductVersionMS, 0x00010002u);

    EXPECT_EQ(util::GetFileVersionString(file), "1.2.3.4");
    // The dump is the path, the file version and the date in parentheses, then ":\r\n", the
    // unindented strings, and a final "\r\n".
    EXPECT_EQ(util::GetVersionInfoDump(file),
              Join({file, " 1.2.3.4 (2011-03-05 14:07:32):\r\n", "\r\n",
                    "040704E4 German (Germany)\r\n", "CompanyName = Example Ltd\r\n",
                    "FileDescription = Dial tool\r\n", "FileVersion = 1.2.3.4\r\n",
                    "ProductName = Dialer\r\n", "ProductVersion = 1.2\r\n", "\r\n"}));
}

TEST(VersionInfo, TwoTranslationsInStoredOrderWithKeysInTableOrder) {
    versionres::VersionInfo info;
    info.fileVersion = {65535, 0, 10, 65534};
    // The tables are stored in the opposite order of the translation list,
    // and the keys in no particular order; an empty value and a key that is
    // not asked for are among them.
    info.tables = {
        {0x0407,
         0x04E4,
         {{"Comments", "Kommentar"},
          {"PrivateBuild", "nicht gefragt"},
          {"LegalCopyright", "\xC2\xA9 Beispiel"},
          {"CompanyName", "Beispiel GmbH"}}},
        {0x0409,
         0x04B0,
         {{"ProductName", "Dialer"}, {"InternalName", ""}, {"CompanyName", "Example Ltd"}}},
    };
    // The translation list decides the table order; 0x1234 with code page 0 has no table but is
    // still listed, with the unknown-language name.
    info.translations = {{0x0409, 0x04B0}, {0x0407, 0x04E4}, {0x1234, 0x0000}};
    TempFolder dir;
    const std::string file =
        dir.Write("two", versionres::MinimalElf(versionres::Encode(info), true));

    util::VS_FIXEDFILEINFO fixed{};
    EXPECT_EQ(util::GetVersionStrings(file, fixed, ""),
              "\r\n040904B0 English (United States)"
              "\r\nCompanyName = Example Ltd"
              "\r\nInternalName = "
              "\r\nProductName = Dialer"
              "\r\n"
              "\r\n040704E4 German (Germany)"
              "\r\nCompanyName = Beispiel GmbH"
              "\r\nLegalCopyright = \xC2\xA9 Beispiel"
              "\r\nComments = Kommentar"
              "\r\n"
              // A translation without a string table lists no keys.
              "\r\n12340000 Unknown language 0x1234"
              "\r\n");
    // Each 16-bit half prints in decimal, so 65535 and 65534 appear in full.
    EXPECT_EQ(util::GetFileVersionString(file), "65535.0.10.65534");
}

TEST(VersionInfo, ResourceWithoutTranslationsOrFixedInformation) {
    TempFolder dir;
    versionres::VersionInfo noTranslations = DialerInfo();
    noTranslations.translations.clear();
    const std::string file =
        dir.Write("a", versionres::MinimalElf(versionres::Encode(noTranslations), false));
    util::VS_FIXEDFILEINFO info{};
    // With an empty translation list the text is entirely empty, without even the opening "\r\n".
    EXPECT_EQ(util::GetVersionStrings(file, info, "  "), "");
    EXPECT_EQ(info.dwFileVersionLS, 0x00030004u);  // the fixed information is still copied
    EXPECT_EQ(util::GetFileVersionString(file), "1.2.3.4");
}

TEST(VersionInfo, FileWithoutResourceAndMissingFile) {
    TempFolder dir;
    const std::string plain = dir.Write("plain.txt", std::string("no resource here"));
    SetLocalWriteTime(plain, 2020, 1, 2, 3, 4, 6);
    util::VS_FIXEDFILEINFO info{};
    // The nonzero value proves that a failed read zeroes the structure.
    info.dwFileVersionMS = 77;  // filled with zeros on every call
    EXPECT_EQ(util::GetVersionStrings(plain, info, "  "), "");
    EXPECT_EQ(info.dwFileVersionMS, 0u);
    EXPECT_EQ(util::GetFileVersionString(plain), "0.0.0.0");
    EXPECT_EQ(util::GetVersionInfoDump(plain), plain + " 0.0.0.0 (2020-01-02 03:04:06):\r\n\r\n");

    const std::string missing = dir.Path("missing.exe");
    EXPECT_EQ(util::GetFileVersionString(missing), "0.0.0.0");
    // A missing file's name comes back unchanged.
    EXPECT_EQ(util::GetLongFileName(missing), missing);
    EXPECT_EQ(util::GetFileDateText(missing), "[" + missing + ": not found]");
    // A missing date puts the bracketed not-found text inside the parentheses.
    EXPECT_EQ(util::GetVersionInfoDump(missing),
              missing + " 0.0.0.0 ([" + missing + ": not found]):\r\n\r\n");
    EXPECT_EQ(util::GetFileVersionString(""), "0.0.0.0");
    EXPECT_EQ(util::GetFileDateText(""), "[: not found]");
}

TEST(VersionInfo, FileDateText) {
    TempFolder dir;
    const std::string file = dir.Write("f", std::string("x"));
    struct Case {
        int year, month, day, hour, min, sec;
        std::string text;
    };
    // Years outside 1980 to 2107 give the bracketed not-found text, as for a missing file.
    const Case cases[] = {
        {2011, 3, 5, 14, 7, 33, "2011-03-05 14:07:32"},  // odd second: the one before
        {2011, 3, 5, 14, 7, 32, "2011-03-05 14:07:32"},
        {1999, 12, 31, 23, 59, 59, "1999-12-31 23:59:58"},
        {1980, 1, 1, 0, 0, 1, "1980-01-01 00:00:00"},
        {2107, 12, 31, 23, 59, 59, "2107-12-31 23:59:58"},
        {1979, 12, 31, 12, 0, 0, "[" + file + ": not found]"},  // before DOS time
        {2108, 1, 1, 12, 0, 0, "[" + file + ": not found]"},    // after it
    };
    for (const auto& c : cases) {
        SetLocalWriteTime(file, c.year, c.month, c.day, c.hour, c.min, c.sec);
        EXPECT_EQ(util::GetFileDateText(file), c.text) << c.year << " " << c.sec;
    }
    // Folders give the not-found text as well, both the temporary folder with its trailing
    // separator and a subfolder.
    EXPECT_EQ(util::GetFileDateText(dir.Path("")), "[" + dir.Path("") + ": not found]");
    const std::string folder = dir.Path("sub");
    fs::create_directory(folder);
    EXPECT_EQ(util::GetFileDateText(folder), "[" + folder + ": not found]");
}

TEST(VersionInfo, FormatFileDateAndFileVersion) {
    std::tm t{};
    t.tm_year = 2011 - 1900;
    // tm_mon counts from 0, so 2 is March; every field is zero-padded.
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 4;
    t.tm_min = 7;
    t.tm_sec = 9;
    EXPECT_EQ(util::FormatFileDate(t), "2011-03-05 04:07:09");
    t.tm_mon = 12;  // no such month
    EXPECT_EQ(util::FormatFileDate(t), "");

    util::VS_FIXEDFILEINFO info{};
    EXPECT_EQ(util::FormatFileVersion(info), "0.0.0.0");
    // 0xFFFF0001 gives 65535.1 and 0x00100000 gives 16.0.
    info.dwFileVersionMS = 0xFFFF0001;
    info.dwFileVersionLS = 0x00100000;
    EXPECT_EQ(util::FormatFileVersion(info), "65535.1.16.0");
}

// Its address lies in the mapping of this program's own code.
void AFunctionOfThisProgram() {}

TEST(VersionInfo, ModulePathOfAnAddress) {
    const std::string self = platform::ExecutablePath();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(util::GetModulePathOfAddress(reinterpret_cast<const void*>(&AFunctionOfThisProgram)),
              self);
    const int onTheStack = 0;
    // A stack address lies in an anonymous mapping, and null lies in none, so both give "".
    EXPECT_EQ(util::GetModulePathOfAddress(&onTheStack), "");
    EXPECT_EQ(util::GetModulePathOfAddress(nullptr), "");
}

TEST(VersionInfo, ThisProgramCarriesTheProjectVersion) {
    const std::string self = platform::ExecutablePath();
    // RORIROZ_PROJECT_VERSION must be a string literal, because it is joined to neighbouring
    // literals below.
    EXPECT_EQ(util::GetFileVersionString(self), RORIROZ_PROJECT_VERSION);
    util::VS_FIXEDFILEINFO info{};
    const std::string strings = util::GetVersionStrings(self, info, "");
    // The program's own resource lists the German table first.
    EXPECT_EQ(strings.rfind("\r\n040704E4 German (Germany)\r\n", 0), 0u) << strings;
    EXPECT_NE(strings.find("\r\nFileVersion = " RORIROZ_PROJECT_VERSION "\r\n"), std::string::npos);
    EXPECT_NE(strings.find("\r\nProductVersion = " RORIROZ_PROJECT_VERSION "\r\n"),
              std::string::npos);
    EXPECT_NE(strings.find("\r\nProductName = rorIroz\r\n"), std::string::npos);
    const std::string dump = util::GetVersionInfoDump(self);
    EXPECT_EQ(dump.rfind(self + " " RORIROZ_PROJECT_VERSION " (", 0), 0u) << dump;
}

// ---------------------------------------------------------------------------
// A DLL made by the Windows resource compiler and linker of Debian's mingw-w64
// binutils is read exactly as its resource script says.

int RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // posix_spawn takes non-const pointers, but args outlives the call and the strings are not
    // changed.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so argv[0] must be a full path.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A signal can interrupt waitpid; it is retried until the child's status arrives.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal counts as failure, like a spawn error.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The keys are scrambled, one value is empty, PrivateBuild is outside the reported keys, and the
// translation list names English first.
constexpr const char* kScript = R"(1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 5,6,7,8
FILEFLAGSMASK 0x3f
FILEFLAGS 0
FILEOS 0x40004
FILETYPE 2
FILESUBTYPE 0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040704E4"
    BEGIN
      VALUE "ProductVersion", "1.2"
      VALUE "OriginalFilename", "dialer.dll"
      VALUE "FileDescription", "Wähltool 😀"
      VALUE "CompanyName", "Beispiel GmbH"
      VALUE "Comments", ""
      VALUE "PrivateBuild", "nicht gefragt"
    END
    BLOCK "040904B0"
    BEGIN
      VALUE "LegalTrademarks", "Dialer™"
      VALUE "ProductName", "Dialer"
      VALUE "CompanyName", "Example Ltd"
      VALUE "FileVersion", "1.2.3.4"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 0x04B0, 0x0407, 0x04E4
  END
END
)";

// The same resource described for our own writer.
versionres::VersionInfo ScriptInfo() {
    versionres::VersionInfo info;
    info.fileVersion = {1, 2, 3, 4};
    info.productVersion = {5, 6, 7, 8};
    // File OS and file type are set here to the same values the script gives.
    info.fileOS = 0x40004;
    info.fileType = 2;
    info.tables = {
        {0x0407,
         0x04E4,
         {{"ProductVersion", "1.2"},
          {"OriginalFilename", "dialer.dll"},
          {"FileDescription", "W\xC3\xA4hltool \xF0\x9F\x98\x80"},
          {"CompanyName", "Beispiel GmbH"},
          {"Comments", ""},
          {"PrivateBuild", "nicht gefragt"}}},
        {0x0409,
         0x04B0,
         {{"LegalTrademarks", "Dialer\xE2\x84\xA2"},
          {"ProductName", "Dialer"},
          {"CompanyName", "Example Ltd"},
          {"FileVersion", "1.2.3.4"}}},
    };
    info.translations = {{0x0409, 0x04B0}, {0x0407, 0x04E4}};
    return info;
}

TEST(VersionInfoWindowsToolchain, DllFromAResourceScriptReadsAsTheScriptSays) {
    const std::string windres = RORIROZ_WINDRES, ld = RORIROZ_MINGW_LD,
                      objcopy = RORIROZ_MINGW_OBJCOPY, cc = RORIROZ_C_COMPILER;
    // The tool paths come from build macros; an empty one means the tool is missing, and the test
    // is skipped.
    if (windres.empty() || ld.empty() || objcopy.empty())
        GTEST_SKIP() << "mingw-w64 binutils (windres, ld, objcopy) not installed";

    TempFolder dir;
    const std::string rc = dir.Write("dialer.rc", std::string(kScript));
    const std::string obj = dir.Path("dialer.o"), dll = dir.Path("dialer.dll"),
                      dll32 = dir.Path("dialer32.dll");
    // The C compiler serves as windres' preprocessor; code page 65001 is UTF-8, and the output is
    // a COFF object.
    ASSERT_EQ(RunTool({windres, "--preprocessor=" + cc, "--preprocessor-arg=-E",
                       "--preprocessor-arg=-xc", "-c", "65001", rc, "-O", "coff", "-o", obj}),
              0);
    // Links the object into a DLL with entry point 0.
    ASSERT_EQ(RunTool({ld, "--dll", "-e", "0", "-o", dll, obj}), 0);
    // Converting to pei-i386 yields a PE32 copy, so both optional-header kinds are read.
    ASSERT_EQ(RunTool({objcopy, "-O", "pei-i386", dll, dll32}), 0);
    // Only dll gets this date; 33 seconds is expected to show as :32.
    SetLocalWriteTime(dll, 2011, 3, 5, 14, 7, 33);

    // Key names appear in the report's own spelling, such as LegalTradeMarks and OriginalFileName,
    // not as the script writes them.
    const std::string expected =
        "\r\n  040904B0 English (United States)"
        "\r\n  CompanyName = Example Ltd"
        "\r\n  FileVersion = 1.2.3.4"
        "\r\n  LegalTradeMarks = Dialer\xE2\x84\xA2"
        "\r\n  ProductName = Dialer"
        "\r\n"
        "\r\n  040704E4 German (Germany)"
        "\r\n  CompanyName = Beispiel GmbH"
        "\r\n  FileDescription = W\xC3\xA4hltool \xF0\x9F\x98\x80"
        "\r\n  OriginalFileName = dialer.dll"
        "\r\n  ProductVersion = 1.2"
        "\r\n  Comments = "
        "\r\n";
    for (const std::string& file : {dll, dll32}) {
        util::VS_FIXEDFILEINFO info{};
        EXPECT_EQ(util::GetVersionStrings(file, info, "  "), expected) << file;
        EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(info.dwStrucVersion, 0x00010000u);
        EXPECT_EQ(info.dwProductVersionMS, 0x00050006u);
        EXPECT_EQ(info.dwProductVersionLS, 0x00070008u);
        EXPECT_EQ(info.dwFileFlagsMask, 0x3Fu);
        EXPECT_EQ(info.dwFileOS, 0x40004u);
        EXPECT_EQ(info.dwFileType, 2u);
        EXPECT_EQ(util::GetFileVersionString(file), "1.2.3.4") << file;
    }
    util::VS_FIXEDFILEINFO unused{};
    // The dump equals its header line plus the unindented strings and one more "\r\n".
    EXPECT_EQ(util::GetVersionInfoDump(dll), dll + " 1.2.3.4 (2011-03-05 14:07:32):\r\n" +
                                                 util::GetVersionStrings(dll, unused, "") + "\r\n");

    // Our own writer lays the same resource out byte for byte as the Windows
    // toolchain does, so what the build embeds is what Windows tools make.
    const auto fromToolchain = platform::ReadVersionResource(dll);
    ASSERT_TRUE(fromToolchain);
    // The whole blob must match byte for byte, including padding and the fixed information.
    EXPECT_EQ(versionres::Encode(ScriptInfo()), *fromToolchain);
}

}  // namespace
