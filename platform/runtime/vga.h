#pragma once
// The PC's hardware as the programs drive it directly: I/O ports (the VGA's DAC, CRT
// controller and input status, the interrupt controller's mask, the keyboard controller),
// software interrupts, and memory reached through far pointers, text memory at B800:0000.
#include <cstdint>

#include "far_pointer.h"
#include "ports.h"
#include "registers.h"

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
