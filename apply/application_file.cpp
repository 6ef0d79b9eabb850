#include "application_file.h"

#include <cstdio>

TextFile ApplicationFile;

namespace {
void Put(TextView text) { WriteText(ApplicationFile, text); }
void Line(TextView text) { WriteLine(ApplicationFile, text); }
void EndLine() { WriteLine(ApplicationFile); }
void Line(TextView literal, TextView answer) {
  Put(literal);
  Line(answer);
}
}  // namespace

bool WriteApplicationFile(const ApplicationRecord& a) {
  TextFile& f = ApplicationFile;
  CreateTextFile(f, ApplicationFileName);
  EndLine();
  Line("                       ^Q.u.A.r.T.i.X^Z.e.P.h.Y.r.O.N^");
  Line("                              APPLY FORM V. 0.35B     ");
  EndLine();
  Put("USeR CH0iCeD t0 aPPLy aS");
  Put(TextView(&a.Choice, 1));
  EndLine();
  EndLine();
  Line("HaNDLe.......... : ", a.Handle);
  Line("AbReViATi0N......: ", a.Abbreviation);
  Line("ReAL NamE........: ", a.RealName);
  Line("STRReT ADDrESS 1.: ", a.Street1);
  Line("STRReT ADDrESS 2.: ", a.Street2);
  Line("City/Province....: ", a.CityProvince);
  Line("CouNTRy C0De.....: ", a.CountryCode);
  Line("AreA C0De........: ", a.AreaCode);
  Line("V0iCe NuMBaH.....: ", a.VoiceNumber);
  Line("DaTa NuMBaH......: ", a.DataNumber);
  Line("ZiP CoDe.........: ", a.ZipCode);
  EndLine();
  Line("If LaMMaH Ch0iCeD To APPLy aS [M]\x82MBaH");
  EndLine();
  Line("                         THiS LaMMaH WaNNa Be:        ");
  EndLine();
  Put("[");
  Put(a.RoleMarks[0]);
  Put("] CoDeR       [");
  Put(a.RoleMarks[1]);
  Put("] TELECOM     [");
  Put(a.RoleMarks[2]);
  Put("] VGA ARTiST      [");
  Put(a.RoleMarks[3]);
  Line("] VG\x92 \x92RTiST");
  Put("[");
  Put(a.RoleMarks[4]);
  Put("] ANSi/aSCii [");
  Put(a.RoleMarks[5]);
  Put("] PPE MaKeR      [");
  Put(a.RoleMarks[6]);
  Put("] BoARD MaKeR   [");
  Put(a.RoleMarks[7]);
  Line("] ViRii MaKeR");  // the ninth box, "LaMMaH!", has no place in the file
  EndLine();
  Line("YeARS MoDeMiNG:", a.YearsModeming);
  Line("LeTTeR IMPL0RiNG f0R QZx:", a.LetterLines[0]);
  Line(a.LetterLines[1]);
  Line(a.LetterLines[2]);
  EndLine();
  Line("If LaMMaH Ch0iCeD To APPLy aS [D]iSTR0");
  Line("BoARd NaMe: ", a.BoardName);
  Line("Syzgod :", a.Sysop);
  Line("BoARD P. NuMBaH: ", a.BoardNumber);
  Line("BoARD ArEA C0De: ", a.BoardAreaCode);
  Line("BoARd C0uNTry C0De: ", a.BoardCountryCode);
  Line("Is DiSTR0/HQ oF: ", a.DistributionOf);
  Put("Is USiNG a");
  Put(a.Processor);
  Put(" with ");
  Put(a.Storage);
  Line(" of HD,");
  Put("with");
  Put(a.Memory);
  Put(" of MRAM and a ");
  Put(a.Modem);
  Put(" with ");
  Put(a.Bps);
  Line("bps!");
  Put("The Board has ");
  Put(a.LongDistancePercent);
  Line("% of LDC!");
  Put("The Lammah uses ");
  Put(a.BbsSoftware);
  Put(" and has ");
  Put(a.EchoNets);
  Line(" echonets!");
  CloseTextFile(f);
  if (f.Status == 0) return true;
  char message[160];
  std::snprintf(message, sizeof message, "apply: %s was not written: %s", ApplicationFileName,
                f.Reason);
  ReportToHost(message);
  return false;
}
