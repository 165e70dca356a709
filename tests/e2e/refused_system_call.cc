/*
 * Turns a list of system call names and error numbers into a kernel filter program. The
 * constructor builds the rules with libseccomp and keeps the exported instructions as plain data,
 * so installInChild needs only two prctl calls, without allocation, after the fork. Calls outside
 * the list are allowed.
 */
#include "e2e/refused_system_call.h"

#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace morvanel::e2e {
namespace {

using Filter = std::unique_ptr<void, void (*)(scmp_filter_ctx)>;

// The filter's program as the kernel takes it, written by libseccomp into a memory file.
std::vector<sock_filter> exported(scmp_filter_ctx filter) {
  const int file = ::memfd_create("seccomp-filter", MFD_CLOEXEC);
  if (file < 0 || seccomp_export_bpf(filter, file) != 0) {
    if (file >= 0) ::close(file);
    throw std::runtime_error("the seccomp filter cannot be exported");
  }
  const off_t size = ::lseek(file, 0, SEEK_END);
  std::vector<sock_filter> program(static_cast<std::size_t>(size) / sizeof(sock_filter));
  const auto bytes = static_cast<ssize_t>(program.size() * sizeof(sock_filter));
  // pread starts at offset 0 whatever the file position, which the lseek left at the end.
  const bool read = ::pread(file, program.data(), static_cast<std::size_t>(bytes), 0) == bytes;
  ::close(file);
  if (!read || program.empty()) throw std::runtime_error("the seccomp filter cannot be read");
  return program;
}

}  // namespace

RefusedSystemCall::RefusedSystemCall(const std::vector<std::pair<const char*, int>>& refusals) {
  const Filter filter(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
  if (!filter) throw std::runtime_error("no seccomp filter");
  for (const auto& [systemCall, errorNumber] : refusals) {
    const int number = seccomp_syscall_resolve_name(systemCall);
    // The rule carries no argument conditions (the final 0), so it matches the call whatever its
    // arguments.
    if (number == __NR_SCMP_ERROR ||
        seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(static_cast<std::uint32_t>(errorNumber)),
                         number, 0) != 0) {
      throw std::runtime_error(std::string("no seccomp filter for ") + systemCall);
    }
  }
  program_ = exported(filter.get());
}

void RefusedSystemCall::installInChild() const {
  const sock_fprog program{static_cast<unsigned short>(program_.size()),
                           const_cast<sock_filter*>(program_.data())};
  // The kernel takes a filter from an unprivileged process only once that process has given up
  // gaining privileges, so this order matters.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    ::_exit(125);
  }
}

}  // namespace morvanel::e2e
