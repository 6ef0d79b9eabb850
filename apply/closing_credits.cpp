#include "closing_credits.h"

#include "console.h"
#include "short_string.h"

const char* const HomeBoardNumber = QZX_HOME_BOARD_NUMBER;  // from the build's cache setting

namespace {
// Both forms are 58 bytes and differ only in their last eleven, so the final one covers the
// first in place.
const ShortString<58> CreditTitleText =
    "QZx^APPLY^V.^4.0^CoDeD^100%^By^KoRaXiNE^QZx`96^Productions";
const ShortString<58> CreditTitleFinalText =
    "QZx^APPLY^V.^4.0^CoDeD^100%^By^KoRaXiNE^QZx`96^ProDuCTi0NS";
const ShortString<24> BugReportText = "BuGS^RePoRT:^ZiNGaR MoRK";
const ShortString<16> LogoCreditText = "ANSi^LoGo:^GLiXo";
String255 SendLine;  // "SEND QZX.APP TO OUR BOARD AT ", the number, "!!!"

enum CreditText : uint8_t { Title, TitleFinal, BugReport, LogoCredit, Send };

struct CreditStep {
  uint8_t Row;
  uint8_t Colour;  // 31 is white with the blink bit
  CreditText Text;
  uint16_t PauseMs;
};

const CreditStep CreditSteps[15] = {
    {1, 15, Title, 800},     {1, 7, Title, 200},      {1, 8, Title, 300},
    {1, 7, Title, 200},      {1, 15, TitleFinal, 0},  {2, 15, BugReport, 200},
    {2, 15, BugReport, 200}, {2, 8, BugReport, 300},  {2, 7, BugReport, 200},
    {2, 8, BugReport, 0},    {3, 9, LogoCredit, 500}, {3, 1, LogoCredit, 200},
    {3, 8, LogoCredit, 300}, {3, 15, LogoCredit, 0},  {4, 31, Send, 500},
};

TextView TextOf(CreditText text) {
  switch (text) {
    case Title:
      return CreditTitleText;
    case TitleFinal:
      return CreditTitleFinalText;
    case BugReport:
      return BugReportText;
    case LogoCredit:
      return LogoCreditText;
    case Send:
      break;
  }
  return SendLine;
}
}  // namespace

void ShowClosingCredits(uint8_t exitCode) {
  SendLine = "SEND QZX.APP TO OUR BOARD AT ";
  for (const char* c = HomeBoardNumber; *c; ++c) SendLine.Append(static_cast<uint8_t>(*c));
  for (int i = 0; i < 3; ++i) SendLine.Append('!');
  ClearScreen();
  for (const CreditStep& step : CreditSteps) {
    SetForeground(step.Colour);
    MoveCursor(1, step.Row);
    WriteText(TextOf(step.Text));
    if (step.PauseMs != 0) WaitMs(step.PauseMs);
  }
  ExitProgram(exitCode);
}
