// The WebAssembly build against the native one: the intro's payload setting under node, and
// the pages in a real browser (headless Chromium, driven by browser.js over the DevTools
// protocol), which must show and write what the native programs do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "form_block.h"
#include "intro_logo_frame.h"
#include "payload.h"
#include "png_reader.h"
#include "scratch_folder.h"
#include "shell.h"

namespace {

const std::string kNodeIntro = "node " + Quote(WEB_DIR "/intro.js");

// The delivered intro with other options, and its payload alone as `mkintro web` writes it.
bool MakeOtherIntro(const ScratchFolder& dir) {
  std::string dump = std::string("cd ") + Quote(dir.Path.string()) + " && " + OBJCOPY +
                     " --dump-section .intro.payload=block.bin --dump-section "
                     ".intro.texts=texts.bin " +
                     INTRO_PROGRAM + " copy";
  if (Shell(dump) != 0) return false;
  std::string block = dir.Read("block.bin");
  if (block.size() != PayloadBlockSize) return false;
  const char options[] = {3, 3, 3, 12, 0};  // scroll in and out, a prompt on row 12
  block.replace(OptionsBlockOffset, sizeof options, options, sizeof options);
  dir.Write("block.bin", block);
  dir.Write("other.payload", dir.Read("texts.bin") + block);
  std::string update = std::string("cd ") + Quote(dir.Path.string()) + " && " + OBJCOPY +
                       " --update-section .intro.payload=block.bin " + INTRO_PROGRAM +
                       " other-intro";
  return Shell(update) == 0;
}

struct RunOutputs {
  int Exit = -1;
  std::string Trace, Screen, Png, Err;
};

RunOutputs RunIn(const ScratchFolder& dir, const std::string& settings, const std::string& program,
                 const std::string& keys) {
  dir.Write("keys.bin", keys);
  for (const char* f : {"trace.txt", "screen.bin", "last.png"}) std::filesystem::remove(dir.At(f));
  RunOutputs out;
  out.Exit = Shell("cd " + Quote(dir.Path.string()) +
                   " && env -u DOSPC_FMDRIVER DOSPC_DISPLAY=none DOSPC_TRACE=trace.txt "
                   "DOSPC_SCREEN=screen.bin DOSPC_PNG=last.png " +
                   settings + " " + program + " < keys.bin > /dev/null 2> err.txt");
  out.Trace = dir.Read("trace.txt");
  out.Screen = dir.Read("screen.bin");
  out.Png = dir.Read("last.png");
  out.Err = dir.Read("err.txt");
  return out;
}

TEST(WebIntroUnderNode, TakesAnotherPayloadFromAnIntroOrAPayloadFile) {
  ScratchFolder dir(false);
  ASSERT_TRUE(MakeOtherIntro(dir));
  const std::string keys = "x\r";
  RunOutputs native = RunIn(dir, "DOSPC_TYPE_MS=1500", "./other-intro", keys);
  ASSERT_EQ(native.Exit, 0) << native.Err;
  ASSERT_FALSE(native.Trace.empty());
  for (const char* payload : {"other-intro", "other.payload"}) {
    SCOPED_TRACE(payload);
    RunOutputs web =
        RunIn(dir, std::string("DOSPC_TYPE_MS=1500 DOSPC_PAYLOAD=") + payload, kNodeIntro, keys);
    EXPECT_EQ(web.Exit, 0) << web.Err;
    EXPECT_TRUE(web.Trace == native.Trace) << "the traces differ";
    EXPECT_TRUE(web.Screen == native.Screen) << "the screens differ";
    EXPECT_TRUE(web.Png == native.Png) << "the PNG files differ";
  }
  // The delivered payload is not the other one: the setting is what changed the run.
  RunOutputs delivered = RunIn(dir, "DOSPC_TYPE_MS=1500", kNodeIntro, keys);
  EXPECT_EQ(delivered.Exit, 0) << delivered.Err;
  EXPECT_NE(delivered.Trace, native.Trace);
}

TEST(WebIntroUnderNode, RefusesAPayloadItCannotUseWithOneLine) {
  ScratchFolder dir(false);
  ASSERT_TRUE(MakeOtherIntro(dir));
  dir.Write("short.payload", std::string(100, 'x'));
  dir.Write("long.payload", dir.Read("other.payload") + "x");
  dir.Write("grown.bin", dir.Read("block.bin") + std::string(64, '\0'));
  ASSERT_EQ(Shell(std::string("cd ") + Quote(dir.Path.string()) + " && " + OBJCOPY +
                  " --update-section .intro.payload=grown.bin other-intro grown-intro "
                  "2>/dev/null"),
            0);
  struct Case {
    const char* File;
    const char* Says;
  } cases[] = {
      {"missing.payload", "cannot read DOSPC_PAYLOAD=missing.payload"},
      {"short.payload", "is neither an intro executable nor a payload file of 38391 bytes"},
      {"long.payload", "is neither an intro executable nor a payload file"},
      {"grown-intro", "the section .intro.payload is 38165 bytes, not 38101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    RunOutputs web = RunIn(dir, std::string("DOSPC_PAYLOAD=") + c.File, kNodeIntro, "\r");
    EXPECT_EQ(web.Exit, 2);
    EXPECT_NE(web.Err.find(c.Says), std::string::npos) << web.Err;
    EXPECT_EQ(web.Err.find('\n'), web.Err.size() - 1) << web.Err;
    EXPECT_TRUE(web.Trace.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.At("screen.bin")));
  }
}

uint64_t Little(const std::string& bytes, std::size_t at, int size) {
  uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

void SetLittle(std::string& bytes, std::size_t at, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Where the section table entry of `name` lies in a 64-bit ELF file.
std::size_t SectionEntry(const std::string& elf, const std::string& name) {
  const std::size_t table = Little(elf, 40, 8), entry = Little(elf, 58, 2);
  const std::size_t count = Little(elf, 60, 2), names = Little(elf, 62, 2);
  const std::size_t text = Little(elf, table + names * entry + 24, 8);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = table + i * entry;
    if (elf.compare(text + Little(elf, at, 4), name.size() + 1, name.c_str(), name.size() + 1) == 0)
      return at;
  }
  return 0;
}

// Intros whose section table or payload sections point outside the file, in ways that wrap
// 64-bit sums or ask for gigabytes: each is refused with one line and exit code 2, without
// reading anywhere else.
TEST(WebIntroUnderNode, RefusesAnIntroWhoseTablesLieOutsideTheFile) {
  ScratchFolder dir(false);
  ASSERT_TRUE(MakeOtherIntro(dir));
  const std::string elf = dir.Read("other-intro");
  ASSERT_EQ(elf.compare(0, 4,
                        "\x7f"
                        "ELF"),
            0);
  ASSERT_EQ(elf[4], 2) << "a 64-bit intro";
  const std::size_t texts = SectionEntry(elf, ".intro.texts");
  const std::size_t block = SectionEntry(elf, ".intro.payload");
  ASSERT_NE(texts, 0u);
  ASSERT_NE(block, 0u);
  const std::size_t names = Little(elf, 40, 8) + Little(elf, 62, 2) * Little(elf, 58, 2);
  struct Case {
    const char* Name;
    std::size_t At;  // a field of the file, set to Value
    int Size;
    uint64_t Value;
    std::size_t Keep;  // bytes kept of the file (0: all)
    const char* Says;
  } cases[] = {
      {"table offset wraps", 40, 8, ~uint64_t{0} - 99, 0, "section table is cut short"},
      {"65535 x 65535 table in 64 bytes", 58, 4, 0xFFFFFFFF, 64, "section table is cut short"},
      {"names far away", names + 24, 8, uint64_t{1} << 63, 0, "section names are cut short"},
      {"texts offset wraps", texts + 24, 8, ~uint64_t{0} - 38099, 0, "is cut short"},
      {"texts offset past 2^53", texts + 24, 8, uint64_t{1} << 60, 0, "is cut short"},
      {"block runs past the end", block + 24, 8, elf.size() - 100, 0, "is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = elf;
    SetLittle(bytes, c.At, c.Value, c.Size);
    if (c.Keep) bytes.resize(c.Keep);
    dir.Write("hostile", bytes);
    RunOutputs web = RunIn(dir, "DOSPC_PAYLOAD=hostile", kNodeIntro, "\r");
    EXPECT_EQ(web.Exit, 2);
    EXPECT_NE(web.Err.find(c.Says), std::string::npos) << web.Err;
    EXPECT_EQ(web.Err.find('\n'), web.Err.size() - 1) << web.Err;
    EXPECT_TRUE(web.Trace.empty());
  }
}

std::string Base64Decode(const std::string& text) {
  std::string out;
  int bits = 0, value = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;
    value = value << 6 | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

std::string Base64Encode(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// `mkintro web` of the showcase: a page folder whose payload file (and its script form) makes
// intro.js run the showcase as the native showcase runs.
TEST(MkintroWeb, WritesAPageWhosePayloadRunsAsTheIntroDoes) {
  ScratchFolder dir(false);
  std::string site = dir.At("site");
  ASSERT_EQ(Shell(std::string(MKINTRO) + " web " + SHOWCASE + " " + Quote(site) + " --page " +
                  Quote(WEB_DIR "/page")),
            0);
  for (const char* file : {"index.html", "intro-page.js", "intro-page.wasm", "intro-page.wasm.js",
                           "front.js", "page.css"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(site + "/" + file)) << file;
  }
  // The delivered page, titled with the intro's name (the showcase's file name), with the one
  // mark that makes it require its payload.
  std::string page = ReadFile(WEB_DIR "/page/intro.html");
  const std::string delivered_title = "<title>Intro</title>";
  const std::string optional = "data-payload=\"optional\"";
  ASSERT_NE(page.find(delivered_title), std::string::npos);
  ASSERT_NE(page.find(optional), std::string::npos);
  page.replace(page.find(delivered_title), delivered_title.size(), "<title>SHOWCASE</title>");
  page.replace(page.find(optional), optional.size(), "data-payload=\"required\"");
  EXPECT_EQ(dir.Read("site/index.html"), page);
  std::string payload = dir.Read("site/intro.payload");
  ASSERT_EQ(payload.size(), IntroTextsSize + PayloadBlockSize);
  std::string script = dir.Read("site/intro.payload.js");
  std::size_t open = script.find("QZX_PAYLOAD = \""), close = script.rfind('"');
  ASSERT_NE(open, std::string::npos);
  open += 15;
  EXPECT_TRUE(Base64Decode(script.substr(open, close - open)) == payload);

  const std::string keys = "x\r";
  RunOutputs native = RunIn(dir, "DOSPC_TYPE_MS=3000", SHOWCASE, keys);
  ASSERT_EQ(native.Exit, 0) << native.Err;
  RunOutputs web =
      RunIn(dir, "DOSPC_TYPE_MS=3000 DOSPC_PAYLOAD=site/intro.payload", kNodeIntro, keys);
  EXPECT_EQ(web.Exit, 0) << web.Err;
  EXPECT_TRUE(web.Trace == native.Trace) << "the traces differ";
  EXPECT_TRUE(web.Screen == native.Screen) << "the screens differ";
  EXPECT_TRUE(web.Png == native.Png) << "the PNG files differ";
}

TEST(MkintroWeb, RefusesWhatItCannotReadOrWriteWithOneLine) {
  ScratchFolder dir(false);
  dir.Write("a-file", "x");
  dir.Write("not-an-intro", "hello");
  struct Case {
    std::string Args, Says;
  } cases[] = {
      {std::string(SHOWCASE) + " site --page " + dir.At("no-page"), "the web page has no"},
      {std::string(SHOWCASE) + " " + dir.At("a-file") + " --page " WEB_DIR "/page",
       "is not a folder"},
      {dir.At("not-an-intro") + " site --page " WEB_DIR "/page", "not-an-intro"},
      {std::string(SHOWCASE), "web takes an intro and a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    int code = Shell("cd " + Quote(dir.Path.string()) + " && " + MKINTRO + " web " + c.Args +
                     " 2> err.txt");
    EXPECT_NE(code, 0);
    std::string err = dir.Read("err.txt");
    EXPECT_NE(err.find(c.Says), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.At("site")));
  }
}

// Files the programs write get the permissions the shell's mask leaves, as natively (the
// WebAssembly runtime's own mask would leave them none).
TEST(WebProgramsUnderNode, WriteFilesWithTheShellsMask) {
  ScratchFolder dir(false);
  std::string keys = "x" + std::string(11, '\r') + "q" + std::string(20, '\r');
  dir.Write("keys.bin", keys);
  struct Case {
    const char* Umask;
    std::filesystem::perms Mode;
  } cases[] = {{"022", std::filesystem::perms(0644)}, {"077", std::filesystem::perms(0600)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Umask);
    std::filesystem::remove(dir.At("QZX.APP"));
    std::filesystem::remove(dir.At("screen.bin"));
    ASSERT_EQ(Shell("cd " + Quote(dir.Path.string()) + " && umask " + c.Umask +
                    " && DOSPC_SCREEN=screen.bin node " + Quote(WEB_DIR "/apply.js") +
                    " < keys.bin > /dev/null 2>&1"),
              0);
    for (const char* file : {"QZX.APP", "screen.bin"}) {
      auto mode = std::filesystem::status(dir.At(file)).permissions() & std::filesystem::perms::all;
      EXPECT_EQ(mode, c.Mode) << file;
    }
  }
}

// One JSON line of browser.js: the value of "name" as text (numbers and true/false as they
// stand, strings without their quotes).
std::string Field(const std::string& line, const std::string& name) {
  std::size_t at = line.find("\"" + name + "\":");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  if (line[at] == '"') {
    std::size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  std::size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

std::vector<std::string> RunBrowser(const ScratchFolder& dir, const std::string& steps,
                                    const std::string& page = WEB_DIR "/page") {
  dir.Write("steps.json", steps);
  std::string command = "node " + Quote(BROWSER_SCRIPT) + " " + Quote(page) + " " +
                        Quote(dir.Path.string()) + " " + Quote(dir.At("steps.json")) + " 2> " +
                        Quote(dir.At("browser.log"));
  std::istringstream lines(ShellOutput(command));
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

// A page made by `mkintro web` shows its own intro or none: without a whole payload it starts
// no PC (no frame is drawn) and its status line says why.
TEST(WebPages, AMadePageWithoutAWholePayloadShowsNoIntroAndSaysWhy) {
  ScratchFolder dir(false);
  const std::string site = dir.At("site");
  ASSERT_EQ(Shell(std::string(MKINTRO) + " web " + SHOWCASE + " " + Quote(site) + " --page " +
                  Quote(WEB_DIR "/page")),
            0);
  const std::string script = dir.Read("site/intro.payload.js");
  const std::string payload = dir.Read("site/intro.payload");
  auto payload_script = [](const std::string& bytes) {
    return "QZX_PAYLOAD = \"" + Base64Encode(bytes) + "\";\n";
  };
  struct Case {
    const char* Name;
    const char* Script;  // nullptr: no intro.payload.js
    std::string Says;    // empty: the intro runs
  } cases[] = {
      {"whole", nullptr, ""},
      {"missing", nullptr, "intro.payload.js is missing"},
      {"empty", "QZX_PAYLOAD = \"\";\n", "gives an empty QZX_PAYLOAD"},
      {"empty-file", "", "sets no QZX_PAYLOAD"},
      {"cut-off", nullptr, "sets no QZX_PAYLOAD"},
      {"short", nullptr, "is neither an intro executable nor a payload file of 38391 bytes"},
      {"foreign", nullptr, "is neither an intro executable nor a payload file"},
      {"not-base64", "QZX_PAYLOAD = \"%%%%\";\n", "QZX_PAYLOAD is not base64"},
  };
  std::string steps;
  for (const Case& c : cases) {
    const std::string name = c.Name;
    std::filesystem::create_directories(dir.At("served"));
    std::filesystem::copy(site, dir.At("served/" + name));
    const std::string file = "served/" + name + "/intro.payload.js";
    if (c.Script) dir.Write(file, c.Script);
    if (name == "missing") std::filesystem::remove(dir.At(file));
    if (name == "cut-off") dir.Write(file, script.substr(0, script.size() / 2));
    if (name == "short") dir.Write(file, payload_script(payload.substr(0, payload.size() - 1)));
    if (name == "foreign") dir.Write(file, payload_script(ReadFile(WEB_DIR "/page/front.js")));
    steps += std::string(steps.empty() ? "[" : ",") + R"J({"name": ")J" + name +
             R"J(", "open": ")J" + name + R"J(/index.html"},
               {"name": "shown", "eval": "document.getElementById('status').textContent",
                "waitFor": "Module.qzxPage.state().frames > 0 || document.getElementById('status').textContent !== ''"})J";
  }
  std::vector<std::string> lines = RunBrowser(dir, steps + "]", dir.At("served"));
  ASSERT_EQ(lines.size(), 2 * std::size(cases)) << dir.Read("browser.log");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string& shown = lines[2 * i + 1];
    EXPECT_EQ(Field(shown, "held"), "true") << "neither a frame nor a reason";
    if (c.Says.empty()) {
      EXPECT_EQ(Field(shown, "value"), "");
      EXPECT_NE(Field(shown, "frames"), "0");
      continue;
    }
    EXPECT_NE(Field(shown, "value").find("No intro to show: "), std::string::npos) << shown;
    EXPECT_NE(Field(shown, "value").find(c.Says), std::string::npos) << shown;
    EXPECT_EQ(Field(shown, "frames"), "0") << "a PC was started";
  }
}

// A page made by `mkapply web` runs its own form or none: without a whole one it starts no PC
// and its status line says why, as the intro's page does.
TEST(WebPages, AMadeFormPageWithoutAWholeFormShowsNoFormAndSaysWhy) {
  ScratchFolder dir(false);
  const std::string site = dir.At("site");
  ASSERT_EQ(Shell(std::string(MKAPPLY) + " web " + FORM_EXAMPLE + " " + Quote(site) + " --page " +
                  Quote(WEB_DIR "/page")),
            0);
  const std::string script = dir.Read("site/apply.form.js");
  const std::string form = dir.Read("site/apply.form");
  auto form_script = [](const std::string& bytes) {
    return "QZX_FORM_FILE = \"JOIN.NVX\"; QZX_FORM = \"" + Base64Encode(bytes) + "\";\n";
  };
  std::string broken = form;
  std::fill(broken.begin(), broken.begin() + 64, '\xff');
  struct Case {
    const char* Name;
    std::string Script;  // "-": no apply.form.js; empty: as mkapply wrote it
    std::string Says;    // empty: the form runs
  } cases[] = {
      {"whole", "", ""},
      {"missing", "-", "apply.form.js is missing"},
      {"empty", "QZX_FORM_FILE = \"JOIN.NVX\"; QZX_FORM = \"\";\n", "gives an empty QZX_FORM"},
      {"cut-off", script.substr(0, script.size() / 2), "sets no QZX_FORM"},
      {"not-base64", "QZX_FORM = \"%%%%\";\n", "QZX_FORM is not base64"},
      {"short", form_script(form.substr(0, form.size() - 1)),
       "is neither a form executable nor a form file of 37124 bytes"},
      {"foreign", form_script(ReadFile(WEB_DIR "/page/front.js")),
       "is neither a form executable nor a form file"},
      {"broken", form_script(broken), "is broken"},
  };
  std::string steps;
  for (const Case& c : cases) {
    const std::string name = c.Name;
    std::filesystem::create_directories(dir.At("served"));
    std::filesystem::copy(site, dir.At("served/" + name));
    const std::string file = "served/" + name + "/apply.form.js";
    if (c.Script == "-") {
      std::filesystem::remove(dir.At(file));
    } else if (!c.Script.empty()) {
      dir.Write(file, c.Script);
    }
    steps += std::string(steps.empty() ? "[" : ",") + R"J({"name": ")J" + name +
             R"J(", "open": ")J" + name + R"J(/index.html"},
               {"name": "shown", "eval": "document.getElementById('status').textContent",
                "waitFor": "Module.qzxPage.state().frames > 0 || document.getElementById('status').textContent !== ''"})J";
  }
  std::vector<std::string> lines = RunBrowser(dir, steps + "]", dir.At("served"));
  ASSERT_EQ(lines.size(), 2 * std::size(cases)) << dir.Read("browser.log");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string& shown = lines[2 * i + 1];
    EXPECT_EQ(Field(shown, "held"), "true") << "neither a frame nor a reason";
    if (c.Says.empty()) {
      EXPECT_EQ(Field(shown, "value"), "");
      EXPECT_NE(Field(shown, "frames"), "0");
      continue;
    }
    EXPECT_NE(Field(shown, "value").find("No form to show: apply.form.js"), std::string::npos)
        << shown;
    EXPECT_NE(Field(shown, "value").find(c.Says), std::string::npos) << shown;
    EXPECT_EQ(Field(shown, "frames"), "0") << "a PC was started";
  }
}

