#pragma once

#include "tarvelo/io/frame_source.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvelo::core::detail {

/// The frames of a trajectory that holds no elements (DCD, XTC, TRR, NetCDF), each given the
/// elements of its topology, atom by atom. A frame of another number of atoms throws std::runtime_error
/// naming both files.
std::unique_ptr<FrameSource> withTopologyElements(std::unique_ptr<FrameSource> frames, std::vector<std::int32_t> elements,
                                                  std::string path, std::string topologyPath);

}  // namespace tarvelo::core::detail
