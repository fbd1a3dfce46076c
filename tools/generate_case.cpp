// Writes a synthetic but realistic case folder for the engine: a left-atrium-sized sphere with
// round orifices at its poles, irregularly spread map points with activation times of a known
// pattern, and an evenly spread mesh. Deterministic for a given seed.
//
//   generate_case --out ROOT [--pattern reentry|focal] [--series 0|1] [--points N] ...
//
// Patterns (times in ms, lengths in mm):
//  - reentry: activation circulates around the orifice axis (the z axis through the centre):
//    LAT = period * azimuth / 360, so the wave needs one cycle per turn; the conduction
//    velocity on the equator is 2 pi radius / period.
//  - focal: activation spreads from a focus on the equator at azimuth 0 with velocity `cv`:
//    LAT = geodesic distance / cv.
// A time series repeats the pattern for `cycles` beats: LAT + k * period, k = 0..cycles-1.
//
// Written files, under ROOT (which is created with input/ and output/):
//  - single map: input/map.txt ("i : x y z lat") and input/LAT_mesh_pN.txt, N the point count;
//  - time series: input/LAT_pN.txt ("i : x y z t1 t2 ...") and input/LAT_mesh_pN.txt;
//  - command.txt: the engine options that analyse the case (one per line, without --root);
//  - answer.txt: the known answer ("axis cx cy cz" for the reentry's centre line, along z;
//    "focus x y z" for the focal source).

#include "core/platform/console.h"

#include <algorithm>
#include <args.hxx>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

struct Point {
    double x, y, z;
};

struct CaseSettings {
    std::string pattern = "reentry";
    bool series = false;
    int points = 500;
    double radius = 25.0;
    double spacing = 1.5;
    double orificeAngle = 35.0;
    int orifices = 2;
    int period = 220;
    double cv = 0.8;
    int cycles = 5;
    double latJitter = 1.0;
    double radialJitter = 0.3;
    std::uint32_t seed = 1;
    Point centre{12.5, -30.0, 95.0};
};

// Uniform numbers from the raw engine output, the same with every standard library.
class Uniform {
public:
    explicit Uniform(std::uint32_t seed) : engine_(seed) {}
    double next() { return static_cast<double>(engine_() >> 8) / 16777216.0; }
    double between(double low, double high) { return low + (high - low) * next(); }

private:
    std::mt19937 engine_;
};

// Unit direction from polar cosine and azimuth.
Point direction(double cosPolar, double azimuth) {
    const double sinPolar = std::sqrt(std::max(0.0, 1.0 - cosPolar * cosPolar));
    return {sinPolar * std::cos(azimuth), sinPolar * std::sin(azimuth), cosPolar};
}

bool insideOrifice(const Point& unit, const CaseSettings& s) {
    const double limit = std::cos(s.orificeAngle * pi / 180.0);
    return (s.orifices >= 1 && unit.z > limit) || (s.orifices >= 2 && unit.z < -limit);
}

double activation(const Point& unit, const CaseSettings& s) {
    if (s.pattern == "focal") {
        // The focus lies on the equator at azimuth 0: unit vector (1, 0, 0).
        const double angle = std::acos(std::clamp(unit.x, -1.0, 1.0));
        return s.radius * angle / s.cv;
    }
    double azimuth = std::atan2(unit.y, unit.x);
    if (azimuth < 0) {
        azimuth += 2 * pi;
    }
    return s.period * azimuth / (2 * pi);
}

Point onSurface(const Point& unit, double radius, const CaseSettings& s) {
    return {s.centre.x + radius * unit.x, s.centre.y + radius * unit.y,
            s.centre.z + radius * unit.z};
}