// The page's canvas against the renderer's frame after each kind of change the damage probe
// makes (the window's table): only the bands that changed are put, and the canvas equals the
// frame once the PC waits. Blinking text is held in both phases. A still picture draws nothing.
TEST(WebPages, TheCanvasEqualsTheRenderersFrameAfterEachChange) {
  ScratchFolder dir(false);
  const char* steps[] = {"the first screen", "a cell",      "a DAC entry", "the attribute palette",
                         "the cell height",  "a font load", "the cursor",  "blinking text",
                         "a palette step",   "mode 13h"};
  // The dots of the canvas that differ from the renderer's frame (-1: another size).
  std::string json = R"J([{"name": "open", "open": "probe.html?DOSPC_SNAPSHOTS=/waits"},
      {"name": "check", "eval": "window.wrongDots = () => {
        const f = Module._qzx_page_rendered() >> 2, w = Module.HEAP32[f], h = Module.HEAP32[f + 1];
        const want = Module.HEAPU32.subarray(f + 2, f + 2 + w * h);
        const c = document.getElementById('screen');
        if (c.width !== w || c.height !== h) return -1;
        const got = new Uint32Array(c.getContext('2d').getImageData(0, 0, w, h).data.buffer);
        let wrong = 0;
        for (let i = 0; i < w * h; ++i) {
          const p = want[i];
          if (got[i] !== ((0xFF000000 | (p & 0xFF) << 16 | (p & 0xFF00) | (p >>> 16 & 0xFF)) >>> 0)) ++wrong;
        }
        return wrong; }; true"})J";
  for (std::size_t n = 1; n <= std::size(steps); ++n) {
    const std::string waiting = "FS.readdir('/waits').length - 2 >= " + std::to_string(n);
    const std::string blink = "Math.floor(Module._qzx_page_frame_number() / 16) % 2 === ";
    auto step = [&](const std::string& name, const std::string& also) {
      json += R"J(, {"name": ")J" + name + R"J(", "waitFor": ")J" + waiting +
              " && wrongDots() === 0" + also + R"J(", "timeoutMs": 20000})J";
    };
    if (std::string(steps[n - 1]) == "blinking text") {
      step("blink hidden", " && " + blink + "1");
      step("blink shown", " && " + blink + "0");
    } else {
      step(steps[n - 1], "");
    }
    if (n == 1)
      json += R"J(, {"name": "still", "eval": "new Promise((r) => setTimeout(r, 600))"})J";
    json += R"J(, {"name": "key", "keys": "x"})J";
  }
  json += "]";
  // Newlines inside the JSON strings of the check are not JSON.
  std::replace(json.begin(), json.end(), '\n', ' ');
  std::vector<std::string> lines = RunBrowser(dir, json, WEB_DIR "/probe");
  std::vector<std::string> results;
  for (const std::string& line : lines) {
    if (Field(line, "step") != "key" && Field(line, "step") != "open" &&
        Field(line, "step") != "check")
      results.push_back(line);
  }
  ASSERT_EQ(results.size(), std::size(steps) + 2) << dir.Read("browser.log");
  std::size_t r = 0;
  long long dots = 0;
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const std::string name = steps[n];
    for (int phase = 0; phase < (name == "blinking text" ? 2 : 1); ++phase, ++r) {
      SCOPED_TRACE(name + (phase ? " (shown)" : ""));
      EXPECT_EQ(Field(results[r], "held"), "true") << results[r];
      const long long put = std::stoll(Field(results[r], "dotsPut"));
      if (name == "a cell") {
        EXPECT_EQ(put - dots, 9 * 16) << "only the cell is put";
      }
      dots = put;
    }
    if (n == 0) {  // a still picture: nothing drawn, nothing put, the PC mostly asleep
      EXPECT_EQ(Field(results[r], "frames"), Field(results[r - 1], "frames")) << results[r];
      EXPECT_EQ(Field(results[r], "dotsPut"), Field(results[r - 1], "dotsPut"));
      const double shows =
          std::stod(Field(results[r], "shows")) - std::stod(Field(results[r - 1], "shows"));
      const double sleeps =
          std::stod(Field(results[r], "sleeps")) - std::stod(Field(results[r - 1], "sleeps"));
      EXPECT_GT(shows, 0);
      EXPECT_LE(sleeps, shows / 2) << "the PC woke at " << sleeps << " of " << shows << " frames";
      dots = std::stoll(Field(results[r], "dotsPut"));
      ++r;
    }
  }
}

