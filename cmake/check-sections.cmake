# Fails when an object holds anything the loader image cannot carry: every allocated section
# with contents must be code (.text, .text.*) or the message area (.tavrine.messages).
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${READELF} -S -W ${object} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${object}: readelf failed")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  foreach(line IN LISTS lines)
    # [Nr] Name Type Addr Off Size ES Flg Lk Inf Al
    if(line MATCHES "^ *\\[ *[0-9]+\\] +([^ ]+) +([A-Z_]+) +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+) +[0-9a-f]+ +([A-Za-z]*) ")
      set(name ${CMAKE_MATCH_1})
      set(size ${CMAKE_MATCH_3})
      set(flags ${CMAKE_MATCH_4})
      if(flags MATCHES "A" AND NOT size MATCHES "^0+$")
        if(NOT name MATCHES "^\\.text(\\..*)?$" AND NOT name STREQUAL ".tavrine.messages"
           AND NOT name STREQUAL ".reginfo" AND NOT name STREQUAL ".MIPS.abiflags")
          message(FATAL_ERROR "${object}: section ${name} (${size} bytes) has no place in the loader image: "
                              "the loader's code must be instructions only, its strings in the message area")
        endif()
      endif()
    endif()
  endforeach()
endforeach()
