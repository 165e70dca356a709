# The system's lease-break time around the tests that take leases, should one of them end
# without putting back what it lowered (its own watcher process is the first guard; a killed
# process tree takes that one with it). MODE=save keeps the value in FILE; MODE=restore writes it
# back only when the setting still stands at LOWERED, the value the test lowers it to: a run of
# the tests on the same machine at the same time may have lowered it just as this one saved it,
# and once that run has put it back, this one must not lower it again.
# SETTING: another file in its place, for this script's own test. Nothing is saved or put back
# unless the environment asks for the lease tests to lower the setting
# (MORVANEL_TEST_LOWER_LEASE_BREAK_TIME=1, as LoweredLeaseBreakTime in tests/e2e reads it): a run
# that does not lower it must not write it either, even when another run has lowered it.
if(NOT "$ENV{MORVANEL_TEST_LOWER_LEASE_BREAK_TIME}" STREQUAL "1")
  return()
endif()
if(DEFINED SETTING)
  set(setting ${SETTING})
else()
  set(setting /proc/sys/fs/lease-break-time)
endif()
if(NOT EXISTS ${setting})
  return()
endif()
file(READ ${setting} now)
string(STRIP "${now}" now)
if(MODE STREQUAL "save")
  file(WRITE ${FILE} "${now}")
elseif(EXISTS ${FILE})
  file(READ ${FILE} saved)
  string(STRIP "${saved}" saved)
  if(now STREQUAL LOWERED)
    message(STATUS "putting back the lease-break time: ${saved}")
    file(WRITE ${setting} "${saved}")
  endif()
endif()