// The FM card makes no sample for the page's player before a gesture starts the sound (its
// registers follow the music all the same), and the first note after the click is queued at
// the player's delay, not behind samples made for the time before. Then the card makes the
// samples and the worklet takes them in blocks when it runs low, not one for each of the PC's
// frames.
TEST(WebPages, TheCardMakesNoSampleBeforeTheFirstGestureAndTheFirstNoteIsOnTime) {
  ScratchFolder dir(false);
  const std::string site = dir.At("site");
  ASSERT_EQ(Shell(std::string(MKINTRO) + " web " + SHOWCASE + " " + Quote(site) + " --page " +
                  Quote(WEB_DIR "/page")),
            0);
  std::vector<std::string> lines = RunBrowser(dir, R"J([{"name": "open", "open": "index.html"},
      {"name": "before", "waitFor": "Module.qzxPage.state().frames > 0",
       "eval": "new Promise((r) => setTimeout(r, 2000))"},
      {"name": "click", "click": true},
      {"name": "after", "waitFor": "Module.qzxPage.state().soundAheadMs >= 0", "timeoutMs": 30000},
      {"name": "played", "eval": "new Promise((r) => setTimeout(r, 2000))"},
      {"name": "queued", "eval": "new Promise((r) => { const q = []; const i = setInterval(() => { q.push(Math.round(Module.qzxPage.state().queuedMs)); if (q.length === 40) { clearInterval(i); r(q.join(' ')); } }, 25); })"}])J",
                                              site);
  ASSERT_EQ(lines.size(), 6u) << dir.Read("browser.log");
  EXPECT_EQ(Field(lines[1], "samplesMade"), "0") << lines[1];
  EXPECT_EQ(Field(lines[1], "audio"), "none");
  EXPECT_EQ(Field(lines[3], "held"), "true") << lines[3];
  EXPECT_EQ(Field(lines[3], "audio"), "running");
  EXPECT_NE(Field(lines[3], "samplesMade"), "0");
  const double ahead = std::stod(Field(lines[3], "soundAheadMs"));
  EXPECT_LE(ahead, 250) << "the first note waits behind " << ahead << " ms of samples";
  EXPECT_EQ(Field(lines[4], "player"), "worklet");
  const double frames = std::stod(Field(lines[4], "shows")) - std::stod(Field(lines[3], "shows"));
  const double blocks = std::stod(Field(lines[4], "blocks")) - std::stod(Field(lines[3], "blocks"));
  // A message for each piece the card makes is more than two a frame (304 in 141 frames); a
  // block on demand is under one a frame on an idle machine (54 in 141) and stays near one on a
  // loaded one, where the worklet asks sooner and each block holds less (111 in 141 seen).
  EXPECT_GT(blocks, 0);
  EXPECT_LT(blocks, frames * 1.5) << blocks << " blocks in " << frames << " frames";
  // The card makes them in blocks too, when the worklet and the page run low: at every frame
  // it would be all the frames that sound plays through.
  const double asks = std::stod(Field(lines[4], "asks")) - std::stod(Field(lines[3], "asks"));
  const double wants = std::stod(Field(lines[4], "wants")) - std::stod(Field(lines[3], "wants"));
  EXPECT_GT(asks, 50);
  EXPECT_LT(wants, asks * 0.75) << "samples made at " << wants << " of " << asks << " frames";
  // What the worklet and the page hold stays about the player's delay (60 ms): each block
  // tops it up from the low mark, under 36 ms, to the delay (26-65 ms on an idle machine). On
  // a loaded one the page's stalls grow it (26-207 ms seen on two busy cores), and the feed
  // takes that back at 5% of the samples; the bound is the first note's quarter second.
  std::istringstream held(Field(lines[5], "value"));
  std::vector<double> queued{std::istream_iterator<double>(held), {}};
  ASSERT_EQ(queued.size(), 40u) << lines[5];
  std::nth_element(queued.begin(), queued.begin() + 20, queued.end());
  EXPECT_GT(queued[20], 25) << lines[5];
  EXPECT_LT(queued[20], 250) << lines[5];
}

