// The ROC scan of the wavefront (Wavefront::setRoc): every mesh point with a direction looks at
// the mesh points in the cone ahead of it and marks the mesh point nearest the middle of the two
// wherever the direction turns by more than rocAngle. Marking sets a flag, so the result is the
// same in any order of the pairs, and no float is summed across pairs: every test forms its
// values as its scalar form does. The scan tests four candidates at a time and leaves to the
// exact scalar tests only the lanes that the float estimates cannot settle.
//
// Before any pair, a whole cell of the scan's index is ruled out when no direction in it can
// turn far enough from the point's: every cell keeps the box of the unit directions of its
// points (TurnBounds), and the smallest cosine over that box, widened by a margin far beyond
// every rounding of the pair test, lies above the cosine of the limit. A point whose cells are
// all ruled out needs no local frame either. Each cell keeps the list of the cells that the scan
// of any of its points can reach, so that a point is first tested against those boxes in one
// short loop, before its own walk over the cells.

#include "core/angleLimit.h"
#include "core/lanes.h"
#include "core/numeric.h"
#include "core/parallel.h"
#include "core/spatialGrid.h"
#include "front/turnCone.h"
#include "front/wavefront.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <numbers>
#include <span>
#include <vector>

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// The rotation measure looks at neighbours strictly nearer than this: 15 mm, as far as the cone
// reaches along its axis (rocConeLength), so that the ball trims only the cone's wide end.
constexpr float rocReach = 15.0f;
// A turn by more than this many degrees marks a ROC key: beyond a right angle, so that the
// direction ahead runs partly against the direction at the point (their dot product is
// negative), with 10 degrees to spare.
constexpr float rocAngle = 100.0f;
// The cell size of the index that the ROC scan walks: a quarter of the reach (1.5 times the
// cells of the mesh index), so that the ball around a point spans 8 to 9 cells a side: fewer and
// longer runs of contiguous points, which the four-lane tests read best, for a few more points
// outside the ball to reject. The index answers the same for any cell size: only the speed
// depends on it.
constexpr float rocCellSize = 3.75f;
// The ball limits of the lanes. The float square of a distance (three products, two sums of
// positive terms) lies within 3 float roundings, below 2e-7, of the double square that the
// exact test takes from the same float differences (up to their sign): a margin of a millionth
// around the double limits of SpatialGrid::boundsOf, rounded to float, keeps every lane it
// settles on the side the exact test takes.
constexpr double ballMargin = 1e-6;
// That relative error holds for normal floats: the lanes use the limits only when both lie far
// inside the float range (always so for the reach of 15, whose limits are near 225).
constexpr double ballLimitLow = 1e-20;
constexpr double ballLimitHigh = 1e20;

// The data of every place of the scan order (SpatialGrid::order), read four places at a time:
// the directions of the mesh points one array per component, their lengths and the inverses of
// those (AngleLimit::inverseOf); and the limits that settle the lanes.
struct RocCandidates {
    RocCandidates(const SpatialGrid& scanGrid, const Array2D<float>& directions);

    const SpatialGrid& scan;
    std::vector<float> x, y, z, length, inverse;
    AngleLimit turn{rocAngle};
    SpatialGrid::Bounds ball = SpatialGrid::boundsOf(rocReach);
    // Whether the lanes may settle the ball test (ballLimitLow, ballLimitHigh); if not, every
    // place goes to the exact tests.
    bool laneBall = (ball.inside > ballLimitLow) && (ball.outside < ballLimitHigh);
    Lanes4 ballInside = broadcast(static_cast<float>(ball.inside * (1.0 - ballMargin)));
    Lanes4 ballOutside = broadcast(static_cast<float>(ball.outside * (1.0 + ballMargin)));
    // The margins of the turn's estimate (AngleLimit) in all four lanes.
    Lanes4 turnClearlyAbove = broadcast(turn.clearlyAboveEstimate());
    Lanes4 turnClearlyBelow = broadcast(turn.clearlyBelowEstimate());
};

