/*
 * Leads the applicant through the screens and gathers the answers in one global record. Each
 * screen is drawn first and the cursor is then moved to one slot after another, so the coordinates
 * here must match the slots in the screen data. The key kept in Choice decides which of two
 * further groups of questions is asked, if either. The record then goes to the file writer, and
 * the result of that becomes the exit code.
 */
#include "application_form.h"

#include "application_file.h"
#include "closing_credits.h"
#include "console.h"
#include "crunched_screen.h"
#include "screens.h"

ApplicationRecord Application;

String255 AskField(uint8_t column, uint8_t row, uint8_t maximum) {
  MoveCursor(column, row);
  return ReadLine(maximum);
}

uint8_t AskKey(uint8_t column, uint8_t row) {
  MoveCursor(column, row);
  return GetKey();
}

namespace {
void AskPersonalData(ApplicationRecord& a) {
  // The last argument equals the capacity of the field it fills, here and in the other groups, so
  // change the two together.
  a.Handle = AskField(17, 4, 17);
  a.Abbreviation = AskField(21, 5, 3);
  a.RealName = AskField(14, 8, 30);
  a.Street1 = AskField(23, 9, 43);
  a.Street2 = AskField(23, 10, 43);
  a.CityProvince = AskField(23, 12, 24);
  a.State = AskField(15, 14, 2);
  a.CountryCode = AskField(22, 16, 2);  // after the "+" inside the brackets
  a.AreaCode = AskField(19, 18, 4);
  a.VoiceNumber = AskField(21, 20, 9);
  a.DataNumber = AskField(21, 21, 9);
}

void AskDistributionSite(ApplicationRecord& a) {
  a.BoardName = AskField(20, 4, 21);
  a.Sysop = AskField(16, 5, 8);
  a.BoardNumber = AskField(22, 7, 9);
  a.BoardAreaCode = AskField(19, 8, 4);
  a.BoardCountryCode = AskField(23, 9, 2);
  a.DistributionOf = AskField(39, 11, 28);
  a.Processor = AskField(24, 14, 16);
  a.Storage = AskField(17, 15, 13);
  a.Memory = AskField(20, 16, 5);
  a.Modem = AskField(15, 17, 14);
  a.Bps = AskField(14, 18, 7);
  a.LongDistancePercent = AskField(45, 19, 2);
  a.BbsSoftware = AskField(36, 20, 13);
  a.EchoNets = AskField(19, 21, 40);
}

void AskMember(ApplicationRecord& a) {
  static constexpr uint8_t BoxColumns[3] = {14, 34, 58};
  for (uint8_t box = 0; box < 9; ++box) {
    // Three boxes to a row: box 5 gives column 58 (5 % 3 = 2) and row 12 (11 + 5 / 3). Each box is
    // read as a line, not as a single key.
    a.RoleMarks[box] = AskField(BoxColumns[box % 3], static_cast<uint8_t>(11 + box / 3), 1);
  }
  a.YearsModeming = AskField(26, 16, 2);
  for (uint8_t line = 0; line < 3; ++line) {
    a.LetterLines[line] = AskField(10, static_cast<uint8_t>(20 + line), 61);
  }
}
}  // namespace

void RunApplicationForm() {
  ApplicationRecord& a = Application;
  UncrunchScreen(TitleScreen, TitleScreenLength);
  MoveCursor(29, 24);
  WriteText("PReSS ANy KeY t0 C0nTiNuE");  // in the colours the program was started with
  GetKey();

  UncrunchScreen(PersonalDataScreen, PersonalDataScreenLength);
  MoveCursor(17, 4);
  // Set after the drawing, as UncrunchScreen clears in the current colours; the later screens are
  // therefore cleared to black.
  SetBackground(0);
  SetForeground(9);  // light blue on black echoes every answer from here on
  AskPersonalData(a);

  UncrunchScreen(ContinuationScreen, ContinuationScreenLength);
  a.ZipCode = AskField(25, 9, 9);
  a.Choice = AskKey(59, 11);
  // The test is for the exact bytes d and m; with another value neither group is asked, yet the
  // file is still written.
  if (a.Choice == 'd') {
    UncrunchScreen(DistributionSiteScreen, DistributionSiteScreenLength);
    AskDistributionSite(a);
  } else if (a.Choice == 'm') {
    UncrunchScreen(MemberScreen, MemberScreenLength);
    AskMember(a);
  }

  // Replaced whole or not at all; when it could not be written the applicant learns so after
  // the credits, from the exit code and one line on stderr.
  bool written = WriteApplicationFile(a);
  // Must stay last: this call ends the program and does not return.
  ShowClosingCredits(written ? 0 : 1);
}