// The program's module comes beside its script: fetched as a file where the page is served
// over HTTP, and from its base64 script where the page is opened from file://, which fetches
// nothing. Both pages start their PC.
TEST(WebPages, TheModuleIsAFileOverHttpAndAScriptFromFile) {
  ScratchFolder dir(false);
  const std::string file_url = "file://" + std::string(WEB_DIR) + "/page/intro.html";
  std::vector<std::string> lines = RunBrowser(dir, R"J([{"name": "http", "open": "intro.html"},
       {"name": "http-shown", "waitFor": "Module.qzxPage.state().frames > 0",
        "eval": "typeof QZX_WASM + ' ' + performance.getEntriesByType('resource').map((e) => e.name.split('/').pop()).join(' ')"},
       {"name": "file", "open": ")J" + file_url + R"J("},
       {"name": "file-shown", "waitFor": "Module.qzxPage.state().frames > 0",
        "eval": "typeof QZX_WASM + ' ' + performance.getEntriesByType('resource').map((e) => e.name.split('/').pop()).join(' ')"}])J");
  ASSERT_EQ(lines.size(), 4u) << dir.Read("browser.log");
  // Over HTTP: the module fetched, its script not; from file://: the script's bytes.
  EXPECT_EQ(Field(lines[1], "held"), "true") << lines[1];
  EXPECT_EQ(Field(lines[1], "value").rfind("undefined ", 0), 0u) << lines[1];
  EXPECT_NE(Field(lines[1], "value").find("intro-page.wasm"), std::string::npos) << lines[1];
  EXPECT_EQ(Field(lines[1], "value").find("intro-page.wasm.js"), std::string::npos) << lines[1];
  EXPECT_EQ(Field(lines[3], "held"), "true") << lines[3];
  EXPECT_EQ(Field(lines[3], "value").rfind("string", 0), 0u) << lines[3];
}

