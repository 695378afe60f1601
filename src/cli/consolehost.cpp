/*
 * Prints the job's log lines and messages on a terminal, copying each to an optional log stream,
 * and draws a one-line progress bar on standard error. Print and SetProgress share progressShown_:
 * a bar left on screen is erased before any text line, so text never lands after it.
 * ProcessMessages turns the interrupted flag, set from a signal handler, into a single notice and
 * a single onInterrupt call.
 */
#include "cli/consolehost.h"

#include <unistd.h>

#include <iostream>
#include <string>

namespace scalvo {

std::atomic<bool> ConsoleHost::interrupted{false};

ConsoleHost::ConsoleHost(bool quiet, std::ostream* log)
    : quiet_(quiet), log_(log), showProgress_(!quiet && isatty(STDERR_FILENO) != 0) {}

void ConsoleHost::ClearProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", stderr);
  progressShown_ = false;
}

void ConsoleHost::LogInserted(int /*index*/, const std::string& line) {
  Print(line);
}

void ConsoleHost::ShowMessage(const std::string& text) {
  Print(text);
}

void ConsoleHost::Print(const std::string& text) {
  // Flushed line by line, so that a log followed with tail -f or a killed run keeps
  // everything up to the file it was working on.
  if (log_) *log_ << text << std::endl;
  if (quiet_) return;
  ClearProgress();
  std::cout << text << std::endl;
}

void ConsoleHost::ProcessMessages() {
  if (interrupted && !interruptHandled_) {
    interruptHandled_ = true;
    ClearProgress();
    std::cerr << "Stopping after the current file (again to stop at once)..." << std::endl;
    if (onInterrupt) onInterrupt();
  }
}

void ConsoleHost::SetProgress(int position, int maximum) {
  if (!showProgress_ || maximum <= 0) return;
  constexpr int kWidth = 30;
  // For position 7 of 20, filled is 7 * 30 / 20 = 10 columns and the bar shows 35%.
  const int filled = position * kWidth / maximum;
  std::string bar = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + "] " +
                    std::to_string(position * 100 / maximum) + "% (" + std::to_string(position) +
                    "/" + std::to_string(maximum) + ")";
  std::fputs(bar.c_str(), stderr);
  std::fflush(stderr);
  progressShown_ = position < maximum;
  if (!progressShown_) std::fputs("\r\033[K", stderr);
}

}  // namespace scalvo
