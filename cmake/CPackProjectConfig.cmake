# Read by cpack before it packs: time stamps from the changelog unless SOURCE_DATE_EPOCH is set.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "" AND CPACK_MORVEX_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_MORVEX_SOURCE_DATE_EPOCH})
endif()
