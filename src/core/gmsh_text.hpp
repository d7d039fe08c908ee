#pragma once
// The Gmsh v2 ASCII reader on text already in memory.

#include "korvane/mesh.hpp"

#include <string>
#include <string_view>

namespace korvane::detail {

// The mesh of the file text `text`, read and numbered as load_gmsh_v2 reads
// a file, warning on standard error about the elements it skipped; `path`
// only names the file in messages.
Mesh read_gmsh_text(std::string_view text, const std::string& path);

}  // namespace korvane::detail
