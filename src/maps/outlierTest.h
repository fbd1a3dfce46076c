#pragma once

#include "maps/activationField.h"
#include "maps/cycleTime.h"
#include "maps/surfaceMesh.h"
#include "settings/fieldSettings.h"

#include <span>
#include <vector>

// The local median test of measured times (after Westerweel & Scarano 2005, Exp Fluids 39:1096,
// the normalised median test): a point whose time differs from the median time of its
// neighbours within s.outlierRadius (at most s.fitPoints) by more than s.outlierFactor times the
// neighbours' median deviation from that median, plus s.outlierMs, is an outlier (a
// mis-annotated point). The neighbours' own spread keeps points beside a line of block, where
// the neighbours disagree among themselves, from being flagged. Points without a time, or with
// fewer than three neighbours, are never outliers. Returns 1 per outlier.
std::vector<char> findOutliers(std::span<const Point3> points, std::span<const double> times,
                               const CycleTime& cycle, const FieldSettings& s);

// The second test, against the mesh times solved with the points that passed the first: a point
// whose time differs from the mesh time where it lies by more than s.outlierFactor times the
// map's robust deviation (1.4826 times the median absolute difference) plus s.outlierMs is an
// outlier too. Such a point drags the mesh times towards it without the support of its
// neighbours (an early outlier next to a focus shifts the focus). Returns 1 per such point of
// `samples`.
std::vector<char> findMisfits(const ActivationField& field, std::span<const SurfaceSample> samples,
                              std::span<const double> times, const CycleTime& cycle,
                              const FieldSettings& s);