// The page shows the logo as the renderer draws it once the intro waits for Enter; Enter runs
// the exit effect to the closing message (the screen the native intro ends with) and exit
// code 0; the key started the sound. The help names Enter as the key that goes on.
TEST(WebPages, TheIntroShowsItsLogoEndsOnEnterAndStartsItsSound) {
  ScratchFolder dir(false);
  std::string logo;
  for (uint32_t p : IntroLogoFrame()) {
    logo += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p),
             static_cast<char>(0xFF)};
  }
  dir.Write("logo.rgba", logo);
  RunOutputs native = RunIn(dir, "", INTRO_PROGRAM, "\r");
  ASSERT_EQ(native.Exit, 0) << native.Err;
  std::vector<std::string> lines =
      RunBrowser(dir, R"J([{"name": "open", "open": "intro.html?DOSPC_SCREEN=/screen.bin"},
               {"name": "logo", "waitCanvas": ")J" +
                          dir.At("logo.rgba") + R"J(", "timeoutMs": 60000},
               {"name": "enter", "keys": "\r"},
               {"name": "end", "waitEnd": true, "timeoutMs": 60000},
               {"name": "screen", "eval": "btoa(String.fromCharCode(...FS.readFile('/screen.bin')))"},
               {"name": "help", "eval": "document.getElementById('help').textContent"}])J");
  ASSERT_EQ(lines.size(), 6u) << dir.Read("browser.log");
  // The help names the one key the intro reads, not any other.
  EXPECT_NE(Field(lines[5], "value").find("Enter goes on"), std::string::npos) << lines[5];
  EXPECT_EQ(Field(lines[5], "value").find("any key"), std::string::npos) << lines[5];
  EXPECT_EQ(Field(lines[1], "matched"), "true") << "the canvas never showed the logo";
  EXPECT_EQ(Field(lines[1], "width") + "x" + Field(lines[1], "height"), "720x400");
  EXPECT_EQ(Field(lines[3], "ended"), "true");
  EXPECT_EQ(Field(lines[3], "exitCode"), "0");
  EXPECT_EQ(Field(lines[3], "audio"), "running");
  EXPECT_NE(Field(lines[3], "player"), "none");
  EXPECT_TRUE(Base64Decode(Field(lines[4], "value")) == native.Screen)
      << "the page's last screen is not the native intro's";
  // The canvas keeps the last picture after the program has given its memory back: the
  // native intro's last frame, but for the blinking cursor's one cell (its phase follows
  // when Enter came).
  int width = 0, height = 0;
  std::vector<uint32_t> last;
  ASSERT_TRUE(ReadPng(dir.At("last.png"), width, height, last));
  std::string end = dir.Read("end.rgba");
  ASSERT_EQ(end.size(), last.size() * 4);
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t want = last[static_cast<std::size_t>(y) * width + x];
      const auto* got = reinterpret_cast<const uint8_t*>(end.data()) + (y * width + x) * 4;
      if (got[0] == (want >> 16 & 0xFF) && got[1] == (want >> 8 & 0xFF) && got[2] == (want & 0xFF))
        continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_LE(right - left, 8) << "dots differ from column " << left << " to " << right;
  EXPECT_LE(bottom - top, 15) << "dots differ from row " << top << " to " << bottom;
}

