/*
 * Binds a directory onto a new mount point and makes that view read-only, then undoes both on
 * destruction; mounted() tells whether it worked.
 */
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <system_error>

namespace morvanel::testing {

// A real read-only bind mount of a directory, where the machine allows mounting.
class ReadOnlyMount {
 public:
  ReadOnlyMount(const std::filesystem::path& source, const std::filesystem::path& target)
      : target_(target) {
    std::filesystem::create_directory(target);
    mounted_ = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    // Linux ignores the read-only flag on the first bind, so it takes a remount; if that fails,
    // the writable bind is taken off again.
    if (mounted_ &&
        ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::umount2(target.c_str(), MNT_DETACH);
      mounted_ = false;
    }
  }
  ~ReadOnlyMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
    std::error_code ignored;
    // This follows the unmount because a mount point cannot be removed while in use.
    std::filesystem::remove(target_, ignored);
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path target_;
  bool mounted_ = false;
};

}  // namespace morvanel::testing
