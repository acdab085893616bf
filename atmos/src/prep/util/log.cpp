// Placeholder: the log writer is being written.
#include "prep/util/log.hpp"

#include <cstdio>

namespace prep {

struct LogLayout::Node {};
LogLayout::LogLayout(std::string_view) {}
LogLayout::~LogLayout() = default;
LogLayout::LogLayout(LogLayout&&) noexcept = default;
LogLayout& LogLayout::operator=(LogLayout&&) noexcept = default;

void log_print(std::initializer_list<LogItem> items) { log_print(std::span<const LogItem>(items.begin(), items.size())); }
void log_print(std::span<const LogItem> items) {
  for (const LogItem& i : items) {
    if (i.kind() == LogItem::Kind::text) std::fwrite(i.text().data(), 1, i.text().size(), stdout);
  }
  std::fputc('\n', stdout);
}
void log_write(const LogLayout&, std::initializer_list<LogItem>) {}
void log_write(const LogLayout&, std::span<const LogItem>) {}
void log_write(const LogLayout&, std::span<const float>) {}
std::string format_layout(const LogLayout&, std::initializer_list<LogItem>) { return {}; }
std::string format_free_real(float) { return {}; }
std::string format_fixed_real(float, int, int) { return {}; }
bool log_flush() { return std::fflush(stdout) == 0; }
void log_capture(std::string*) {}

}  // namespace prep
