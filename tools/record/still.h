#pragma once

// marshook-record --still: one frame as the viewer draws it, written as the
// same indexed PNG as the recorder's frames.

#include <string>

#include "cli/options.h"
#include "view/view_program.h"

namespace marshook::record {

// "POLAR,AZIMUTH" or "POLAR,AZIMUTH,DISTANCE", signed 32-bit integers; the
// distance defaults to the viewer's 400. False for anything else.
bool parseStillView(const char* text, view::StillView& still);
// "flat", "gouraud" or "normal".
bool parseShading(const char* text, view::Shading& shading);

// The views over a still: --edges, --culled, --overdraw, --upto N (N from 0;
// more than the frame's triangles is the whole frame drawn again). A bad N
// fails the command line.
enum class StillOption { Edges, Culled, Overdraw, UpTo };
void setStillOption(const cli::CommandLine& line, StillOption option, const char* value, view::StillView& still);

// Draws the still on the headless back end from the data folder (the
// current one) and writes it to `output` (absolute, or "-" for standard
// output); a file takes its name only once it is whole. Returns the exit
// status.
// With thumbnailSize > 0, the picture is a thumbnail of that size instead
// (media/thumbnail.h), an RGB PNG, and a frame with nothing drawn is an
// error: a file manager then shows its own icon rather than a black one.
int recordStill(const view::StillView& still, const std::string& output, const std::string& outputShown,
                int thumbnailSize = 0);

}  // namespace marshook::record
