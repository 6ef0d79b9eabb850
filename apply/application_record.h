#pragma once
// Every answer of the form, in one record that lives for the whole run. Fields hold at most
// their record maximum, which for three of them is not the width of the dotted slot.
#include <cstdint>

#include "short_string.h"

struct ApplicationRecord {
  ShortString<17> Handle;
  ShortString<3> Abbreviation;
  ShortString<30> RealName;
  ShortString<43> Street1;
  ShortString<43> Street2;
  ShortString<24> CityProvince;
  ShortString<2> State;
  ShortString<2> CountryCode;
  ShortString<4> AreaCode;
  ShortString<9> VoiceNumber;
  ShortString<9> DataNumber;
  ShortString<9> ZipCode;
  uint8_t Choice = 0;  // the key itself: any byte, 0 for a key with no character
  ShortString<21> BoardName;
  ShortString<8> Sysop;
  ShortString<9> BoardNumber;
  ShortString<4> BoardAreaCode;
  ShortString<2> BoardCountryCode;
  ShortString<28> DistributionOf;
  ShortString<16> Processor;
  ShortString<13> Storage;
  ShortString<5> Memory;
  ShortString<14> Modem;
  ShortString<7> Bps;
  ShortString<2> LongDistancePercent;
  ShortString<13> BbsSoftware;
  ShortString<40> EchoNets;
  ShortString<1> RoleMarks[9];  // the check boxes in reading order; [0] is box 1
  ShortString<2> YearsModeming;
  ShortString<61> LetterLines[3];
};