// Places the directions in scan order.
RocCandidates::RocCandidates(const SpatialGrid& scanGrid, const Array2D<float>& directions)
    : scan(scanGrid) {
    const std::span<const int> order = scan.order();
    for (std::vector<float>* column : {&x, &y, &z, &length, &inverse}) {
        column->resize(order.size());
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        const float* d = directions[order[k]];
        x[k] = d[0];
        y[k] = d[1];
        z[k] = d[2];
        length[k] = hypot3(d);
        inverse[k] = AngleLimit::inverseOf(length[k]);
    }
}

// Which directions can pass the turn test, and how the test bounds them. A direction with a
// not-a-number component, or all of whose components are 0, never passes (its ratio is not a
// number). A regular direction (finite, of a float length between 1e-15 and 1e15) passes only
// when the cosine of its real angle with the other, also regular, direction lies below the
// cosine of the limit plus a few millionths: every float step of the test (products and sums
// of the dot product, the lengths, their inverses and the division, all of normal floats or of
// a few denormal products beside terms of at least 1e-30) errs by at most about 1e-6 on the
// ratio, which the test compares with limits 1e-3 from the cosine. Any other direction (a
// length that underflows to 0 or overflows, an infinite component) can pass on a ratio that is
// infinite, so cells holding one are always tested.
enum class TurnKind : unsigned char { never, regular, wild };

TurnKind turnKindOf(const float* d) {
    if (std::isnan(d[0]) || std::isnan(d[1]) || std::isnan(d[2]) ||
        (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f)) {
        return TurnKind::never;
    }
    const float length = hypot3(d);
    const bool regular = std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]) &&
                         length >= 1e-15f && length <= 1e15f;
    return regular ? TurnKind::regular : TurnKind::wild;
}

