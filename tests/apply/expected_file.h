#pragma once
// QZX.APP as its layout describes it, line by line, built from the answers alone.
#include <string>

struct ExpectedAnswers {
  std::string Choice;  // the key's one byte
  std::string Handle, Abbreviation, RealName, Street1, Street2, CityProvince, CountryCode, AreaCode,
      VoiceNumber, DataNumber, ZipCode;
  std::string Roles[8];  // boxes 1 to 8; the ninth is not in the file
  std::string Years;
  std::string Letter[3];
  std::string BoardName, Sysop, BoardNumber, BoardAreaCode, BoardCountryCode, DistributionOf,
      Processor, Storage, Memory, Modem, Bps, LongDistance, BbsSoftware, EchoNets;
};

inline std::string ExpectedFile(const ExpectedAnswers& a) {
  const std::string lines[41] = {
      "",
      "                       ^Q.u.A.r.T.i.X^Z.e.P.h.Y.r.O.N^",
      "                              APPLY FORM V. 0.35B     ",
      "",
      "USeR CH0iCeD t0 aPPLy aS" + a.Choice,
      "",
      "HaNDLe.......... : " + a.Handle,
      "AbReViATi0N......: " + a.Abbreviation,
      "ReAL NamE........: " + a.RealName,
      "STRReT ADDrESS 1.: " + a.Street1,
      "STRReT ADDrESS 2.: " + a.Street2,
      "City/Province....: " + a.CityProvince,
      "CouNTRy C0De.....: " + a.CountryCode,
      "AreA C0De........: " + a.AreaCode,
      "V0iCe NuMBaH.....: " + a.VoiceNumber,
      "DaTa NuMBaH......: " + a.DataNumber,
      "ZiP CoDe.........: " + a.ZipCode,
      "",
      "If LaMMaH Ch0iCeD To APPLy aS [M]\x82MBaH",
      "",
      "                         THiS LaMMaH WaNNa Be:        ",
      "",
      "[" + a.Roles[0] + "] CoDeR       [" + a.Roles[1] + "] TELECOM     [" + a.Roles[2] +
          "] VGA ARTiST      [" + a.Roles[3] + "] VG\x92 \x92RTiST",
      "[" + a.Roles[4] + "] ANSi/aSCii [" + a.Roles[5] + "] PPE MaKeR      [" + a.Roles[6] +
          "] BoARD MaKeR   [" + a.Roles[7] + "] ViRii MaKeR",
      "",
      "YeARS MoDeMiNG:" + a.Years,
      "LeTTeR IMPL0RiNG f0R QZx:" + a.Letter[0],
      a.Letter[1],
      a.Letter[2],
      "",
      "If LaMMaH Ch0iCeD To APPLy aS [D]iSTR0",
      "BoARd NaMe: " + a.BoardName,
      "Syzgod :" + a.Sysop,
      "BoARD P. NuMBaH: " + a.BoardNumber,
      "BoARD ArEA C0De: " + a.BoardAreaCode,
      "BoARd C0uNTry C0De: " + a.BoardCountryCode,
      "Is DiSTR0/HQ oF: " + a.DistributionOf,
      "Is USiNG a" + a.Processor + " with " + a.Storage + " of HD,",
      "with" + a.Memory + " of MRAM and a " + a.Modem + " with " + a.Bps + "bps!",
      "The Board has " + a.LongDistance + "% of LDC!",
      "The Lammah uses " + a.BbsSoftware + " and has " + a.EchoNets + " echonets!",
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}
