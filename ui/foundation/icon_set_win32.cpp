/*
 * Builds one Direct2D path geometry per icon from the figures that iconFigures returns and keeps
 * it in an array indexed by icon id. Each figure becomes one figure in the sink: line segments are
 * added directly, and arcs are first split into cubic Béziers. The slot array is created by the
 * first build with a factory, refilled by later builds, and dropped by release.
 */
#include <d2d1.h>

#include <array>
#include <vector>

#include "ui/foundation/arc_curves.h"
#include "ui/foundation/com_owner_win32.h"
#include "ui/foundation/d2d_values_win32.h"
#include "ui/foundation/icon_set.h"

namespace tolzeb::ui {
namespace {

// Arcs go in as Bezier curves: some Direct2D implementations draw no arcs, and the curves look
// the same everywhere.
void addFigure(ID2D1GeometrySink* sink, const IconFigure& figure) {
  sink->BeginFigure(toD2D(figure.start),
                    figure.filled ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
  Point at = figure.start;
  for (const IconSegment& segment : figure.segments) {
    // A positive radius marks an arc from the current point to `to`; zero or less draws a straight
    // line.
    if (segment.radius > 0) {
      std::vector<D2D1_BEZIER_SEGMENT> curves;
      for (const CubicBezier& curve :
           arcToBeziers(at, segment.to, segment.radius, segment.clockwise, segment.largeArc)) {
        curves.push_back({toD2D(curve.control1), toD2D(curve.control2), toD2D(curve.end)});
      }
      if (!curves.empty()) sink->AddBeziers(curves.data(), static_cast<UINT32>(curves.size()));
    } else {
      sink->AddLine(toD2D(segment.to));
    }
    // The start of the next segment is tracked here, because arcToBeziers needs the current point.
    at = segment.to;
  }
  sink->EndFigure(figure.closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
}

ComOwner<ID2D1PathGeometry> buildIcon(ID2D1Factory* factory, Icon icon) {
  ComOwner<ID2D1PathGeometry> geometry;
  // Each failure returns an empty owner, which build treats as "keep the previous slot".
  if (FAILED(factory->CreatePathGeometry(geometry.out()))) return {};
  ComOwner<ID2D1GeometrySink> sink;
  if (FAILED(geometry->Open(sink.out()))) return {};
  // The fill mode stays alternate, so a filled figure inside another one cuts a hole.
  for (const IconFigure& figure : iconFigures(icon)) addFigure(sink.get(), figure);
  if (FAILED(sink->Close())) return {};
  return geometry;
}

}  // namespace

struct IconSet::Slots {
  std::array<ComOwner<ID2D1PathGeometry>, kIconCount> geometries;
};

IconSet::IconSet() = default;
IconSet::~IconSet() = default;

bool IconSet::build(ID2D1Factory* factory) {
  if (factory == nullptr) return false;
  if (!slots_) slots_ = std::make_unique<Slots>();
  for (Icon icon : kIconBuildOrder) {
    ComOwner<ID2D1PathGeometry> geometry = buildIcon(factory, icon);
    // A failed icon leaves its old geometry, or null, in place; a successful one replaces it.
    if (geometry) slots_->geometries[static_cast<int>(icon)] = std::move(geometry);
  }
  return true;
}

ID2D1PathGeometry* IconSet::geometry(Icon icon) const {
  // isIcon guards the index into the fixed-size array.
  return slots_ && isIcon(icon) ? slots_->geometries[static_cast<int>(icon)].get() : nullptr;
}

void IconSet::release() { slots_.reset(); }

}  // namespace tolzeb::ui