std::string number(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string coordinates(const Point& p) {
    return number(p.x, "%.3f") + " " + number(p.y, "%.3f") + " " + number(p.z, "%.3f");
}

void writeCase(const std::filesystem::path& root, const CaseSettings& s) {
    std::filesystem::create_directories(root / "input");
    std::filesystem::create_directories(root / "output");
    Uniform uniform(s.seed);

    // Map points: uniform on the sphere outside the orifices, slightly off the surface.
    std::vector<Point> units;
    while (static_cast<int>(units.size()) < s.points) {
        const Point unit = direction(uniform.between(-1.0, 1.0), uniform.between(0.0, 2 * pi));
        if (!insideOrifice(unit, s)) {
            units.push_back(unit);
        }
    }
    const std::string mapName =
        s.series ? "LAT_p" + std::to_string(s.points) + ".txt" : std::string("map.txt");
    {
        std::ofstream map(root / "input" / mapName, std::ios::binary);
        for (int i = 0; i < s.points; ++i) {
            const Point& unit = units[static_cast<std::size_t>(i)];
            const double radius = s.radius + uniform.between(-s.radialJitter, s.radialJitter);
            map << i << " : " << coordinates(onSurface(unit, radius, s));
            const double lat = activation(unit, s);
            const int beats = s.series ? s.cycles : 1;
            for (int k = 0; k < beats; ++k) {
                const double jitter = uniform.between(-s.latJitter, s.latJitter);
                map << " " << number(std::max(0.0, lat + jitter) + k * s.period, "%.1f");
            }
            map << "\n";
        }
    }

    // Mesh: a Fibonacci lattice of the sphere with the requested spacing, orifices removed.
    const double area = 4 * pi * s.radius * s.radius;
    const int lattice =
        static_cast<int>(std::lround(area / (s.spacing * s.spacing * std::sqrt(3.0) / 2)));
    const double golden = pi * (3.0 - std::sqrt(5.0));
    int meshCount = 0;
    {
        std::ofstream mesh(root / "input" / ("LAT_mesh_p" + std::to_string(s.points) + ".txt"),
                           std::ios::binary);
        for (int i = 0; i < lattice; ++i) {
            const double cosPolar = 1.0 - (2.0 * i + 1.0) / lattice;
            const Point unit = direction(cosPolar, golden * i);
            if (insideOrifice(unit, s)) {
                continue;
            }
            mesh << meshCount++ << " : " << coordinates(onSurface(unit, s.radius, s)) << " -1\n";
        }
    }

    {
        std::ofstream command(root / "command.txt", std::ios::binary);
        command << "--aop\n" << s.points << "\n--latfile\n" << mapName << "\n";
        if (s.series) {
            command << "--start\n0\n--end\n"
                    << (s.cycles - 2) * s.period << "\n--step\n"
                    << s.period / 4 << "\n--front\n1\n";
        } else {
            command << "--period\n" << s.period << "\n";
        }
    }
    {
        std::ofstream answer(root / "answer.txt", std::ios::binary);
        if (s.pattern == "focal") {
            answer << "focus " << coordinates(onSurface({1, 0, 0}, s.radius, s)) << "\n";
        } else {
            answer << "axis " << coordinates(s.centre) << "\n";
        }
    }
    std::cout << "Wrote " << s.points << " map points and " << meshCount << " mesh points ("
              << s.pattern << (s.series ? ", time series" : ", single map") << ") to "
              << root.string() << "\n";
}

} // namespace

int main(int argc, char** argv) {
    platform::passConsoleBytesUnchanged();
    args::ArgumentParser parser("Writes a synthetic case folder for kavro-engine", "");
    args::HelpFlag help(parser, "help", "Display this help menu", {'h', "help"});
    args::ValueFlag<std::string> out(parser, "root", "Case folder to create", {"out"},
                                     args::Options::Required);
    args::ValueFlag<std::string> pattern(parser, "pattern", "reentry or focal", {"pattern"});
    args::ValueFlag<int> series(parser, "series", "1 for a time series", {"series"});
    args::ValueFlag<int> points(parser, "points", "Number of map points", {"points"});
    args::ValueFlag<double> radius(parser, "radius", "Sphere radius (mm)", {"radius"});
    args::ValueFlag<double> spacing(parser, "spacing", "Mesh vertex spacing (mm)", {"spacing"});
    args::ValueFlag<int> orifices(parser, "orifices", "Orifices at the poles: 0, 1 or 2",
                                  {"orifices"});
    args::ValueFlag<int> period(parser, "period", "Cycle length (ms)", {"period"});
    args::ValueFlag<double> cv(parser, "cv", "Focal conduction velocity (mm/ms)", {"cv"});
    args::ValueFlag<int> cycles(parser, "cycles", "Beats of a time series", {"cycles"});
    args::ValueFlag<double> jitter(parser, "jitter", "LAT jitter (ms)", {"jitter"});
    args::ValueFlag<int> seed(parser, "seed", "Random seed", {"seed"});
    try {
        parser.ParseCLI(argc, argv);
    } catch (const args::Help&) {
        std::cout << parser;
        return 0;
    } catch (const args::Error& e) {
        std::cerr << e.what() << "\n" << parser;
        return 1;
    }
    CaseSettings s;
    if (pattern) {
        s.pattern = args::get(pattern);
    }
    if (series) {
        s.series = args::get(series) != 0;
    }
    if (points) {
        s.points = args::get(points);
    }
    if (radius) {
        s.radius = args::get(radius);
    }
    if (spacing) {
        s.spacing = args::get(spacing);
    }
    if (orifices) {
        s.orifices = args::get(orifices);
    }
    if (period) {
        s.period = args::get(period);
    }
    if (cv) {
        s.cv = args::get(cv);
    }
    if (cycles) {
        s.cycles = args::get(cycles);
    }
    if (jitter) {
        s.latJitter = args::get(jitter);
    }
    if (seed) {
        s.seed = static_cast<std::uint32_t>(args::get(seed));
    }
    if ((s.pattern != "reentry" && s.pattern != "focal") || s.points < 1 || s.radius <= 0 ||
        s.spacing <= 0 || s.period < 4 || s.cv <= 0 || s.cycles < 2 || s.orifices < 0 ||
        s.orifices > 2 || s.orificeAngle >= 90) {
        std::cerr
            << "Invalid settings: pattern must be reentry or focal; points, radius, "
               "spacing, cv positive; period at least 4; cycles at least 2; orifices 0 to 2\n";
        return 1;
    }
    writeCase(args::get(out), s);
    return 0;
}
