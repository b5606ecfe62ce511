#pragma once
// The core's ten operations: pure binary64 functions answering the page's
// layout and undo questions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace brinmor::core {

// The gap between neighbouring pages in CSS pixels, the page's PAGE_GAP.
inline constexpr double kPageGap = 24.0;
inline constexpr double kHistoryMaxEntries = 200.0;
inline constexpr double kHistoryMaxBytes = 134'217'728.0;
inline constexpr double kCoalesceWindowMs = 1500.0;

// The result as a little-endian binary64.
using CoreReply = std::array<std::uint8_t, 8>;

std::expected<void, std::string> check_core_counts(std::size_t argument_count, std::size_t buffer_count,
                                                   std::size_t expected_count);
std::expected<std::int64_t, std::string> check_integer_argument(std::span<const double> args, std::size_t index,
                                                                std::int64_t maximum);
std::expected<void, std::string> check_positive_dimensions(double value);

double compute_page_target(double top, double height, double pitch, double content_height, double break_page);

// Looks the operation up by its exact name and runs its checks and formula.
std::expected<double, std::string> run_core_operation(std::string_view op, std::span<const double> args,
                                                      std::size_t buffer_count);

// The only entry point: request packet bytes to the 8 reply bytes or the error text.
std::expected<CoreReply, std::string> handle_core_packet(std::string_view packet);

}  // namespace brinmor::core
