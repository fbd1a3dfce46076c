#include "maps/localFit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace {

// The fits of the velocity stage take at most a few dozen points: their design matrix fits in
// storage of its own size, so that a fit takes nothing from the allocator, which the threads of
// the stage share.
constexpr int fitRowsInPlace = 64;
using DesignInPlace =
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, fitRowsInPlace, 6>;
using ValuesInPlace = Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor, fitRowsInPlace, 1>;

template <typename Design, typename Values>
SurfaceGradient fitWith(const Point3& centre, const Point3& normal, std::span<const Point3> points,
                        std::span<const double> values, int terms) {
    SurfaceGradient out;
    const auto rows = static_cast<Eigen::Index>(points.size());
    const auto frame = tangentFrame(normal);
    // Offsets scaled by the largest one, for a well-conditioned design matrix.
    double scale = 0.0;
    for (const Point3& p : points) {
        scale = std::max(scale, norm(sub(p, centre)));
    }
    if (!(scale > 0.0)) {
        return out;
    }
    Design design(rows, terms);
    Values rhs(rows);
    for (Eigen::Index r = 0; r < rows; ++r) {
        const Point3 d = sub(points[static_cast<std::size_t>(r)], centre);
        const double u = dot(d, frame[0]) / scale;
        const double v = dot(d, frame[1]) / scale;
        design(r, 0) = 1.0;
        design(r, 1) = u;
        design(r, 2) = v;
        if (terms == 6) {
            design(r, 3) = u * u;
            design(r, 4) = u * v;
            design(r, 5) = v * v;
        }
        rhs(r) = values[static_cast<std::size_t>(r)];
    }
    const Eigen::ColPivHouseholderQR<Design> qr(design);
    if (qr.rank() < terms) {
        return out;
    }
    const auto c = qr.solve(rhs).eval();
    const double gu = c(1) / scale;
    const double gv = c(2) / scale;
    out.valid = std::isfinite(gu) && std::isfinite(gv);
    out.gradient = {gu * frame[0][0] + gv * frame[1][0], gu * frame[0][1] + gv * frame[1][1],
                    gu * frame[0][2] + gv * frame[1][2]};
    out.value = c(0);
    return out;
}

} // namespace

SurfaceGradient fitSurfaceGradient(const Point3& centre, const Point3& normal,
                                   std::span<const Point3> points, std::span<const double> values,
                                   int degree) {
    const int terms = degree >= 2 ? 6 : 3;
    const auto rows = static_cast<Eigen::Index>(points.size());
    if (rows < terms) {
        return {};
    }
    if (rows <= fitRowsInPlace) {
        return fitWith<DesignInPlace, ValuesInPlace>(centre, normal, points, values, terms);
    }
    return fitWith<Eigen::MatrixXd, Eigen::VectorXd>(centre, normal, points, values, terms);
}

SurfaceGradient triangleGradient(const Point3& a, const Point3& b, const Point3& c, double va,
                                 double vb, double vc) {
    SurfaceGradient out;
    const Point3 e1 = sub(b, a);
    const Point3 e2 = sub(c, a);
    const double g11 = dot(e1, e1);
    const double g12 = dot(e1, e2);
    const double g22 = dot(e2, e2);
    const double det = g11 * g22 - g12 * g12;
    if (!(det > 1e-12 * g11 * g22)) {
        return out;
    }
    const double d1 = vb - va;
    const double d2 = vc - va;
    const double alpha = (g22 * d1 - g12 * d2) / det;
    const double beta = (g11 * d2 - g12 * d1) / det;
    out.valid = true;
    out.gradient = {alpha * e1[0] + beta * e2[0], alpha * e1[1] + beta * e2[1],
                    alpha * e1[2] + beta * e2[2]};
    out.value = va;
    return out;
}
