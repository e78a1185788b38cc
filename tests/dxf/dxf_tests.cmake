# The DXF drawings checked by an independent reader: tests/dxf/check_dxf.py reads each with
# ezdxf and compares its entities with the NCI records, for every shipped example's checked NCI
# (tests/e2e/expected) and the cases beside this file, in 3D and flat. Only where a Python 3
# that imports ezdxf is installed (scripts/setup installs python3-ezdxf).
set(dxf_pythons "")
find_program(WIREREV_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(WIREREV_PYTHON NAMES python3)
foreach(python IN ITEMS ${WIREREV_SYSTEM_PYTHON} ${WIREREV_PYTHON})
  if(python AND NOT WIREREV_DXF_PYTHON)
    execute_process(COMMAND ${python} -c "import ezdxf" RESULT_VARIABLE no_ezdxf
                    OUTPUT_QUIET ERROR_QUIET)
    if(no_ezdxf EQUAL 0)
      set(WIREREV_DXF_PYTHON ${python})
    endif()
  endif()
endforeach()
if(WIREREV_DXF_PYTHON)
  file(GLOB dxf_cases ${CMAKE_SOURCE_DIR}/tests/e2e/expected/*.nci
       ${CMAKE_SOURCE_DIR}/tests/dxf/*.nci)
  foreach(nci IN LISTS dxf_cases)
    get_filename_component(name ${nci} NAME_WE)
    foreach(flat IN ITEMS "" "--flat")
      set(test Dxf.Ezdxf.${name})
      if(flat)
        set(test ${test}.Flat)
      endif()
      add_test(NAME ${test}
               COMMAND ${WIREREV_DXF_PYTHON} ${CMAKE_SOURCE_DIR}/tests/dxf/check_dxf.py
                       $<TARGET_FILE:wirerev> ${nci} ${flat})
    endforeach()
  endforeach()
else()
  message(STATUS "No Python 3 with ezdxf: the DXF drawings are not checked by ezdxf")
endif()

# A real CAD program reads them too: LibreCAD, headless, prints each shipped example's drawing
# (scripts/setup installs librecad).
find_program(WIREREV_LIBRECAD NAMES librecad)
if(WIREREV_LIBRECAD)
  file(GLOB librecad_cases ${CMAKE_SOURCE_DIR}/tests/e2e/expected/*.nci)
  foreach(nci IN LISTS librecad_cases)
    get_filename_component(name ${nci} NAME_WE)
    add_test(NAME Dxf.LibreCad.${name}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/dxf/open_in_librecad.sh $<TARGET_FILE:wirerev>
                     ${WIREREV_LIBRECAD} ${nci})
  endforeach()
else()
  message(STATUS "No LibreCAD: the DXF drawings are not opened in a CAD program")
endif()
