/*
 * Loads small INI files written to temporary folders through a full settings object and compares
 * the variables and error texts. A shared helper registers three settings on the given source,
 * runs Init and Load, and returns the variables with the error, if there was one. A setting absent
 * from the file shows its registered default, which is how the tests tell "not read" from "read".
 * Defaults written as INI text are checked without a file.
 */
#include "varik/sources/ini/ini.h"

#include "platform/testutil/testutil.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vrn::varik::sources::ini {
namespace {

using platform::testutil::TempDir;

// Settings port, host and smtp-password, loaded from one source.
struct Loaded {
  long port = 0;
  std::string host;
  std::string password;
  std::string error;
};

// A failure is returned as text in the result, so tests can compare it like the other fields. The
// default 8080 for port differs from the numbers in the test files, so it marks a port that was
// not read.
Loaded load(const std::shared_ptr<Source>& source) {
  Loaded l;
  Varik set = varik::New("", {source});
  set.IntVar(l.port, "port", 8080, "").StringVar(l.host, "host", "", "").StringVar(l.password, "smtp-password", "", "");
  try {
    set.Init();
    set.Load();
  } catch (const Error& e) {
    l.error = e.what();
  }
  return l;
}

TEST(IniSource, ReadsTheKeysBeforeTheFirstSection) {
  // A line of over 1000 characters, far above a short line buffer but within the 64 KiB allowed.
  const std::string longHost(1000, 'h');
  struct Case {
    std::string name;
    std::string content;
    long port;
    std::string host;
    std::string password = "";
  };
  // A semicolon starts a comment after a blank, so "9000 ; three" gives 9000 while "p;a#s=w" stays
  // whole; its "=" is kept too, as the line is split at the first one. The indented "port" would
  // be lost to host if lines could continue. The byte order mark must not become part of the first
  // name, nor the carriage return part of a value.
  for (const auto& c : std::vector<Case>{
           {"empty file", "", 8080, ""},
           {"keys", "port = 9000\nhost=127.0.0.1\n", 9000, "127.0.0.1"},
           {"names keep their case", "Port = 9000\nHOST = x\n", 8080, ""},
           {"the last of two counts", "port = 1\nport = 2\n", 2, ""},
           {"other sections do not count", "[other]\nport = 9000\n", 8080, ""},
           {"keys after a section do not count", "port = 9000\n[other]\nport = 1\n", 9000, ""},
           {"indented lines stand alone", "  host = a\n  port = 9000\n", 9000, "a"},
           {"comments", "; one\n# two\nport = 9000 ; three\n", 9000, ""},
           {"colon separates too", "port: 9000\n", 9000, ""},
           {"unknown keys are ignored", "colour = blue\nport = 1\n", 1, ""},
           {"a semicolon inside a value stays", "smtp-password = p;a#s=w\n", 8080, "", "p;a#s=w"},
           {"long lines", "host = " + longHost + "\n", 8080, longHost},
           {"byte order mark", "\xEF\xBB\xBFport = 9000\n", 9000, ""},
           {"windows line ends", "port = 9000\r\nhost = h\r\n", 9000, "h"},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Loaded l = load(FromFile(dir.Write("config.ini", c.content).string()));
    EXPECT_EQ(l.error, "");
    EXPECT_EQ(l.port, c.port);
    EXPECT_EQ(l.host, c.host);
    EXPECT_EQ(l.password, c.password);
  }
}

TEST(IniSource, FailuresNameTheirCause) {
  TempDir dir;
  // Named but never written, so opening it fails with "No such file or directory".
  const std::string missing = (dir.Path() / "missing.ini").string();
  struct Case {
    std::string name;
    std::shared_ptr<Source> source;
    std::string error;
  };
  // The sources are built here but read their files when loaded, so the folder has to live through
  // the loop. The strict case changes a temporary source and asks it for a section: that gives an
  // owning pointer to a new source which takes over the strictness. The folder case reports "read"
  // and not "open", because opening it succeeds and reading fails.
  for (const auto& c : std::vector<Case>{
           {"a rejected value", FromFile(dir.Write("a.ini", "port = abc\n").string()),
            R"(ini-source: couldn't read setting "port" in section "": parsing "abc": invalid syntax)"},
           {"a line that is no key", FromFile(dir.Write("b.ini", "port = 1\nno key here\n").string()),
            "ini-source: couldn't load the ini-file because: " + (dir.Path() / "b.ini").string() +
                ": syntax error on line 2"},
           {"a section header left open", FromFile(dir.Write("c.ini", "[open\n").string()),
            "ini-source: couldn't load the ini-file because: " + (dir.Path() / "c.ini").string() +
                ": syntax error on line 1"},
           {"a missing file when strict", FromFile(missing)->SetLooseLoad(false).Section(""),
            "ini-source: couldn't load the ini-file because: open " + missing + ": No such file or directory"},
           {"a folder", FromFile(dir.Path().string()),
            "ini-source: couldn't load the ini-file because: read " + dir.Path().string() + ": Is a directory"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load(c.source).error, c.error);
  }
}

TEST(IniSource, AMissingFileReadsAsEmptyWhenLoose) {
  TempDir dir;
  const Loaded l = load(FromFile((dir.Path() / "missing.ini").string()));
  EXPECT_EQ(l.error, "");
  // The registered default survives, since a missing file hands no text to any setting.
  EXPECT_EQ(l.port, 8080);
}

TEST(IniSource, ASectionIsReadOnlyBySourcesMadeForIt) {
  TempDir dir;
  // The section "bad" holds a port that cannot be parsed. Loads of the other sections must not
  // fail on it, as the texts of a section not asked for are never handed to a setting.
  const auto file = FromFile(dir.Write("config.ini", "port = 1\n[server]\nport = 2\n[bad]\nport = x\n").string());
  EXPECT_EQ(load(file->Section("server")).port, 2);
  EXPECT_EQ(load(file->Section("absent")).port, 8080);
  // A section that is not in the file is no error, even though the file exists.
  EXPECT_EQ(load(file->Section("absent")).error, "");
  EXPECT_EQ(load(file->Section("bad")).error,
            R"(ini-source: couldn't read setting "port" in section "bad": parsing "x": invalid syntax)");
  EXPECT_EQ(load(file).port, 1) << "the source a section was made from is unchanged";
}

TEST(IniSource, WritesTheDefaultsWithTheirUsage) {
  TempDir dir;
  // The file does not exist and is not needed, because writing defaults uses what Init handed
  // over.
  const auto source = FromFile((dir.Path() / "none.ini").string())->Section("server");
  long port = 0;
  std::string host;
  Varik set = varik::New("", {source});
  set.IntVar(port, "port", 8080, "The port.\nAny number.").StringVar(host, "host", "", "");
  set.Init();
  std::ostringstream out;
  source->WriteDefaults(out);
  // host comes before port although port was registered first. It has no usage, so no comment line
  // stands above it, and its empty default leaves nothing after "= ". The two lines of port's
  // usage become two comment lines.
  EXPECT_EQ(out.str(), "[server]\nhost = \n; The port.\n; Any number.\nport = 8080\n");
}

}  // namespace
}  // namespace vrn::varik::sources::ini