// The unit vector of a regular direction, in double precision (within 1e-15 of the real one).
std::array<double, 3> unitOf(const float* d) {
    const double x = d[0];
    const double y = d[1];
    const double z = d[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

// Per cell of the scan's index: whether any of its directions can turn (and whether all of
// those are regular), and the box, axis by axis, of the unit vectors of its regular directions.
class TurnBounds {
public:
    TurnBounds(const SpatialGrid& scan, const Array2D<float>& directions);

    // False when no direction of cell `cell` can turn by more than the limit from the regular
    // direction whose unit vector is `unit`: the smallest cosine over the cell's box is far
    // above the cosine of the limit. True when some may (also for a cell holding a direction
    // that is not regular).
    bool mayTurn(std::size_t cell, const std::array<double, 3>& unit) const {
        const int slot = slots_[cell];
        if (slot == noTurn) {
            return false;
        }
        if (slot == anyTurn) {
            return true;
        }
        return boxMayTurn(boxes_[static_cast<std::size_t>(slot)], unit);
    }
    // False when mayTurn is false for every cell that the scan of mesh point `point` can visit,
    // read from the list of its own cell (see aroundCells); true when one of them may turn, or
    // the point lies in no cell.
    bool mayTurnNear(int point, const std::array<double, 3>& unit) const {
        const int cell = pointCells_[static_cast<std::size_t>(point)];
        if (cell < 0 || nearWild_[static_cast<std::size_t>(cell)] != 0) {
            return true;
        }
        const auto k = static_cast<std::size_t>(cell);
        for (std::size_t s = nearStart_[k]; s < nearStart_[k + 1]; ++s) {
            if (boxMayTurn(boxes_[static_cast<std::size_t>(nearSlots_[s])], unit)) {
                return true;
            }
        }
        return false;
    }

private:
    struct Box {
        std::array<double, 3> low;
        std::array<double, 3> high;
    };
    static bool boxMayTurn(const Box& box, const std::array<double, 3>& unit) {
        double lowest = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            lowest += unit[k] >= 0.0 ? unit[k] * box.low[k] : unit[k] * box.high[k];
        }
        return !(lowest > cosineBound);
    }
    // Per cell that holds points, the cells with regular directions (their boxes) and whether
    // one with a wild direction lies among the cells the scan of any of its points can visit.
    void aroundCells(const SpatialGrid& scan);
    static constexpr int noTurn = -1;
    static constexpr int anyTurn = -2;
    // The cosine of the limit, with a margin of 2e-3: twice the margin of AngleLimit's own
    // limits, far beyond the roundings of the test and of the box.
    static inline const double cosineBound =
        std::cos(static_cast<double>(rocAngle) * std::numbers::pi / 180.0) + 2e-3;

    std::vector<int> slots_;
    std::vector<Box> boxes_;
    // Per mesh point its cell (-1 for none); per cell its list in nearSlots_ and whether a wild
    // cell is near.
    std::vector<int> pointCells_;
    std::vector<std::size_t> nearStart_;
    std::vector<int> nearSlots_;
    std::vector<unsigned char> nearWild_;
};

TurnBounds::TurnBounds(const SpatialGrid& scan, const Array2D<float>& directions)
    : slots_(scan.cellCount(), noTurn) {
    const std::span<const int> order = scan.order();
    for (std::size_t cell = 0; cell < slots_.size(); ++cell) {
        Box box{{1.0, 1.0, 1.0}, {-1.0, -1.0, -1.0}};
        bool regular = false;
        bool wild = false;
        for (std::size_t k = scan.cellBegin(cell); k < scan.cellEnd(cell) && !wild; ++k) {
            const float* d = directions[order[k]];
            const TurnKind kind = turnKindOf(d);
            wild = kind == TurnKind::wild;
            if (kind == TurnKind::regular) {
                regular = true;
                const std::array<double, 3> unit = unitOf(d);
                for (std::size_t a = 0; a < 3; ++a) {
                    box.low[a] = std::min(box.low[a], unit[a]);
                    box.high[a] = std::max(box.high[a], unit[a]);
                }
            }
        }
        if (wild) {
            slots_[cell] = anyTurn;
        } else if (regular) {
            slots_[cell] = static_cast<int>(boxes_.size());
            boxes_.push_back(box);
        }
    }
    aroundCells(scan);
}

// The scan of a point q reads only cells whose slab gaps to q, squared and summed, lie within
// the square of the reach (widened by a few millionths); q lies in its own cell, so the gaps of
// a cell to q are at least the gaps between the two cells' boxes. A reach a tenth of a cell
// longer holds every such cell.
void TurnBounds::aroundCells(const SpatialGrid& scan) {
    const std::array<int, 3>& dims = scan.cellDims();
    const double edge = scan.cellEdge();
    const double reach = static_cast<double>(rocReach) + 0.1 * edge;
    const double reach2 = reach * reach;
    const int span = truncToInt(std::ceil(reach / edge)) + 1;
    const std::span<const int> order = scan.order();
    pointCells_.assign(at(scan.size()), -1);
    nearStart_.assign(slots_.size() + 1, 0);
    nearWild_.assign(slots_.size(), 0);
    const auto gap = [edge](int cells) {
        const int apart = std::max(std::abs(cells) - 1, 0);
        return static_cast<double>(apart) * edge;
    };
    for (std::size_t cell = 0; cell < slots_.size(); ++cell) {
        if (scan.cellBegin(cell) != scan.cellEnd(cell)) {
            for (std::size_t k = scan.cellBegin(cell); k < scan.cellEnd(cell); ++k) {
                pointCells_[at(order[k])] = static_cast<int>(cell);
            }
            const auto c = static_cast<int>(cell);
            const int cx = c % dims[0];
            const int cy = (c / dims[0]) % dims[1];
            const int cz = c / (dims[0] * dims[1]);
            for (int z = std::max(cz - span, 0); z <= std::min(cz + span, dims[2] - 1); ++z) {
                const double gz = gap(z - cz);
                for (int y = std::max(cy - span, 0); y <= std::min(cy + span, dims[1] - 1); ++y) {
                    const double gy = gap(y - cy);
                    const double room = reach2 - gz * gz - gy * gy;
                    if (room < 0.0) {
                        continue;
                    }
                    for (int x = std::max(cx - span, 0); x <= std::min(cx + span, dims[0] - 1);
                         ++x) {
                        const double gx = gap(x - cx);
                        if (gx * gx > room) {
                            continue;
                        }
                        const int slot = slots_[at((z * dims[1] + y) * dims[0] + x)];
                        if (slot == anyTurn) {
                            nearWild_[cell] = 1;
                        } else if (slot != noTurn) {
                            nearSlots_.push_back(slot);
                        }
                    }
                }
            }
        }
        nearStart_[cell + 1] = nearSlots_.size();
    }
}

// One mesh point i of the scan, with its local frame: the tests of the places k against it. A
// place marks when it lies nearer than rocReach, in the cone ahead (inConeAhead) and its
// direction turns from i's by more than rocAngle (AngleLimit).
class RocVertex {
public:
    RocVertex(const RocCandidates& candidates, const float* point, const float* direction,
              const Mat3& rotation)
        : c_(candidates), xs_(candidates.scan.xs()), ys_(candidates.scan.ys()),
          zs_(candidates.scan.zs()), djx_(candidates.x.data()), djy_(candidates.y.data()),
          djz_(candidates.z.data()), inverseJ_(candidates.inverse.data()), pi_(point),
          di_(direction), rotation_(rotation), lengthI_(hypot3(direction)),
          inverseI_(AngleLimit::inverseOf(lengthI_)), qx_(broadcast(point[0])),
          qy_(broadcast(point[1])), qz_(broadcast(point[2])), frame_(rotation),
          dix_(broadcast(direction[0])), diy_(broadcast(direction[1])),
          diz_(broadcast(direction[2])), invI_(broadcast(inverseI_)) {}

    // Calls `mark(k)` for every place k of the run begin..end that marks: four places at a
    // time while they last, the rest one by one.
    template <typename Mark>
    void visitRun(std::size_t begin, std::size_t end, Mark& mark) const {
        std::size_t k = begin;
        if (c_.laneBall) {
            for (; k + 4 <= end; k += 4) {
                screenFour(k, mark);
            }
        }
        for (; k < end; ++k) {
            if (marks(k)) {
                mark(k);
            }
        }
    }

private:
    // The exact tests of one place. Out of line: the lanes settle most places, and the loop over
    // the groups of four keeps its registers.
    [[gnu::noinline]] bool marks(std::size_t k) const {
        const std::array<float, 3> dj{c_.x[k], c_.y[k], c_.z[k]};
        return c_.scan.placeWithin(pi_, k, rocReach, false, c_.ball) &&
               inConeAhead(pi_, c_.scan.placeCoord(k), rotation_) &&
               c_.turn.exceededBy(di_, lengthI_, inverseI_, dj.data(), c_.length[k], c_.inverse[k]);
    }

    // Places k..k+3 side by side. Every test settles a lane as a sure no or a sure yes or
    // leaves it undecided, each computing lane by lane what its scalar form computes: the cone
    // (screenConeAhead), the turn (AngleLimit's estimate and its margins, the same float
    // operations as exceededBy) and the ball (the float square against the widened limits). A
    // lane that some test rules out is dropped, a lane that all three accept marks, the others
    // go to the exact tests.
    template <typename Mark>
    void screenFour(std::size_t k, Mark& mark) const {
        const Lanes4 ox = loadLanes(xs_ + k) - qx_;
        const Lanes4 oy = loadLanes(ys_ + k) - qy_;
        const Lanes4 oz = loadLanes(zs_ + k) - qz_;
        RocConeMasks cone;
        if (!screenConeAhead(frame_, ox, oy, oz, cone)) {
            return;
        }
        // The float square of the distance, summed as SpatialGrid::dist2 sums it.
        const Lanes4 d2 = (oy * oy + ox * ox) + oz * oz;
        const Mask4 ballYes = d2 < c_.ballInside;
        const Mask4 ballNo = d2 > c_.ballOutside;
        // dotProduct(di, dj) * inverse(di) * inverse(dj), as AngleLimit::exceededBy forms it.
        const Lanes4 dot =
            (dix_ * loadLanes(djx_ + k) + diy_ * loadLanes(djy_ + k)) + diz_ * loadLanes(djz_ + k);
        const Lanes4 ratio = dot * invI_ * loadLanes(inverseJ_ + k);
        const Mask4 turnYes = ratio < c_.turnClearlyAbove;
        const Mask4 turnNo = ratio > c_.turnClearlyBelow;
        const Mask4 open = ~(cone.no | turnNo | ballNo);
        if (!anyLane(open)) {
            return;
        }
        const Mask4 settled = cone.yes & turnYes & ballYes;
        for (int lane = 0; lane < 4; ++lane) {
            const std::size_t place = k + static_cast<std::size_t>(lane);
            if (open[lane] != 0 && (settled[lane] != 0 || marks(place))) {
                mark(place);
            }
        }
    }

    const RocCandidates& c_;
    // The arrays of RocCandidates read four places at a time.
    const float* xs_;
    const float* ys_;
    const float* zs_;
    const float* djx_;
    const float* djy_;
    const float* djz_;
    const float* inverseJ_;
    const float* pi_;
    const float* di_;
    const Mat3& rotation_;
    float lengthI_;
    float inverseI_;
    Lanes4 qx_, qy_, qz_;
    RocConeFrame4 frame_;
    Lanes4 dix_, diy_, diz_;
    Lanes4 invI_;
};

} // namespace

