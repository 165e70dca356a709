# The system's lease-break time around the tests that take leases, should one of them end
# without putting back what it lowered (its own watcher process is the first guard; a killed
# process tree takes that one with it). MODE=save keeps the value in FILE; MODE=restore writes it
# back when it differs.
set(setting /proc/sys/fs/lease-break-time)
if(NOT EXISTS ${setting})
  return()
endif()
file(READ ${setting} now)
if(MODE STREQUAL "save")
  file(WRITE ${FILE} "${now}")
elseif(EXISTS ${FILE})
  file(READ ${FILE} saved)
  if(NOT saved STREQUAL now)
    message(STATUS "putting back the lease-break time: ${saved}")
    file(WRITE ${setting} "${saved}")
  endif()
endif()
