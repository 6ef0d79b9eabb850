#pragma once
// The PC's hardware as the programs drive it directly: I/O ports (the VGA's DAC, CRT
// controller and input status, the interrupt controller's mask, the keyboard controller),
// software interrupts, and memory reached through far pointers, text memory at B800:0000.
#include <cstdint>

#include "far_pointer.h"
#include "registers.h"

inline constexpr uint16_t DacPixelMaskPort = 0x3C6;
inline constexpr uint16_t DacReadIndexPort = 0x3C7;
inline constexpr uint16_t DacWriteIndexPort = 0x3C8;
inline constexpr uint16_t DacDataPort = 0x3C9;
inline constexpr uint16_t CrtcIndexPort = 0x3D4;
inline constexpr uint16_t CrtcDataPort = 0x3D5;
inline constexpr uint16_t InputStatusPort = 0x3DA;
inline constexpr uint16_t InterruptMaskPort = 0x21;
inline constexpr uint16_t KeyboardDataPort = 0x60;
inline constexpr uint8_t VerticalRetraceBit = 0x08;

inline constexpr FarPointer TextPage{0xB800, 0x0000};

uint8_t ReadPort(uint16_t port);
void WritePort(uint16_t port, uint8_t value);

// Loads all fields but Flags, runs software interrupt `vector`, and hands back all ten.
void CallInterrupt(uint8_t vector, RegisterRecord& regs);
// INT 21h AH=35h: the far pointer stored in a vector.
FarPointer GetInterruptVector(uint8_t vector);

// Memory through far pointers; offsets wrap inside the segment. Video memory costs time.
uint8_t PeekByte(FarPointer at);
void PokeByte(FarPointer at, uint8_t value);
uint16_t PeekWord(FarPointer at);
void CopyToMemory(FarPointer to, const uint8_t* from, uint16_t count);
// Copies between two places of memory, from the end backward (overlap-safe when moving up).
void MoveMemoryBackward(FarPointer to, FarPointer from, uint16_t count);
void FillMemory(FarPointer to, uint8_t value, uint16_t count);

// The program's own busy work, a counted loop that touches no device: the clock moves on.
void SpendProcessorTime(uint32_t us);

// Places a program's data in conventional memory, where far pointers handed to others reach it.
FarPointer PlaceProgramData(const void* bytes, uint32_t size);