void Wavefront::markRocKey(const float* pi, const float* pj) {
    const Vec3 middle = getMean(pi, pj);
    const int key = findClosestMeshKey(middle.data());
    if (key != -1) {
        // Several points can mark the same key at once; every mark writes the same 1.
        std::atomic_ref<int>(rocKeys[at(key)]).store(1, std::memory_order_relaxed);
    }
}

void Wavefront::setRoc() {
    const SpatialGrid scan(*coord, meshCount, rocCellSize);
    rocKeys.assign(at(meshCount), -1);
    const Array2D<float>& points = *coord;
    const Vec3 center = calculateCenter(points, meshCount);
    const RocCandidates candidates(scan, dirMesh);
    const TurnBounds turns(scan, dirMesh);
    // Per mesh point with a direction, the points side by side (a mark only sets a flag): the
    // cells of the ball whose directions may turn from its own; if there are any, its local
    // frame, then the runs of those cells that can lie ahead (adjacent cells of a row in one
    // run), tested four at a time, and the marks.
    parallelFor(meshCount, 64, [&](std::int64_t k) {
        const auto i = static_cast<int>(k);
        const Vec3 u = normalizeWaveVector(dirMesh[i]);
        if (!(hypot3(u.data()) > 0.0f)) {
            return;
        }
        const float* pi = points[i];
        const bool bounded = turnKindOf(dirMesh[i]) == TurnKind::regular;
        const std::array<double, 3> unit =
            bounded ? unitOf(dirMesh[i]) : std::array<double, 3>{0.0, 0.0, 0.0};
        const auto mayTurn = [&](std::size_t cell) {
            return !bounded || turns.mayTurn(cell, unit);
        };
        if (bounded && !turns.mayTurnNear(i, unit)) {
            return;
        }
        if (bounded && scan.visitCellsAhead(pi, rocReach, nullptr,
                                            [&](std::size_t cell, std::size_t, std::size_t) {
                                                return !mayTurn(cell);
                                            })) {
            return;
        }
        const Mat3 rotation = localFrame(u, i, center);
        const RocVertex vertex(candidates, pi, dirMesh[i], rotation);
        const auto mark = [&](std::size_t place) { markRocKey(pi, scan.placeCoord(place)); };
        std::size_t runBegin = 0;
        std::size_t runEnd = 0;
        scan.visitCellsAhead(pi, rocReach, rotation[0].data(),
                             [&](std::size_t cell, std::size_t begin, std::size_t end) {
                                 if (!mayTurn(cell)) {
                                     return true;
                                 }
                                 if (begin != runEnd) {
                                     vertex.visitRun(runBegin, runEnd, mark);
                                     runBegin = begin;
                                 }
                                 runEnd = end;
                                 return true;
                             });
        vertex.visitRun(runBegin, runEnd, mark);
    });
}
