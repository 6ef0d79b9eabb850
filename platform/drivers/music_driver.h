#pragma once
// The resident music driver, with the interface Creative Labs publishes for its Sound Blaster
// FM driver of CMF music: called by software interrupt, the function number in BX, and acted
// out on the PC's memory, its timer and its FM card. Its image sits in conventional memory
// with the text "Sound" at a fixed distance after the handler's entry, where programs look for
// it (InstallMusicDriver).
//
// The card is written through its ports as a driver does it: the index to 388h, the card's
// wait, the value to 389h, the card's wait (cost.h: 1 + 4 + 1 + 23 us a register). The writes
// of one call or tick follow each other on the clock, never before the last write of the call
// or tick before. A call returns once its writes are on the card; a tick's run beside the
// program from the tick's due time, and so does the card's reset when the driver is installed
// (as when DOS loaded it before the program), so that a program without music keeps its
// timing.
//
// Its clock is counter 0 of the 8253, programmed through ports 43h and 40h (mode 3 at the
// divisor; back to 65536, the BIOS's rate, when the music stops) at the moment the call
// starts, before the call's card writes, so that the music's ticks count from the call; those
// three writes take none of the call's time. Its handler hooks IRQ 0's vector 08h when the
// driver is made, and calls the handler it found there (the BIOS's time of day) as often as
// the BIOS's own 18.2 Hz would.
//
//   0  version: AX = 0102h
//   1  status byte at DX:AX; 0 is written there
//   2  CX instruments of 16 bytes at DX:AX
//   4  timer divisor AX (1193180 / AX ticks a second; 0 is 65536)
//   6  play the music block at DX:AX; status byte FFh; AX = 0, or 1 while music plays
//   7  stop; status byte 0; AX = 0, or 1 when no music plays
//   8  reset: stop, default instruments, 64 Hz clock; AX = 0
//   any other: AX = FFFFh
#include <cstdint>
#include <memory>

#include "cmf_sequencer.h"
#include "far_pointer.h"
#include "registers.h"

class Machine;

// Where DOS left the resident driver: below the programs' data, like a TSR loaded at boot.
inline constexpr FarPointer MusicDriverEntry{0x0900, 0x0100};
inline constexpr uint16_t MusicDriverSignatureOffset = 277;

class MusicDriver {
 public:
  static constexpr uint16_t DefaultDivisor = 18643;  // 1193180 / 64
  static constexpr uint16_t Version = 0x0102;
  // The timer interrupt's handler, which the driver hooks when it is made: in the paragraphs
  // below the resident image (MusicDriverEntry), where no signature offset reaches.
  static constexpr FarPointer TimerEntry{0x08F0, 0x0000};
  explicit MusicDriver(Machine& machine);
  void Call(RegisterRecord& r);
  const CmfSequencer& Sequencer() const { return sequencer_; }
  uint16_t Divisor() const { return divisor_; }
  bool PlayedMusic() const { return played_; }  // function 6 started music at least once

 private:
  static constexpr uint8_t kTimerVector = 0x08;
  static constexpr uint8_t kIretOpcode = 0xCF;
  static constexpr uint8_t kCounter0Mode3 = 0x36;  // counter 0, low then high byte, mode 3
  void CallFunction(RegisterRecord& r);
  void ProgramCounter0(uint16_t count);
  void StartClock();
  void StopClock();
  void OnTick();
  void ChainBiosTick(RegisterRecord& r);
  void WriteRegister(uint8_t reg, uint8_t value);

  Machine& machine_;
  uint64_t write_time_ = 0;  // when the next port write happens on the clock
  bool clock_running_ = false;
  CmfSequencer sequencer_;
  uint16_t divisor_ = DefaultDivisor;
  bool played_ = false;
  FarPointer chained_;         // the timer handler before this one
  uint32_t count_ = 0x10000;   // counter 0's count as last programmed
  uint32_t chain_clocks_ = 0;  // input clocks not yet handed on
};

// Makes the driver, puts its image and handler at MusicDriverEntry and points `vector` at it.
// The driver must outlive the machine's use of that vector.
std::unique_ptr<MusicDriver> InstallMusicDriver(
    Machine& machine, uint8_t vector, uint16_t signature_offset = MusicDriverSignatureOffset);
