#pragma once
// The five screens of the form as crunched tables, each with the length of its own data.
// They are made at build time from the sources in apply/screens/ by tools/crunch.
#include <cstdint>

extern const uint8_t TitleScreen[];
extern const uint16_t TitleScreenLength;
extern const uint8_t PersonalDataScreen[];
extern const uint16_t PersonalDataScreenLength;
extern const uint8_t ContinuationScreen[];
extern const uint16_t ContinuationScreenLength;
extern const uint8_t DistributionSiteScreen[];
extern const uint16_t DistributionSiteScreenLength;
extern const uint8_t MemberScreen[];
extern const uint16_t MemberScreenLength;
