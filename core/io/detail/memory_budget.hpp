#pragma once

// What a frame's declared number of atoms would take, checked before anything is allocated for
// it: a header of a few bytes may declare any count, and a compressed stream may back it.

#include <cstdint>
#include <string>

namespace tarvelo::core::detail {

/// Bytes one atom of a frame takes to be held and analysed (the frame, the reader's buffers, the
/// bonds, rings and domains of the analysis), with room to spare.
inline constexpr std::uint64_t bytesPerFrameAtom = 256;

/// Bytes this process may use: the machine's physical memory, or less where the limits on its
/// address space or data segment say so.
std::uint64_t memoryBudget();

/// Empty when `atoms` atoms fit the memory budget; else the reason, as the end of a sentence
/// that begins with what declares them: "100000000 atoms, which would take 23.8 GiB to hold
/// and analyse, more than the 8 GiB of memory this process may use".
std::string atomsBeyondMemory(std::uint64_t atoms);

}  // namespace tarvelo::core::detail
