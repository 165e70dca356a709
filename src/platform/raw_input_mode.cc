#include "platform/raw_input_mode.h"

#include <unistd.h>

#include "platform/terminal_rescue.h"

namespace morvanel {

RawInputMode::RawInputMode(int fd) : fd_(fd) {
  termios settings;
  if (!isatty(fd) || tcgetattr(fd, &settings) != 0) return;
  saved_ = settings;
  armInputRescue(fd, settings);
  reapply();
}

void RawInputMode::reapply() {
  if (!saved_) return;
  const termios raw = rawFrom(*saved_);
  active_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
}

void RawInputMode::restore() {
  if (!saved_) return;
  tcsetattr(fd_, TCSANOW, &*saved_);
  disarmInputRescue();
  saved_.reset();
  active_ = false;
}

termios RawInputMode::rawFrom(const termios& settings) {
  termios raw = settings;
  // ISIG: Ctrl-C, Ctrl-\ and Ctrl-Z are keys. IEXTEN: Ctrl-V and Ctrl-O are keys.
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // ICRNL, INLCR, IGNCR: Enter stays 13. IXON, IXOFF: Ctrl-S and Ctrl-Q are keys. ISTRIP: all
  // eight bits of UTF-8. BRKINT: a break gives no signal.
  raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT | PARMRK);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace morvanel
