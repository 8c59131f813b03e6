/*
 * Draws meshes as filled masks seen along the three axes and scores how far two sets of masks
 * agree. The Frame from frameAround fixes how add turns positions into pixels; repeated calls of
 * add pile up in the same masks. overlap compares pixel by pixel, so both sets need the same size.
 */
#include "import/silhouette.h"

#include <algorithm>
#include <cmath>

namespace marshook::import {

Frame frameAround(const std::vector<Point>& points) {
  Frame frame;
  if (points.empty()) return frame;
  Point lo = points[0], hi = points[0];
  for (const Point& p : points) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  for (int k = 0; k < 3; ++k) frame.centre[k] = (lo[k] + hi[k]) / 2;
  double radius = 0;
  for (const Point& p : points) radius = std::max(radius, norm(sub(p, frame.centre)));
  // Points that all coincide give a radius of 0, which add would divide by.
  frame.radius = radius > 0 ? radius : 1;
  return frame;
}

Silhouettes::Silhouettes(int size, const Frame& frame) : size_(size), frame_(frame) {
  for (auto& mask : masks_) mask.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
}

void Silhouettes::add(const std::vector<Point>& positions, const std::vector<Triangle>& triangles) {
  const double half = size_ / 2.0;
  // The radius spans half the mask: with size 64 and radius 2 the scale is 16, and a point 1 past
  // the centre lands at 16 + 32 = 48.
  const double scale = half / frame_.radius;
  for (int view = 0; view < 3; ++view) {
    // Looking along axis `view`: the other two are the mask's columns and rows.
    const int u = (view + 1) % 3, v = (view + 2) % 3;
    std::vector<uint8_t>& mask = masks_[view];
    for (const Triangle& t : triangles) {
      double x[3], y[3];
      for (int c = 0; c < 3; ++c) {
        const Point& p = positions[t[c]];
        x[c] = (p[u] - frame_.centre[u]) * scale + half;
        y[c] = (p[v] - frame_.centre[v]) * scale + half;
      }
      // Twice the signed area; a triangle seen edge-on gives 0 and is not drawn.
      const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
      if (area == 0) continue;
      const int x0 = std::max(0, static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}))));
      const int x1 = std::min(size_ - 1, static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]}))));
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}))));
      const int y1 = std::min(size_ - 1, static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]}))));
      const double sign = area > 0 ? 1 : -1;
      for (int row = y0; row <= y1; ++row) {
        for (int col = x0; col <= x1; ++col) {
          // Pixel centres inside the triangle, or on its edges.
          const double px = col + 0.5, py = row + 0.5;
          bool inside = true;
          for (int e = 0; e < 3 && inside; ++e) {
            const int f = (e + 1) % 3;
            // The factor `sign` makes both windings pass the same test, so back faces fill the
            // mask too.
            inside = sign * ((x[f] - x[e]) * (py - y[e]) - (px - x[e]) * (y[f] - y[e])) >= 0;
          }
          if (inside) mask[static_cast<size_t>(row) * static_cast<size_t>(size_) + static_cast<size_t>(col)] = 1;
        }
      }
    }
  }
}

double Silhouettes::overlap(const Silhouettes& other) const {
  int64_t both = 0, either = 0;
  for (int view = 0; view < 3; ++view) {
    const auto& a = masks_[view];
    const auto& b = other.masks_[view];
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      // Masks hold 0 or 1, so these sums count pixels: 30 shared out of 40 covered by either give
      // 0.75.
      both += a[i] & b[i];
      either += a[i] | b[i];
    }
  }
  return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

}  // namespace marshook::import