// Key units as the JSON strings of browser.js's "units", and the key stream they make.
std::string UnitsJson(const std::vector<std::string>& units, std::string& keys) {
  std::string json;
  for (const std::string& unit : units) {
    keys += unit;
    json += (json.empty() ? "\"" : ", \"");
    for (char ch : unit) {
      json += ch == '\r' ? std::string("\\r")
              : ch == 3  ? std::string("\\u0003")
                         : std::string(1, ch);
    }
    json += "\"";
  }
  return json;
}

// The form typed into in the page ends as the native form given the same keys: normally with
// the same QZX.APP handed over as a download, or on Ctrl-C with exit code 255 and no file.
// Each answer is typed once the form waits for it, as a key stream waits, since a screen's
// start empties the keyboard's buffer.
TEST(WebPages, TheFormEndsAsTheNativeFormAndSavesItsQzxAppAsADownload) {
  std::vector<std::string> full = {"x", "Zingar\r", "ZGR\r"};
  for (int i = 0; i < 9; ++i) full.push_back("\r");
  full.insert(full.end(), {"62701\r", "d", "The Cellar\r"});
  for (int i = 0; i < 13; ++i) full.push_back("\r");
  struct Case {
    const char* Name;
    std::vector<std::string> Units;
    int Exit;
  } cases[] = {{"distribution site", full, 0}, {"Ctrl-C", {"x", "Zingar\r", "ZG\x03"}, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchFolder dir(false);
    std::string keys, json = UnitsJson(c.Units, keys);
    std::filesystem::create_directory(dir.At("native"));
    dir.Write("native/keys.bin", keys);
    ASSERT_EQ(Shell("cd " + Quote(dir.At("native")) + " && DOSPC_DISPLAY=none " + APPLY_PROGRAM +
                    " < keys.bin > /dev/null 2>&1"),
              c.Exit);
    // On a keyboard, and on a touch phone: a tap on the picture, then the text an on-screen
    // keyboard inserts (Ctrl-Break from its button).
    for (bool phone : {false, true}) {
      SCOPED_TRACE(phone ? "on a phone" : "on a keyboard");
      std::filesystem::remove(dir.At("QZX.APP"));
      std::vector<std::string> lines = RunBrowser(
          dir,
          std::string(
              R"J([{"name": "open", "open": "apply.html?DOSPC_SNAPSHOTS=/waits", "phone": )J") +
              (phone ? "true" : "false") +
              R"J(}, {"name": "type", "syncDir": "/waits", "insertText": )J" +
              (phone ? "true" : "false") + R"J(, "units": [)J" + json + R"J(]},
                  {"name": "end", "waitEnd": true, "timeoutMs": 60000},
                  {"name": "saved", "waitFile": "QZX.APP", "timeoutMs": 5000}])J");
      ASSERT_EQ(lines.size(), 4u) << dir.Read("browser.log");
      EXPECT_EQ(Field(lines[2], "exitCode"), std::to_string(c.Exit));
      bool native_file = std::filesystem::exists(dir.At("native/QZX.APP"));
      EXPECT_EQ(Field(lines[3], "file"), native_file ? "true" : "false");
      if (native_file) {
        EXPECT_TRUE(dir.Read("QZX.APP") == dir.Read("native/QZX.APP"))
            << "the saved QZX.APP is not the native form's";
      }
    }
  }
}

