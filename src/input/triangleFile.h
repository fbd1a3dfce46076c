#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// One surface triangle: three vertex indices into the mesh file's points.
using MeshTriangle = std::array<int, 3>;

// The triangles of the mesh file ROOT/input/mesh_triangles.txt: one triangle a line as three
// vertex indices "v0 v1 v2" separated by spaces or tabs; empty lines and white space at the end
// of a line (a Windows line end included) are skipped. Nothing when the file does not exist.
// A line with another number of tokens, a token that is not a whole decimal number, or an index
// outside 0..vertexCount-1 stops the run with a RunError (data status) naming the file, the line
// and the token; so does a file that exists but cannot be read or is not a regular file (see
// input/inputFile.h), and a line longer than maxLineBytes.
std::optional<std::vector<MeshTriangle>> readTriangleFile(const std::string& file, int vertexCount);
