#include "core/unit_run.hpp"

#include <bit>
#include <algorithm>
#include <cmath>

#include "core/native.hpp"

namespace brinmor::core {
namespace {

double read_f64_le(std::string_view bytes, std::size_t at) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return std::bit_cast<double>(bits);
}

// The page's Math.round: the nearest integer, halves up.
double round_half_up(double value) {
  const double below = std::floor(value);
  return value - below >= 0.5 ? below + 1.0 : below;
}

}  // namespace

std::expected<std::vector<UnitAnswer>, std::string> run_unit_targets(std::span<const double> args,
                                                                     std::span<const std::string_view> buffers) {
  if (args.size() != kUnitRunArguments || buffers.size() != 1) {
    return std::unexpected("Wrong argument or buffer count");
  }
  const double pitch = args[0];
  const double content_height = args[1];
  if (auto ok = check_positive_dimensions(pitch); !ok) return std::unexpected(ok.error());
  constexpr std::size_t record_bytes = kUnitRecordValues * 8;
  const std::string_view units = buffers[0];
  if (units.size() % record_bytes != 0) return std::unexpected("Invalid unit records");
  const std::size_t count = units.size() / record_bytes;

  std::vector<double> values(count * kUnitRecordValues);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = read_f64_le(units, i * 8);
    if (!std::isfinite(values[i])) return std::unexpected("Arguments must be finite numbers");
  }
  for (std::size_t k = 0; k < count; ++k) {
    const double flags = values[k * kUnitRecordValues + 5];
    if (!(flags >= 0.0 && flags <= 3.0 && std::floor(flags) == flags)) return std::unexpected("Invalid unit records");
  }

  std::vector<UnitAnswer> answers;
  answers.reserve(count);
  double break_page = args[2];
  // How far the moves so far have shifted the units after them, below the pixel too.
  double shift = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    const double* unit = &values[k * kUnitRecordValues];
    const double natural_top = unit[0];
    const double natural_exact = unit[1];
    const double height = unit[2];
    const double own = unit[3];
    const double gap = unit[4];
    const auto flags = static_cast<std::uint32_t>(unit[5]);

    // A whole-pixel top follows its sub-pixel position.
    const double exact = natural_exact + shift;
    const bool shifted = shift != 0.0;
    double top = natural_top + (round_half_up(exact) - round_half_up(natural_exact));
    const double target = compute_page_target(top, height, pitch, content_height, break_page);
    UnitAnswer answer{top, target, -1.0, 1.0};
    if (!std::isfinite(top) || !std::isfinite(target)) return std::unexpected("Non-finite native core result");
    // A whole-pixel top read one pixel off below the pixel must not change the decision.
    const bool moves = target >= 0.0 && target > top;
    for (const double near : {top - 1.0, top + 1.0}) {
      const double other = compute_page_target(near, height, pitch, content_height, break_page);
      const bool same = moves ? other == target : !(other >= 0.0 && other > near);
      const bool same_break = (flags & kUnitPageBreak) == 0 || moves || std::floor(near / pitch) == std::floor(top / pitch);
      if (!same || !same_break) answer.steady = 0.0;
    }
    if (moves) {
      // Past the neighbour's margin every pixel of margin moves the unit one
      // pixel; anything else needs the page to measure the move.
      const double partner = std::max(gap, own);
      const double first = own + target - top;
      // A top that only follows from the moves before it may be a pixel off:
      // the page measures it as the first unit of its next run.
      if (shifted && answer.steady == 0.0) break;
      if ((flags & kUnitMovableByMargin) == 0 || first <= partner + 2.0) {
        answers.push_back(answer);
        break;
      }
      const double below = exact - round_half_up(exact);
      answer.margin = first + (target - round_half_up(top + below + first - partner));
      shift += answer.margin - gap;
      top = target;
    }
    if (!std::isfinite(answer.margin) || !std::isfinite(shift)) return std::unexpected("Non-finite native core result");
    answers.push_back(answer);
    break_page = (flags & kUnitPageBreak) != 0 ? std::floor(top / pitch) : -1.0;
  }
  return answers;
}

}  // namespace brinmor::core