// On a touch phone the intro's page ends with taps alone (each is Enter, and the first starts
// the sound), and its help says what to tap.
TEST(WebPages, OnATouchPhoneTapsAloneEndTheIntro) {
  ScratchFolder dir(false);
  std::vector<std::string> lines =
      RunBrowser(dir, R"J([{"name": "open", "open": "intro.html", "phone": true},
               {"name": "shown", "waitFor": "Module.qzxPage.state().frames > 0",
                "eval": "document.getElementById('help').innerText"},
               {"name": "taps", "tap": true, "times": 60, "gapMs": 500, "untilEnd": true},
               {"name": "end", "waitEnd": true, "timeoutMs": 60000}])J");
  ASSERT_EQ(lines.size(), 4u) << dir.Read("browser.log");
  EXPECT_NE(Field(lines[1], "value").find("A tap on the picture"), std::string::npos) << lines[1];
  EXPECT_EQ(Field(lines[1], "value").find("key"), std::string::npos) << lines[1];
  EXPECT_EQ(Field(lines[3], "ended"), "true");
  EXPECT_EQ(Field(lines[3], "exitCode"), "0");
  EXPECT_EQ(Field(lines[3], "audio"), "running");
}

// `mkapply web` of the example form: a page whose form runs as the native example does, under
// node (from the form file or from the executable) and in the browser, where the download is
// the group's JOIN.NVX. The keys are those browser.js types: letters, digits, space, Enter.
const std::vector<std::string> kExampleUnits = {
    "Zed\r", "NVX\r", "Oslo\r",   "The Pit\r", "47 555 0101\r", "x\r",    "\r",  "x\r",    "\r",
    "\r",    "X\r",   "I draw\r", "y",         "The Cellar\r",  "RA 2\r", "2\r", "22 06\r"};

