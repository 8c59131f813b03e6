#pragma once

// The surface path: a mesh close to what the fills can draw, reduced by
// edge collapses that keep its faces round and its normals turning gently,
// so that the faces left are of one size and shape.

#include <cstdint>
#include <functional>
#include <vector>

#include "import/mesh_repair.h"

namespace marshook::import {

// Collapses edges of `w` down to each of `targets` in turn (largest first),
// handing over a copy at each. False when the mesh is not one the
// collapses can take (an edge with more than two faces, a vertex where
// fans meet): the caller simplifies it another way.
bool decimateInSteps(const Work& w, const std::vector<int64_t>& targets,
                     const std::function<void(int64_t target, Work&& reduced)>& each);

// Collapses every edge shorter than `shortest` that can go without turning
// a face over: the slivers and specks a mesher leaves where its surface
// passes close to a grid point.
void collapseShortEdges(Work& w, double shortest);

// Collapses the shortest edge of every face `bad` names, round after round
// (at most `rounds`), until it names none or no collapse is left that keeps
// the mesh a manifold without turning a face over. Returns the faces still
// named.
size_t collapseWhere(Work& w, const std::function<std::vector<uint32_t>(const Work&)>& bad, int rounds);

}  // namespace marshook::import
