/*
 * Wraps a scratch directory in helpers that take bare file names. Plain reads and writes go
 * through readFile and writeFile, so their failures throw, and the special files are made with
 * system calls whose failures throw as well.
 */
#include "support/temp_dir.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace morvanel::testing {

std::string TempDir::dosName(std::string_view name) const {
  // For /tmp/x and A.DAT this gives C:\tmp\x\A.DAT; an empty name leaves a backslash at the end.
  std::string dos = "C:" + path().string() + "\\" + std::string(name);
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  writeFile(path() / name, bytes);
}

std::string TempDir::read(std::string_view name) const {
  return readFile(path() / name);
}

bool TempDir::exists(std::string_view name) const {
  std::error_code ignored;
  // The link itself is looked at, so a symbolic link with no target still exists.
  return std::filesystem::symlink_status(path() / name, ignored).type() !=
         std::filesystem::file_type::not_found;
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void TempDir::makeDirectory(std::string_view name) const {
  std::filesystem::create_directories(path() / name);
}

void TempDir::makeFifo(std::string_view name) const {
  if (::mkfifo(hostName(name).c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
}

void TempDir::makeSocket(std::string_view name) const {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketName = hostName(name);
  // A name that just fills sun_path is refused too, since the copy below includes the closing NUL.
  if (socketName.size() >= sizeof(address.sun_path)) throw std::runtime_error("name too long");
  std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound =
      fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  // Closing the descriptor leaves the name that bind made in the directory, which is all that is
  // wanted here.
  if (fd >= 0) ::close(fd);
  if (!bound) throw std::runtime_error("cannot bind a socket");
}

}  // namespace morvanel::testing
