#pragma once
// The core's operations: pure binary64 functions answering the page's layout
// and undo questions, and one that decides a whole run of layout units.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brinmor::core {

// The gap between neighbouring pages in CSS pixels, the page's PAGE_GAP.
inline constexpr double kPageGap = 24.0;
inline constexpr double kHistoryMaxEntries = 200.0;
inline constexpr double kHistoryMaxBytes = 134'217'728.0;
inline constexpr double kCoalesceWindowMs = 1500.0;

// The result as a little-endian binary64; the operations over many units or
// pages answer several, back to back.
using CoreReply = std::vector<std::uint8_t>;

std::expected<void, std::string> check_core_counts(std::size_t argument_count, std::size_t buffer_count,
                                                   std::size_t expected_count);
std::expected<std::int64_t, std::string> check_integer_argument(std::span<const double> args, std::size_t index,
                                                                std::int64_t maximum);
std::expected<void, std::string> check_positive_dimensions(double value);

double compute_view_x(double index, double columns, double page_width);
double compute_view_y(double index, double columns, double page_height);
double compute_page_target(double top, double height, double pitch, double content_height, double break_page);

// Looks the operation up by its exact name and runs its checks and formula.
std::expected<double, std::string> run_core_operation(std::string_view op, std::span<const double> args,
                                                      std::size_t buffer_count);

// The only entry point: request packet bytes to the reply bytes or the error text.
std::expected<CoreReply, std::string> handle_core_packet(std::string_view packet);

}  // namespace brinmor::core
