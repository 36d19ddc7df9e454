# Fails when the shared library exports anything beyond its flat buskern_
# interface (internal functions and the private error texts stay hidden).
# NM: the toolchain's nm (a cross build's library may be foreign to the
# build machine's own).
if(NOT NM)
  set(NM nm)
endif()
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" symbol "${line}")
  if(symbol AND NOT symbol MATCHES "^buskern_")
    message(SEND_ERROR "exported symbol outside the interface: ${symbol}")
  endif()
endforeach()