TEST(MkapplyWeb, WritesAPageWhoseFormRunsAsTheNativeFormAndSavesItsFile) {
  ScratchFolder dir(false);
  std::string site = dir.At("site");
  ASSERT_EQ(Shell(std::string(MKAPPLY) + " web " + FORM_EXAMPLE + " " + Quote(site) + " --page " +
                  Quote(WEB_DIR "/page")),
            0);
  std::string page = ReadFile(WEB_DIR "/page/apply.html");
  const std::string optional = "data-payload=\"optional\"";
  ASSERT_NE(page.find(optional), std::string::npos);
  page.replace(page.find(optional), optional.size(), "data-payload=\"required\"");
  EXPECT_EQ(dir.Read("site/index.html"), page);
  std::string form = dir.Read("site/apply.form");
  ASSERT_EQ(form.size(), FormBlockSize);
  std::string script = dir.Read("site/apply.form.js");
  EXPECT_NE(script.find("QZX_FORM_FILE = \"JOIN.NVX\";"), std::string::npos);
  std::size_t open = script.find("QZX_FORM = \""), close = script.rfind('"');
  ASSERT_NE(open, std::string::npos);
  open += 12;
  EXPECT_TRUE(Base64Decode(script.substr(open, close - open)) == form);

  std::string keys;
  std::string json = UnitsJson(kExampleUnits, keys);
  std::filesystem::create_directory(dir.At("native"));
  dir.Write("native/keys.bin", keys);
  ASSERT_EQ(Shell("cd " + Quote(dir.At("native")) +
                  " && env -u DOSPC_FMDRIVER DOSPC_DISPLAY=none DOSPC_TRACE=trace.txt " +
                  FORM_EXAMPLE + " < keys.bin > /dev/null 2>&1"),
            0);
  const std::string native = dir.Read("native/JOIN.NVX");
  ASSERT_NE(native.find("Board .......: The Cellar\r\n"), std::string::npos);
  for (const std::string& payload : {std::string(FORM_EXAMPLE), site + "/apply.form"}) {
    SCOPED_TRACE(payload);
    std::filesystem::remove_all(dir.At("node"));
    std::filesystem::create_directory(dir.At("node"));
    dir.Write("node/keys.bin", keys);
    EXPECT_EQ(Shell("cd " + Quote(dir.At("node")) +
                    " && env -u DOSPC_FMDRIVER DOSPC_DISPLAY=none DOSPC_TRACE=trace.txt "
                    "DOSPC_PAYLOAD=" +
                    Quote(payload) + " node " + Quote(WEB_DIR "/apply.js") +
                    " < keys.bin > /dev/null 2>&1"),
              0);
    EXPECT_TRUE(dir.Read("node/JOIN.NVX") == native) << "JOIN.NVX differs";
    EXPECT_TRUE(dir.Read("node/trace.txt") == dir.Read("native/trace.txt")) << "the traces differ";
  }
  dir.Write("not-a-form", "hello");
  EXPECT_EQ(Shell("cd " + Quote(dir.Path.string()) + " && DOSPC_PAYLOAD=not-a-form node " +
                  Quote(WEB_DIR "/apply.js") + " < /dev/null > /dev/null 2> err.txt"),
            2);
  EXPECT_EQ(dir.Read("err.txt"),
            "apply: DOSPC_PAYLOAD=not-a-form: is neither a form executable nor a form file of "
            "37124 bytes\n");

  std::vector<std::string> lines =
      RunBrowser(dir,
                 R"J([{"name": "open", "open": "index.html?DOSPC_SNAPSHOTS=/waits"},
                  {"name": "type", "syncDir": "/waits", "units": [)J" +
                     json + R"J(]},
                  {"name": "end", "waitEnd": true, "timeoutMs": 60000},
                  {"name": "saved", "waitFile": "JOIN.NVX", "timeoutMs": 5000}])J",
                 site);
  ASSERT_EQ(lines.size(), 4u) << dir.Read("browser.log");
  EXPECT_EQ(Field(lines[2], "exitCode"), "0");
  EXPECT_EQ(Field(lines[3], "file"), "true");
  EXPECT_TRUE(dir.Read("JOIN.NVX") == native) << "the saved JOIN.NVX is not the native form's";
}

}  // namespace
