# effectpolicy_fmt_bench (FmtBench.cpp): `effectpolicy fmt` against `effectpolicy check` on the
# same files, built from the command's objects as the command is.
if(TARGET effectpolicy_check)
  add_executable(effectpolicy_fmt_bench FmtBench.cpp)
  target_link_libraries(effectpolicy_fmt_bench PRIVATE
    effectpolicy_check effectpolicy_objects effectpolicy_parser effectpolicy_jsoncpp
    AndroidPlatform::utils AndroidPlatform::log benchmark::benchmark effectpolicy_warnings)
endif()
