#include "geometry/smooth_pass.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "display/frame_cycle.h"
#include "geometry/placement.h"
#include "geometry/smooth_stages.h"
#include "geometry/worker_pool.h"
#include "raster/row_bands.h"
#include "raster/smooth_common.h"
#include "raster/gouraud_fill.h"
#include "raster/normal_fill.h"

namespace marshook {
namespace {

// The face's normal, averaged into the vertex normals of its first three
// corners: each later face weighs as much as all earlier ones together.
void addFaceNormal(Face& face) {
  const Vec3& c0 = *face.viewCorners[0];
  const Vec3 n = cross(*face.viewCorners[1] - c0, *face.viewCorners[2] - c0);
  face.normal = n;
  for (int k = 0; k < 3; ++k) {
    Vec3& v = *face.normalCorners[k];
    v = v.x == NOT_PROJECTED ? n : (v + n) / 2;
  }
}

// Per-vertex intensities of the object being drawn. A corner's intensity
// depends only on its vertex normal and the light, and no normal changes
// during the draw phase, so one per vertex gives the same pixels as one per
// face corner at a third of the cost. Objects with more vertices than this
// compute theirs per corner.
constexpr int32_t kMaxLitVertices = 8192;
int32_t vertexIntensity[kMaxLitVertices];

// The corner's intensity from the table, or computed where the corner's
// normal is not one of the object's vertices 0 to vertexCount - 1 (the spare
// entry past them, or a normal of another object).
int32_t intensityOf(const ModelObject& object, const Vec3* normal, const Vec3& light) {
  const auto offset = reinterpret_cast<uintptr_t>(normal) -
                      reinterpret_cast<uintptr_t>(object.vertexNormals.get());
  const uintptr_t index = offset / sizeof(Vec3);
  if (offset % sizeof(Vec3) == 0 && index < static_cast<uintptr_t>(object.vertexCount)) {
    return vertexIntensity[index];
  }
  return cornerIntensity(*normal, light);
}


// The pass as written, face record by face record through the corner
// pointers: for objects put together by hand, whose corners may point
// anywhere.
void linkedPass(const Camera& camera, int32_t distance, int32_t polar, int32_t azimuth,
                Model& model, const Vec3& light, int32_t shadingType) {
  for (int32_t o = 0; o < model.objectCount; ++o) {
    ModelObject& object = model.objects[o];
    for (int32_t i = 0; i < object.vertexCount; ++i) {
      object.screenVertices[i].y = NOT_PROJECTED;
      object.vertexNormals[i].x = NOT_PROJECTED;
    }
  }

  const Vec3 eye = eyeOffset(distance, polar, azimuth);
  for (int32_t o = 0; o < model.objectCount; ++o) {
    ModelObject& object = model.objects[o];
    placeVertices(object, eye, polar, azimuth);

    // Every vertex normal is complete before the first face is drawn; back
    // faces contribute too.
    for (int32_t f = 0; f < object.faceCount; ++f) addFaceNormal(object.faces[f]);

    const bool perVertex = shadingType == kShadingGouraud && object.vertexCount <= kMaxLitVertices;
    if (perVertex) {
      for (int32_t i = 0; i < object.vertexCount; ++i) {
        vertexIntensity[i] = cornerIntensity(object.vertexNormals[i], light);
      }
    }

    for (int32_t f = 0; f < object.faceCount; ++f) {
      Face& face = object.faces[f];
      // A vertex is projected once per pass; testing its marker here spares
      // the call for every later corner that shares it.
      for (int k = 0; k < 3; ++k) {
        if (face.screenCorners[k]->y == NOT_PROJECTED) {
          projectVertex(camera, *face.viewCorners[k], *face.screenCorners[k]);
        }
      }
      if (!isClockwise(face.screenCorners)) continue;
      if (perVertex) {
        const int32_t intensities[3] = {intensityOf(object, face.normalCorners[0], light),
                                        intensityOf(object, face.normalCorners[1], light),
                                        intensityOf(object, face.normalCorners[2], light)};
        fillGouraudIntensities(face.screenCorners, face.viewCorners, intensities);
      } else if (shadingType == kShadingGouraud) {
        fillGouraudTriangle(face.screenCorners, face.viewCorners, face.normalCorners, &light);
      } else if (shadingType == kShadingNormal) {
        fillNormalTriangle(face.screenCorners, face.viewCorners, face.normalCorners, &light);
      }
    }
  }
}

// ---- The same pass over the lean face data, in four stages ----
//
// Stage by stage the results are those of the face loop as written:
// 1. per vertex: markers, placement, and the projection of every vertex a
//    face names (a projection depends on its vertex alone, and the draw
//    phase projects every face's corners, whatever it then draws);
// 2. per face: the face normal, and the row bands it covers if it is drawn;
// 3. per vertex: its normal folded from its faces in face order (the
//    running average never changes order), then its Gouraud intensity;
// 4. the drawing, band by band, each band's faces in face order.
// On several threads each stage is cut into chunks that any thread takes,
// and each waits for the one before.

struct SmoothJob {
  const Camera* camera;
  Model* model;
  ModelObject* object;
  Vec3 eye;
  int32_t polar, azimuth;
  const Vec3* light;
  int32_t shadingType;
  // How the stages are cut: vertex and face chunks, and the bands of rows
  // the drawing is cut into, of 1 << bandShift rows.
  int32_t vertexChunks, faceChunks;
  int32_t bandShift = kRowBandShift;
  // Each band's endFrame blocks right after its drawing.
  bool endsFrame = false;
};

// Chunk k's share [begin, end) of count items cut into `chunks`.
void shareOf(int32_t count, int32_t k, int32_t chunks, int32_t& begin, int32_t& end) {
  begin = static_cast<int32_t>(int64_t{count} * k / chunks);
  end = static_cast<int32_t>(int64_t{count} * (k + 1) / chunks);
}

static_assert(kMostRowBands <= 32, "a face's bands are a 32-bit mask");

// The bands a smooth fill can draw in for a triangle whose corners span
// screen rows low to high: rows max(low, -100) to min(high - 1, 98); none
// for a flat triangle. Bands of 1 << shift rows.
uint32_t bandsCovered(int32_t low, int32_t high, int32_t shift) {
  if (low == high) return 0;
  const int64_t bottom = std::max<int64_t>(low, kSmoothBottomRow);
  const int64_t top = std::min<int64_t>(int64_t{high} - 1, kSmoothTopRow);
  if (bottom > top) return 0;
  const int32_t first = rowBandOf(static_cast<int32_t>(top), shift);
  const int32_t last = rowBandOf(static_cast<int32_t>(bottom), shift);
  return static_cast<uint32_t>(((uint64_t{2} << last) - 1) & ~((uint64_t{1} << first) - 1));
}

// The bands a smooth fill can draw a triangle's pixels in. A fill spans
// each row between the two edges crossing it, so besides a flat triangle,
// one whose corners share a column draws nothing, nor does the lowest row
// of a triangle with one lowest corner (both its edges start there): a
// triangle one row high with one lowest corner draws nothing. Most faces of
// a fine model are such slivers.
inline uint32_t bandsDrawn(const Vec3& s0, const Vec3& s1, const Vec3& s2, int32_t shift) {
  if (s0.x == s1.x && s1.x == s2.x) return 0;
  const int32_t low = std::min({s0.z, s1.z, s2.z});
  const int32_t high = std::max({s0.z, s1.z, s2.z});
  if (int64_t{high} - low == 1) {
    const int lowest = (s0.z == low) + (s1.z == low) + (s2.z == low);
    if (lowest == 1) return 0;
  }
  return bandsCovered(low, high, shift);
}

// The faces each band draws, a bit per face: band b's word w holds
// faces 64w to 64w + 63. A drawing chunk walks its bands' words in order,
// so it meets its faces in face order without testing every face. Grown
// with the largest object drawn, never per frame.
std::vector<uint64_t> bandFaces;
int32_t bandFaceWords = 0;

void placeAndProject(const SmoothJob& job, ModelObject& object, int32_t begin, int32_t end) {
  const LeanFaces& lean = *object.lean;
  for (int32_t i = begin; i < end; ++i) {
    object.screenVertices[i].y = NOT_PROJECTED;
    object.vertexNormals[i].x = NOT_PROJECTED;
  }
  const int32_t done =
      placeAndProjectVectors(object, placementFor(job.eye, job.polar, job.azimuth),
                             job.camera->focalDistance * 2, begin, end);
  placeVertexRange(object, job.eye, job.polar, job.azimuth, done, end);
  for (int32_t i = done; i < end; ++i) {
    // A vertex no face names keeps its marker, as the face loop leaves it.
    if (lean.incidenceStart[i + 1] != lean.incidenceStart[i]) {
      projectVertex(*job.camera, object.viewVertices[i], object.screenVertices[i]);
    }
  }
}

// A face record is 152 bytes, of which the pass writes the 12 of its normal.
// On a model too big for the caches an ordinary store first reads the
// record's line in, for nothing: streaming stores skip that read (1.12x a
// frame at 153,600 faces). A small model's records stay cached, and there
// ordinary stores are cheaper.
constexpr int32_t kStreamedFaceCount = 16384;

inline void storeFaceNormal(Vec3& normal, const Vec3& n, bool streamed) {
#if defined(__SSE2__)
  if (streamed) {
    int* out = reinterpret_cast<int*>(&normal);
    _mm_stream_si32(out, n.x);
    _mm_stream_si32(out + 1, n.y);
    _mm_stream_si32(out + 2, n.z);
    return;
  }
#endif
  (void)streamed;
  normal = n;
}

// Faces a piece of the vector loop takes (a multiple of every vector's lanes).
constexpr int32_t kFacePiece = 128;

// Streamed stores are ordered with the others again before anyone may read.
inline void endStreamedStores() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Whether one thread folds the vertex normals in stage 3, as several do,
// instead of scattering each face's normal into them in stage 2. After
// the vector normals the fold costs half the instructions of the scatter,
// and less time; but a model too big for the caches is held up by the face
// records' stores, and the scatter's work, done among them, costs nothing.
bool foldsOnOneThread(const ModelObject& object) {
#if MARSHOOK_SIMD
  return object.faceCount < kStreamedFaceCount;
#else
  (void)object;
  return false;
#endif
}

inline void addToVertexNormals(Vec3* vertexNormals, const int32_t* c, const Vec3& n) {
  for (int k = 0; k < 3; ++k) {
    Vec3& v = vertexNormals[c[k]];
    v = v.x == NOT_PROJECTED ? n : (v + n) / 2;
  }
}

// With `scatter`, each face's normal also goes straight into its corners'
// vertex normals, as the face loop does (one thread walking every face in
// order); stage 3 then has no normals to fold.
//
// With `oneThread` there is one thread, which draws every band: a front face
// is then marked with all of them, since finding the bands a face covers,
// and the slivers that draw nothing, cost more than the fills they spare
// (those fills draw nothing either way).
template <bool oneThread>
void normalsAndBands(ModelObject& object, int32_t begin, int32_t end, int32_t bandShift) {
  const bool scatter = oneThread && !foldsOnOneThread(object);
  LeanFaces& lean = *object.lean;
  // Held locally: the stores through them could otherwise alias the
  // pointers themselves, and every face would reload them.
  const int32_t* const corners = lean.corners.get();
  const Vec3* const view = object.viewVertices.get();
  const Vec3* const screen = object.screenVertices.get();
  Vec3* const vertexNormals = object.vertexNormals.get();
  Vec3* const faceNormals = lean.faceNormals.get();
  uint32_t* const drawBands = lean.drawBands.get();
  Face* const faces = object.faces.get();
  const bool streamed = object.faceCount >= kStreamedFaceCount;
  // The vectors go a piece at a time, each piece's normals then copied to
  // the face records: streamed, those stores drain while the next piece is
  // worked out, instead of stalling a loop that does nothing else.
  int32_t done = begin;
  for (int32_t piece = begin; piece == done && piece < end; piece += kFacePiece) {
    done = faceNormalsVectors(object, piece, std::min(end, piece + kFacePiece), !oneThread,
                              bandShift);
    if (streamed) {
      for (int32_t f = piece; f < done; ++f) {
        storeFaceNormal(faces[f].normal, faceNormals[f], true);
        if (scatter) addToVertexNormals(vertexNormals, &corners[3 * f], faceNormals[f]);
      }
    } else {
      // A model this small is folded after the vectors, not scattered.
      for (int32_t f = piece; f < done; ++f) faces[f].normal = faceNormals[f];
    }
  }
  for (int32_t f = done; f < end; ++f) {
    const int32_t* c = &corners[3 * f];
    const Vec3& c0 = view[c[0]];
    const Vec3 n = cross(view[c[1]] - c0, view[c[2]] - c0);
    storeFaceNormal(faces[f].normal, n, streamed);
    if (scatter) {
      addToVertexNormals(vertexNormals, c, n);
    } else {
      faceNormals[f] = n;
    }
    const Vec3& s0 = screen[c[0]];
    const Vec3& s1 = screen[c[1]];
    const Vec3& s2 = screen[c[2]];
    const int32_t clockwise = (s2.z - s0.z) * (s1.x - s0.x) - (s2.x - s0.x) * (s1.z - s0.z);
    if constexpr (oneThread) {
      drawBands[f] = clockwise < 0 ? kAllBands : 0;
    } else {
      drawBands[f] = clockwise < 0 ? bandsDrawn(s0, s1, s2, bandShift) : 0;
    }
  }
  if (streamed) endStreamedStores();
}

template <bool fold>
void vertexNormalsAndIntensities(const SmoothJob& job, ModelObject& object, int32_t begin,
                                 int32_t end) {
  LeanFaces& lean = *object.lean;
  const bool gouraud = job.shadingType == kShadingGouraud;
  if constexpr (fold) {
    for (int32_t v = foldNormalsVectors(object, begin, end); v < end; ++v) {
      const int32_t first = lean.incidenceStart[v], last = lean.incidenceStart[v + 1];
      if (first == last) continue;  // the marker stays, as no face touched it
      Vec3 normal = lean.faceNormals[lean.incidence[first]];
      for (int32_t k = first + 1; k < last; ++k) {
        const Vec3& n = lean.faceNormals[lean.incidence[k]];
        normal = normal.x == NOT_PROJECTED ? n : (normal + n) / 2;
      }
      object.vertexNormals[v] = normal;
    }
  }
  if (!gouraud) return;
  for (int32_t v = intensitiesVectors(object, begin, end, *job.light); v < end; ++v) {
    if (lean.incidenceStart[v + 1] == lean.incidenceStart[v]) continue;
    lean.intensities[v] = cornerIntensity(object.vertexNormals[v], *job.light);
  }
}

inline void drawFace(const SmoothJob& job, ModelObject& object, int32_t f) {
  const LeanFaces& lean = *object.lean;
  const int32_t* c = &lean.corners[3 * f];
  Vec3* const screen = object.screenVertices.get();
  Vec3* const view = object.viewVertices.get();
  Vec3* const screenCorners[3] = {&screen[c[0]], &screen[c[1]], &screen[c[2]]};
  Vec3* const viewCorners[3] = {&view[c[0]], &view[c[1]], &view[c[2]]};
  if (job.shadingType == kShadingGouraud) {
    const int32_t intensities[3] = {lean.intensities[c[0]], lean.intensities[c[1]],
                                    lean.intensities[c[2]]};
    fillGouraudIntensities(screenCorners, viewCorners, intensities);
  } else {
    Vec3* const normals = object.vertexNormals.get();
    Vec3* const normalCorners[3] = {&normals[c[0]], &normals[c[1]], &normals[c[2]]};
    fillNormalTriangle(screenCorners, viewCorners, normalCorners, job.light);
  }
}

// Every drawn face in face order, on one thread.
void drawAllFaces(const SmoothJob& job, ModelObject& object) {
  const LeanFaces& lean = *object.lean;
  const uint32_t* const drawBands = lean.drawBands.get();
  for (int32_t f = 0; f < lean.faceCount; ++f) {
    if (drawBands[f] != 0) drawFace(job, object, f);
  }
}

// Band b's faces in face order, from its words.
void drawBandFaces(const SmoothJob& job, ModelObject& object, int32_t band) {
  const uint64_t* const words = bandFaces.data() + band * bandFaceWords;
  for (int32_t w = 0; w < bandFaceWords; ++w) {
    for (uint64_t faces = words[w]; faces != 0; faces &= faces - 1) {
      drawFace(job, object, 64 * w + std::countr_zero(faces));
    }
  }
}

// The stages as chunks.

void placeChunk(void* context, int32_t chunk) {
  const SmoothJob& job = *static_cast<const SmoothJob*>(context);
  int32_t begin, end;
  shareOf(job.object->vertexCount, chunk, job.vertexChunks, begin, end);
  placeAndProject(job, *job.object, begin, end);
}

// Face chunks are whole band words, so that each word has one writer.
void faceChunk(void* context, int32_t chunk) {
  const SmoothJob& job = *static_cast<const SmoothJob*>(context);
  ModelObject& object = *job.object;
  int32_t firstWord, endWord;
  shareOf(bandFaceWords, chunk, job.faceChunks, firstWord, endWord);
  const int32_t begin = 64 * firstWord;
  const int32_t end = std::min(64 * endWord, object.faceCount);
  normalsAndBands<false>(object, begin, end, job.bandShift);
  const uint32_t* const drawBands = object.lean->drawBands.get();
  uint64_t* const words = bandFaces.data();
  for (int32_t b = 0; b < rowBandCount(job.bandShift); ++b) {
    std::fill(words + b * bandFaceWords + firstWord, words + b * bandFaceWords + endWord, 0);
  }
  for (int32_t f = begin; f < end; ++f) {
    for (uint32_t b = drawBands[f]; b != 0; b &= b - 1) {
      words[std::countr_zero(b) * bandFaceWords + f / 64] |= uint64_t{1} << (f % 64);
    }
  }
}

void foldChunk(void* context, int32_t chunk) {
  const SmoothJob& job = *static_cast<const SmoothJob*>(context);
  int32_t begin, end;
  shareOf(job.object->vertexCount, chunk, job.vertexChunks, begin, end);
  vertexNormalsAndIntensities<true>(job, *job.object, begin, end);
}

// Chunk k draws the rows of band k, each band its own chunk: coarser bands
// would split fewer faces between threads, but the middle ones held most of
// the frame, and two threads drew it 1.35 times slower.
void drawChunk(void* context, int32_t chunk) {
  const SmoothJob& job = *static_cast<const SmoothJob*>(context);
  const RowBands before = threadRowBands();
  setThreadRowBands({chunk, rowBandCount(job.bandShift), job.bandShift});
  drawBandFaces(job, *job.object, chunk);
  setThreadRowBands(before);
  if (job.endsFrame) {
    // Band b is frame rows b << shift on, from the top as memory holds them.
    endFrameBlocksOfRows(chunk << job.bandShift, std::min(kScreenHeight, (chunk + 1) << job.bandShift));
  }
}

// A chunk a thread: each hand-over moves the pool's counters between cores,
// and a thread that turns up late has its chunk taken by another.
int32_t chunksOf(int32_t items, int32_t threads, int32_t smallest) {
  return std::clamp(items / smallest, 1, std::min(threads, kMaxFrameChunks));
}

SmoothPassCosts passCosts;

// Adds the stage ends of one object's job (nanoseconds from its start).
void addCosts(const FrameStageTimes& times) {
  int64_t* const costs[] = {&passCosts.place, &passCosts.faces, &passCosts.fold, &passCosts.draw};
  for (int32_t k = 0; k < times.count && k < 4; ++k) {
    *costs[k] += times.endNs[k] - (k == 0 ? 0 : times.endNs[k - 1]);
  }
}

void placeAll(void* context, int32_t) {
  SmoothJob& job = *static_cast<SmoothJob*>(context);
  placeAndProject(job, *job.object, 0, job.object->vertexCount);
}
void facesAll(void* context, int32_t) {
  ModelObject& object = *static_cast<SmoothJob*>(context)->object;
  normalsAndBands<true>(object, 0, object.faceCount, kRowBandShift);
}
void intensitiesAll(void* context, int32_t) {
  SmoothJob& job = *static_cast<SmoothJob*>(context);
  if (foldsOnOneThread(*job.object)) {
    vertexNormalsAndIntensities<true>(job, *job.object, 0, job.object->vertexCount);
  } else {
    vertexNormalsAndIntensities<false>(job, *job.object, 0, job.object->vertexCount);
  }
}
void drawAll(void* context, int32_t) {
  SmoothJob& job = *static_cast<SmoothJob*>(context);
  const RowBands before = threadRowBands();
  setThreadRowBands({});
  drawAllFaces(job, *job.object);
  setThreadRowBands(before);
}

// On one thread there is nothing to hand over: every face is drawn in turn
// (and without vectors the face loop's normals go straight into the vertex
// normals). The stages are run as one chunk each.
void onOneThread(SmoothJob& job) {
  const bool drawing = job.shadingType == kShadingGouraud || job.shadingType == kShadingNormal;
  const FrameStage stages[] = {{placeAll, 1}, {facesAll, 1}, {intensitiesAll, 1}, {drawAll, 1}};
  runFrameStages(&job, stages, drawing ? 4 : 3, 1);
}

// Past four threads the middle 16-row bands are what the drawing waits for
// (one held 18% of the demo model's frame): 8-row bands drew 1.26 times
// faster at 8 threads. At 2 they cost 6%, as more faces are set up twice.
constexpr int32_t kMostThreadsOnWideBands = 4;

void onThreads(SmoothJob& job, ModelObject& object, int32_t threads) {
  const int32_t words = (object.faceCount + 63) / 64;
  if (words * kMostRowBands > static_cast<int32_t>(bandFaces.size())) {
    bandFaces.resize(static_cast<size_t>(words) * kMostRowBands);
  }
  job.bandShift = threads > kMostThreadsOnWideBands ? kFineRowBandShift : kRowBandShift;
  bandFaceWords = words;
  job.vertexChunks = chunksOf(object.vertexCount, threads, 64);
  job.faceChunks = chunksOf(words, threads, 2);
  const bool drawing = job.shadingType == kShadingGouraud || job.shadingType == kShadingNormal;
  const FrameStage stages[] = {{placeChunk, job.vertexChunks},
                               {faceChunk, job.faceChunks},
                               {foldChunk, job.vertexChunks},
                               {drawChunk, rowBandCount(job.bandShift), true}};
  runFrameStages(&job, stages, drawing ? 4 : 3, threads);
}

}  // namespace

SmoothPassCosts lastSmoothPassCosts() { return passCosts; }

void smoothObjectPass(const Camera& camera, int32_t distance, int32_t polar, int32_t azimuth,
                      const Vec3& /*position: the orbit is about the model's origin*/,
                      Model& model, const Vec3& light, int32_t shadingType, LaterDrawing later) {
  passCosts = {};
  bool lean = true;
  for (int32_t o = 0; o < model.objectCount; ++o) lean = lean && model.objects[o].lean != nullptr;
  if (!lean) {
    linkedPass(camera, distance, polar, azimuth, model, light, shadingType);
    return;
  }
  SmoothJob job{&camera, &model, nullptr, eyeOffset(distance, polar, azimuth), polar, azimuth,
                &light, shadingType, 1, 1};
  int64_t faces = 0;
  for (int32_t o = 0; o < model.objectCount; ++o) faces += model.objects[o].faceCount;
  const int32_t threads = frameThreadsFor(faces);
  const bool clocked = frameStageClock();
  for (int32_t o = 0; o < model.objectCount; ++o) {
    ModelObject& object = model.objects[o];
    job.object = &object;
    if (threads > 1) {
      // After the last object's bands nothing more is drawn.
      job.endsFrame = later == LaterDrawing::kNone && o == model.objectCount - 1 &&
                      (shadingType == kShadingGouraud || shadingType == kShadingNormal);
      onThreads(job, object, threads);
      if (job.endsFrame) endFrameBlocksDone();
    } else {
      onOneThread(job);
    }
    if (clocked) addCosts(lastFrameStageTimes());
  }
}

}  // namespace marshook
