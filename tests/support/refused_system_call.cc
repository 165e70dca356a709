#include "support/refused_system_call.h"

#include <poll.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace morvanel::testing {
namespace {

// Generous: a listener's wait ends as soon as the child makes the call or ends; the deadline only
// stops a hung child.
constexpr std::chrono::milliseconds kDeadline{10000};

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
  const bool read = ::pread(file, program.data(), static_cast<std::size_t>(bytes), 0) == bytes;
  ::close(file);
  if (!read || program.empty()) throw std::runtime_error("the seccomp filter cannot be read");
  return program;
}

// The program of a filter that lets every call through but those of the rules, on each of which
// it takes the rule's action: every call of its kind, or those that meet the conditions.
std::vector<sock_filter> filterProgram(
    const std::vector<std::pair<const char*, std::uint32_t>>& rules,
    const std::vector<scmp_arg_cmp>& conditions = {}) {
  const Filter filter(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
  if (!filter) throw std::runtime_error("no seccomp filter");
  for (const auto& [systemCall, action] : rules) {
    const int number = seccomp_syscall_resolve_name(systemCall);
    if (number == __NR_SCMP_ERROR ||
        seccomp_rule_add_array(filter.get(), action, number,
                               static_cast<unsigned>(conditions.size()), conditions.data()) != 0) {
      throw std::runtime_error(std::string("no seccomp filter for ") + systemCall);
    }
  }
  return exported(filter.get());
}

bool readable(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return ::poll(&wait, 1, static_cast<int>(kDeadline.count())) > 0 && (wait.revents & POLLIN);
}

// One byte and room for one descriptor beside it: a message of a local socket that carries a
// descriptor. Async-signal-safe to fill and send.
struct DescriptorMessage {
  DescriptorMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};

// Async-signal-safe: a descriptor passed over a local socket.
bool sendDescriptor(int socket, int fd) {
  DescriptorMessage sent;
  cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  return ::sendmsg(socket, &sent.message, MSG_NOSIGNAL) == 1;
}

int receiveDescriptor(int socket) {
  if (!readable(socket)) return -1;
  DescriptorMessage received;
  if (::recvmsg(socket, &received.message, MSG_CMSG_CLOEXEC) != 1) return -1;
  const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
  return fd;
}

sock_fprog kernelProgram(const std::vector<sock_filter>& program) {
  return {static_cast<unsigned short>(program.size()), const_cast<sock_filter*>(program.data())};
}

// The refusals as rules of the filter.
std::vector<std::pair<const char*, std::uint32_t>> errorRules(
    const std::vector<std::pair<const char*, int>>& refusals) {
  std::vector<std::pair<const char*, std::uint32_t>> rules;
  for (const auto& [systemCall, errorNumber] : refusals) {
    rules.emplace_back(systemCall, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(errorNumber)));
  }
  return rules;
}

// Each of the calls held.
std::vector<std::pair<const char*, std::uint32_t>> notifyRules(
    const std::vector<const char*>& systemCalls) {
  std::vector<std::pair<const char*, std::uint32_t>> rules;
  for (const char* systemCall : systemCalls)
    rules.emplace_back(systemCall, SCMP_ACT_NOTIFY);
  return rules;
}

}  // namespace

RefusedSystemCall::RefusedSystemCall(const std::vector<std::pair<const char*, int>>& refusals,
                                     const std::vector<scmp_arg_cmp>& conditions)
    : program_(filterProgram(errorRules(refusals), conditions)) {}

void RefusedSystemCall::installInChild() const {
  const sock_fprog program = kernelProgram(program_);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    ::_exit(125);
  }
}

HeldSystemCall::HeldSystemCall(const char* systemCall, const std::vector<scmp_arg_cmp>& conditions)
    : program_(filterProgram({{systemCall, SCMP_ACT_NOTIFY}}, conditions)) {
  openSocket();
}

HeldSystemCall::HeldSystemCall(const std::vector<const char*>& systemCalls)
    : program_(filterProgram(notifyRules(systemCalls))) {
  openSocket();
}

void HeldSystemCall::openSocket() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket_) != 0) {
    throw std::runtime_error("no socket for the seccomp listener");
  }
}

HeldSystemCall::~HeldSystemCall() {
  for (const int fd : {socket_[0], socket_[1], listener_}) {
    if (fd >= 0) ::close(fd);
  }
}

void HeldSystemCall::installInChild() const {
  const sock_fprog program = kernelProgram(program_);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(125);
  const long listener =
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
  if (listener < 0 || !sendDescriptor(socket_[1], static_cast<int>(listener))) ::_exit(125);
  ::close(static_cast<int>(listener));
}

bool HeldSystemCall::waitForCall() {
  if (listener_ < 0) {
    ::close(socket_[1]);  // the child has its own; a child that ends first closes the last
    socket_[1] = -1;
    listener_ = receiveDescriptor(socket_[0]);
  }
  if (listener_ < 0 || !readable(listener_)) return false;
  seccomp_notif* request = nullptr;
  seccomp_notif_resp* response = nullptr;
  if (seccomp_notify_alloc(&request, &response) != 0) return false;
  const bool held = seccomp_notify_receive(listener_, request) == 0;
  heldId_ = request->id;
  held_.process = static_cast<pid_t>(request->pid);
  held_.systemCall = request->data.nr;
  std::copy(std::begin(request->data.args), std::end(request->data.args), held_.arguments.begin());
  seccomp_notify_free(request, response);
  return held;
}

bool HeldSystemCall::respond() {
  seccomp_notif* request = nullptr;
  seccomp_notif_resp* response = nullptr;
  if (seccomp_notify_alloc(&request, &response) != 0) return false;
  response->id = heldId_;
  response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
  const bool done = seccomp_notify_respond(listener_, response) == 0;
  seccomp_notify_free(request, response);
  return done;
}

void HeldSystemCall::letGo() {
  // A held call that a signal interrupted is gone, and the child makes it again once its
  // handler has run: that one is let go in its place.
  while (!respond() && waitForCall()) {
  }
}

}  // namespace morvanel::testing
