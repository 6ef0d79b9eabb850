// mkintro as a group would use it: build, extract and build again, refusals, and the intro it
// made running with what it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "cmf_builder.h"
#include "files.h"
#include "font_input.h"
#include "payload.h"
#include "scratch_folder.h"
#include "shell.h"

namespace {
const std::string Mkintro = MKINTRO_PROGRAM;

class MkintroTest : public ::testing::Test {
 protected:
  ScratchFolder dir;  // the current directory while the test runs
  void SetUp() override {
    std::string logo;
    for (int i = 0; i < 2000; ++i) {
      logo += static_cast<char>(i % 80 == 0 ? '0' + i / 80 % 10 : '\xdb');
      logo += static_cast<char>(1 + i / 80 % 15);
    }
    WriteFile("logo.bin", logo);
    FontGlyphs font;
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<uint8_t>(i ^ 0x5A);
    WriteFile("font.f16", std::string(font.begin(), font.end()));
    MusicBlock music;
    music.Delta(0).Program(0, 0).Delta(0).On(0, 60).Delta(48).Off(0, 60).Delta(0).End();
    Bytes cmf = CmfFile({kSine}, music);
    WriteFile("tune.cmf", std::string(cmf.begin(), cmf.end()));
    WriteFile("message.txt", "Greetings to all sceners \xe2\x99\xa5 call our board!\n");
  }
  std::string Everything() const {
    return " --logo logo.bin --font font.f16 --music tune.cmf --intro-effect white"
           " --display-effect 2 --exit-effect shrink --prompt-row 23"
           " --prompt '  Press [ENTER], friend... ' --message-file message.txt --name GROUP";
  }
  int Run(const std::string& args) { return Shell(Mkintro + " " + args + " >out 2>err"); }
  std::string Err() { return ReadFile("err"); }
  // The intro's payload block and texts read back through mkintro's own folder.
  std::string ExtractedFile(const std::string& intro, const std::string& name) {
    std::filesystem::remove_all("x");
    EXPECT_EQ(Run("extract " + intro + " x"), 0) << Err();
    return ReadFile("x/" + name);
  }
};

TEST_F(MkintroTest, BuildExtractBuildGivesTheSameBytes) {
  ASSERT_EQ(Run("build" + Everything() + " -o one"), 0) << Err();
  ASSERT_EQ(Run("build" + Everything() + " -o two"), 0) << Err();
  EXPECT_EQ(ReadFile("one"), ReadFile("two"));
  EXPECT_NE(ReadFile("one"), ReadFile(INTRO_PROGRAM));
  EXPECT_EQ(ReadFile("one").size(), ReadFile(INTRO_PROGRAM).size());

  ASSERT_EQ(Run("extract one kit"), 0) << Err();
  EXPECT_EQ(ReadFile("kit/music.cmf"), ReadFile("tune.cmf"));
  EXPECT_EQ(ReadFile("kit/message.txt"), ReadFile("message.txt"));
  // Only the 80 * 25 * 2 bytes of cells are compared; whatever follows them in the extracted file
  // is not looked at.
  EXPECT_EQ(ReadFile("kit/logo.bin").substr(0, 4000), ReadFile("logo.bin"));
  EXPECT_EQ(ReadFile("kit/font.psf").size(), 32u + 4096u);
  std::string kit = ReadFile("kit/intro.txt");
  // The effect given as a number comes back as a name, and the bars around the prompt mark its
  // leading and trailing spaces.
  for (const char* line :
       {"intro-effect white\n", "display-effect scroll\n", "exit-effect shrink\n",
        "prompt-row 23\n", "prompt |  Press [ENTER], friend... |\n"}) {
    EXPECT_NE(kit.find(line), std::string::npos) << line;
  }
  // No options this time: the extracted folder alone must hold everything that went into the
  // intro.
  ASSERT_EQ(Run("build kit -o again"), 0) << Err();
  EXPECT_EQ(ReadFile("again"), ReadFile("one"));

  // The delivered intro comes back byte for byte too, and given options override the folder.
  ASSERT_EQ(Run(std::string("extract ") + INTRO_PROGRAM + " delivered"), 0) << Err();
  ASSERT_EQ(Run("build delivered -o same"), 0) << Err();
  EXPECT_EQ(ReadFile("same"), ReadFile(INTRO_PROGRAM));
  // A folder's file may be named from anywhere.
  WriteFile("delivered/intro.txt",
            ReadFile("delivered/intro.txt") + "logo " + (dir.Path / "logo.bin").string() + "\n");
  ASSERT_EQ(Run("build delivered -o moved"), 0) << Err();
  EXPECT_EQ(ExtractedFile("moved", "logo.bin").substr(0, 4000), ReadFile("logo.bin"));
  ASSERT_EQ(Run("build delivered --exit-effect none -o changed"), 0) << Err();
  EXPECT_NE(ExtractedFile("changed", "intro.txt").find("exit-effect none\n"), std::string::npos);
}

TEST_F(MkintroTest, TheNewIntroKeepsTheExecutableBitAndShowsWhatItWasGiven) {
  ASSERT_EQ(Run("build" + Everything() + " -o mine"), 0) << Err();
  struct stat st;
  ASSERT_EQ(stat("mine", &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u);
  // printf supplies the Enter key for the prompt, and the variables choose no display, a file for
  // the screen and a file for the trace, so the intro runs unattended.
  ASSERT_EQ(Shell("printf '\\r' | DOSPC_DISPLAY=none DOSPC_SCREEN=end.bin DOSPC_TRACE=trace.txt"
                  " ./mine >/dev/null 2>&1"),
            0);
  // The trace is text in which the heart's byte is spelled out, so the search below is for the
  // four characters \x03 and not for one byte.
  std::string trace = ReadFile("trace.txt"), end = ReadFile("end.bin");
  // The closing message slides in whole, the heart as its code page 437 glyph 03h; the prompt
  // bounces on row 23.
  EXPECT_NE(trace.find("con write \"Greetings to all sceners \\x03 call our board!"),
            std::string::npos);
  EXPECT_NE(trace.find("con move 2 23"), std::string::npos);
  EXPECT_NE(trace.find("con write \"  Press [ENTER], friend... \""), std::string::npos);
  // `--preview` and `show` run it the same way.
  ASSERT_EQ(Shell("printf '\\r' | DOSPC_DISPLAY=none DOSPC_SCREEN=previewed.bin " + Mkintro +
                  " build" + Everything() + " -o seen --preview >/dev/null 2>&1"),
            0);
  EXPECT_EQ(ReadFile("seen"), ReadFile("mine"));
  EXPECT_EQ(ReadFile("previewed.bin"), end);
  ASSERT_EQ(Shell("printf '\\r' | DOSPC_DISPLAY=none DOSPC_SCREEN=shown.bin " + Mkintro +
                  " show mine >/dev/null 2>&1"),
            0);
  EXPECT_EQ(ReadFile("shown.bin"), end);
}

TEST_F(MkintroTest, ARefusedBuildSaysWhyAndLeavesNoFile) {
  WriteFile("tall.ans", std::string(25, '\n') + "x");
  // The length 4 is needed because the third header byte is NUL and would end the string. Height 8
  // and 256 glyphs make 2048 bytes.
  WriteFile("small.psf", std::string("\x36\x04\x00\x08", 4) + std::string(2048, '\0'));
  Bytes cmf = CmfFile({kSine}, MusicBlock().End());
  // Low byte first, the two bytes read 7FFFh, 32767, in a file of 40 + 16 + 3 = 59 bytes.
  cmf[8] = 0xFF;  // the music block's offset past the end of the file
  cmf[9] = 0x7F;
  WriteFile("past.cmf", std::string(cmf.begin(), cmf.end()));
  WriteFile("old", "kept");
  // Code 2 is for a command line that is wrong in itself, such as an unknown name or two messages;
  // code 1 is for a file or text that cannot be used.
  struct Case {
    std::string Args;
    int Code;
    const char* Line;
  } cases[] = {
      {"--logo tall.ans", 1, "tall.ans: the art is 26 rows tall; the screen has 25"},
      {"--font small.psf", 1, "small.psf: the font is 8x8 with 256 glyphs"},
      {"--music logo.bin", 1, "logo.bin"},
      {"--music past.cmf", 1, "past.cmf"},
      {"--logo missing.bin", 1, "missing.bin"},
      {"--intro-effect sparkle", 2, "unknown intro-effect \"sparkle\""},
      {"--display-effect melt", 2, "unknown display-effect \"melt\""},
      {"--prompt-row 300", 2, "--prompt-row is a number"},
      {"--prompt '" + std::string(34, 'x') + "'", 1, "the prompt is 34 characters"},
      {"--message '\xe2\x82\xac uro'", 1, "(U+20AC) that code page 437 does not have"},
      {"--message hi --message-file message.txt", 2, "not both"},
      {"--from logo.bin", 1, "logo.bin: not an ELF executable"},
      {"notafolder", 1, "notafolder: not a folder that mkintro extracted"},
      {"--sparkle", 2, "unknown option --sparkle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    // Each case runs twice, once towards a name that does not exist and once towards a file that
    // does: a refusal must neither create the first nor touch the second.
    for (const char* out : {"new", "old"}) {
      EXPECT_EQ(Run("build " + c.Args + " -o " + out), c.Code);
      std::string err = Err();
      EXPECT_EQ(err.rfind("mkintro: ", 0), 0u) << err;
      EXPECT_NE(err.find(c.Line), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_FALSE(std::filesystem::exists("new"));
    EXPECT_EQ(ReadFile("old"), "kept");
  }
  // The whole folder is compared, so a temporary file left behind by a refused build would fail
  // here; out and err come from Run.
  EXPECT_EQ(dir.Names(),
            "err font.f16 logo.bin message.txt old out past.cmf small.psf tall.ans tune.cmf");
  EXPECT_EQ(Run("build --logo logo.bin"), 2);
  EXPECT_EQ(Err(), "mkintro: build needs -o OUT, the new intro's file\n");
  EXPECT_EQ(Run("extract logo.bin x"), 1);
  EXPECT_EQ(Run("show logo.bin"), 1);
  EXPECT_EQ(Err(), "mkintro: logo.bin: not an ELF executable\n");
}

TEST_F(MkintroTest, AnXbinLogoBringsItsFontUnlessAFontIsGiven) {
  std::string font(4096, '\0');
  for (int i = 0; i < 4096; ++i) font[static_cast<std::size_t>(i)] = static_cast<char>(i * 3);
  // The header has NUL bytes, hence the explicit length 11: width 2, height 1, 16 rows a glyph,
  // and flag 02h, which says that a font follows.
  std::string xb = std::string("XBIN\x1a\x02\0\x01\0\x10\x02", 11) + font + "Hi\x07i\x1f";
  WriteFile("art.xb", xb);
  ASSERT_EQ(Run("build --logo art.xb -o with"), 0) << Err();
  EXPECT_EQ(ExtractedFile("with", "font.psf").substr(32), font);
  EXPECT_NE(ReadFile("x/intro.txt").find("font font.psf\n"), std::string::npos);
  ASSERT_EQ(Run("build --logo art.xb --font font.f16 -o given"), 0) << Err();
  EXPECT_EQ(ExtractedFile("given", "font.psf").substr(32), ReadFile("font.f16"));
}

// An SBI instrument given beside a CMF file takes the place of the file's own instrument.
TEST_F(MkintroTest, AnInstrumentBesideTheMusicReplacesItsOwn) {
  // 4 + 32 + 11 + 5 = 52 bytes: the mark, the name, the sound and padding. The sound's first ten
  // bytes count up from 31h, which makes them easy to find in the extracted tune.
  std::string sbi = std::string("SBI\x1a") + std::string(32, '\0') +
                    std::string("\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3a\x0b", 11) +
                    std::string(5, '\0');
  WriteFile("bell.sbi", sbi);
  ASSERT_EQ(Run("build --music tune.cmf --instrument 0=bell.sbi -o rung"), 0) << Err();
  std::string cmf = ExtractedFile("rung", "music.cmf");
  EXPECT_NE(cmf.find("\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3a"), std::string::npos);
  EXPECT_EQ(Run("build --instrument 0=bell.sbi -o lonely"), 1);
  EXPECT_EQ(Err(), "mkintro: instruments are given with the music they play (--music FILE)\n");
  EXPECT_FALSE(std::filesystem::exists("lonely"));
}

// The showcase the build makes: its own logo, font and tune, the white fades, and a prompt
// on a row the logo leaves empty.
TEST_F(MkintroTest, TheShowcaseHasItsSourcesAndAPromptBelowTheLogo) {
  ASSERT_EQ(Run(std::string("extract ") + SHOWCASE_PROGRAM + " show"), 0) << Err();
  std::string kit = ReadFile("show/intro.txt");
  for (const char* line : {"font font.psf\n", "music music.cmf\n", "intro-effect white\n",
                           "exit-effect white\n", "prompt-row 22\n"}) {
    EXPECT_NE(kit.find(line), std::string::npos) << line;
  }
  std::string logo = ReadFile("show/logo.bin").substr(0, 4000), row22;
  // Row 22 counted from 1 starts at cell 21 * 80 = 1680, byte 3360. Every second byte is a
  // character; the attributes between them are passed over.
  for (int c = 0; c < 80; ++c) row22 += logo[static_cast<std::size_t>((21 * 80 + c) * 2)];
  EXPECT_EQ(row22, std::string(80, ' '));
  // An empty logo would also leave row 22 blank, so enough full blocks must be there.
  EXPECT_GE(std::count(logo.begin(), logo.end(), '\xdb'), 150);
  EXPECT_EQ(ReadFile("show/music.cmf").substr(0, 4), "CTMF");
  ASSERT_EQ(Shell("printf '\\r' | DOSPC_DISPLAY=none " + std::string(SHOWCASE_PROGRAM) +
                  " >/dev/null 2>&1"),
            0);
}

// Art taller than the screen or with iCE colours: refused naming --rows and --ice, and shown
// with them, what was mapped said on stderr.
TEST_F(MkintroTest, ArtThatDoesNotFitIsShownWithRowsAndIce) {
  std::string art;
  for (int row = 1; row <= 30; ++row) {
    art += (row == 28 ? "\x1b[5;44m" : "") + std::string("row ") + std::to_string(row) + "\r\n";
  }
  std::string sauce(128, '\0');
  sauce.replace(0, 7, "SAUCE00");
  sauce[94] = sauce[95] = 1;
  sauce[96] = 80;
  sauce[105] = 1;  // iCE colours
  WriteFile("tall.ans", art + "\x1a" + sauce);
  struct Case {
    std::string Args;
    int Code;
    const char* Line;
  } cases[] = {
      {"--logo tall.ans", 1,
       "tall.ans: the art is 30 rows tall; the screen has 25 (--rows "
       "FIRST-LAST shows 25 of them; it also has iCE colours: --ice nearest"},
      {"--logo tall.ans --rows 6-30", 1,
       "tall.ans: the art uses iCE colours (16 backgrounds), but the intro's text mode blinks "
       "(--ice nearest"},
      {"--logo tall.ans --rows 1-26", 2, "--rows is FIRST-LAST, at most 25 rows"},
      {"--logo tall.ans --rows 0-5", 2, "--rows is FIRST-LAST"},
      {"--logo tall.ans --rows=6", 2, "--rows is FIRST-LAST"},
      {"--logo tall.ans --ice far", 2, "--ice takes \"nearest\""},
      {"--rows 1-25", 1, "--rows and --ice are given with the logo they fit (--logo FILE)"},
      {"--logo logo.bin --rows 1-25", 1, "--rows is for .ANS and .XB art"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    EXPECT_EQ(Run("build " + c.Args + " -o new"), c.Code);
    EXPECT_NE(Err().find(c.Line), std::string::npos) << Err();
    EXPECT_FALSE(std::filesystem::exists("new"));
  }
  ASSERT_EQ(Run("build --logo tall.ans --rows=6-30 --ice nearest -o fits"), 0) << Err();
  EXPECT_EQ(
      Err(),
      "tall.ans: 18 cells' bright background (iCE colours) shown as the nearest of the eight: "
      "18 light blue as blue\n");
  std::string logo = ExtractedFile("fits", "logo.bin");
  EXPECT_EQ(logo.substr(0, 10),
            "r\x07o\x07w\x07 \x07"
            "6\x07");
  EXPECT_EQ(logo.substr(22 * 160, 8), "r\x17o\x17w\x17 \x17");  // row 28, blue not blinking
}

// A console font of another code page comes into code page 437 order by its Unicode table.
TEST_F(MkintroTest, AConsoleFontOfAnotherCodePageIsReordered) {
  const std::string font = "/usr/share/consolefonts/ka8x16thin-1.psf.gz";
  ASSERT_EQ(Run("build --font " + font + " -o georgian"), 0) << Err();
  EXPECT_NE(Err().find(font + ": the font has no glyph for 72 of code page 437's 256"),
            std::string::npos)
      << Err();
  std::string glyphs = ExtractedFile("georgian", "font.psf").substr(32);
  EXPECT_EQ(glyphs.substr(0xDB * 16, 16), std::string(16, '\xff'));  // the full block
}

TEST(Mkintro, SaysHowItIsUsed) {
  std::string help = ShellOutput(Mkintro + " --help");
  for (const char* word : {"mkintro build", "mkintro extract", "mkintro show", "--preview",
                           "melt fade scroll push shrink white none", "fade scroll grow none",
                           "--rows FIRST-LAST", "--ice nearest"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(ShellOutput(Mkintro + " --version"), "mkintro 1.0\n");
  EXPECT_EQ(Shell(Mkintro + " 2>/dev/null"), 2);
  EXPECT_EQ(Shell(Mkintro + " bake 2>/dev/null"), 2);
}
}  // namespace
