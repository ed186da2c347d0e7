# cmake -DIN=FILE -DOUT=FILE.gz -P gzip.cmake: FILE compressed as Debian
# wants its manual pages and change logs (best compression, no name or time
# in the header, so that a rebuild gives the same bytes).
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN}: ${failed}")
endif()
